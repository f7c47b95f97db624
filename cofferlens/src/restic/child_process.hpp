#pragma once
// One child program started with posix_spawnp (PATH search, no shell), its standard output
// and error stream on pipes. The error stream is always collected here while the child runs,
// so a child that writes a lot to it can never block. Destroying a child that still runs
// kills (SIGKILL) and reaps it.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "support/result.hpp"

namespace cofferlens::restic {

class ChildProcess {
public:
    enum class Input { null_device, inherit };

    // Starts argv[0] found on PATH with this process's environment plus `extra_env` (which
    // replaces inherited variables of the same name). The error is the operating system's.
    static support::Result<ChildProcess> start(const std::vector<std::string>& argv, const envfile::Vars& extra_env,
                                               Input input);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Waits up to `timeout` for either pipe to become readable and reads what is there: at
    // most one chunk of `max_out` bytes of standard output, appended to `out`, and what the
    // error stream holds. Returns the I/O error of a failed standard-output read (that pipe is
    // then closed); errors on the error stream end it silently.
    support::Result<void> pump(std::string& out, std::chrono::milliseconds timeout, std::size_t max_out = 8192);
    // Reads both pipes to their end, ignoring read errors.
    void drain(std::string& out);

    bool output_open() const { return out_fd_ >= 0; }
    bool error_stream_open() const { return err_fd_ >= 0; }
    const std::string& error_text() const { return err_; }

    // The wait status when the child has ended, nothing while it runs. Once reaped (here or
    // by kill_running_children) the same status is returned again.
    support::Result<std::optional<int>> try_wait();
    support::Result<int> wait();
    // SIGKILL and reap, ignoring errors.
    void kill_and_reap();

    static bool succeeded(int wait_status);

    // The registry's record of one child; defined in the source file.
    struct Slot;

private:
    ChildProcess(std::unique_ptr<Slot> slot, int out_fd, int err_fd);

    std::unique_ptr<Slot> slot_;
    int out_fd_;
    int err_fd_;
    std::string err_;
};

}  // namespace cofferlens::restic

#pragma once
// One child program started with posix_spawnp (PATH search, no shell), its standard output
// and error stream on pipes. The error stream is always collected here while the child runs,
// so a child that writes a lot to it can never block. The child reads /dev/null and leads a
// process group of its own (so it never competes for the terminal). Destroying a child that
// still runs stops it (see stop) first.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cofferlens/src/envfile/env_file.hpp"
#include "cofferlens/src/restic/child_set.hpp"
#include "support/result.hpp"

namespace cofferlens::restic {

class ChildProcess {
public:
    // Starts argv[0] found on PATH with this process's environment plus `extra_env` (which
    // replaces inherited variables of the same name) and lists it in `set`. The error is the
    // operating system's.
    static support::Result<ChildProcess> start(const ChildSet& set, const std::vector<std::string>& argv,
                                               const envfile::Vars& extra_env,
                                               ChildSet::Role role = ChildSet::Role::job);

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
    // The first error_text_limit bytes of the error stream, and how many more were dropped: a
    // restic that writes megabytes of errors must not fill memory or the screen.
    const std::string& error_text() const { return err_; }
    std::size_t error_bytes_dropped() const { return err_dropped_; }
    static constexpr std::size_t error_text_limit = 64 * 1024;

    // The wait status when the child has ended, nothing while it runs. Once reaped (here or
    // by ChildSet::stop_all) the same status is returned again.
    support::Result<std::optional<int>> try_wait();
    support::Result<int> wait();
    // SIGINT to the child's group, up to `grace` for it to end, then SIGKILL; reaps it and
    // ignores errors. Whatever the child left running in its group is killed as well.
    void stop(std::chrono::milliseconds grace = stop_grace);

    // For reading the child's /proc entries while it runs.
    pid_t pid() const { return slot_->pid; }

    // True once this child has been sent SIGINT (by stop or ChildSet::stop_all).
    bool interrupted() const { return slot_->interrupted; }

    static bool succeeded(int wait_status);

private:
    ChildProcess(ChildSet set, std::unique_ptr<ChildSet::Slot> slot, int out_fd, int err_fd);

    ChildSet set_;
    std::unique_ptr<ChildSet::Slot> slot_;
    int out_fd_;
    int err_fd_;
    std::string err_;
    std::size_t err_dropped_ = 0;
};

}  // namespace cofferlens::restic

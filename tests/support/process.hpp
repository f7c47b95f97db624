#pragma once
// Running helper programs from tests: capture output, wait with a deadline, clean up.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

struct ProcessResult {
    int exit_code = -1;  // -1 when killed by a signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::string> env;  // added to (or replacing in) this process's environment
    std::string stdin_data;
    std::string cwd;
    std::chrono::milliseconds timeout{60000};
};

// Runs argv[0] (found on PATH) to completion. Throws std::runtime_error when it cannot start
// or runs past the timeout (it is then killed).
ProcessResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Like run, but throws with the command's stderr when the exit code is not 0.
std::string run_ok(const std::vector<std::string>& argv, const RunOptions& options = {});

// A child that runs in the background until stop() or destruction (SIGTERM, then SIGKILL), or
// until the thread that started it ends (it gets SIGTERM then), so start it on the test's thread.
class BackgroundProcess {
public:
    BackgroundProcess() = default;
    BackgroundProcess(const std::vector<std::string>& argv, const RunOptions& options, const std::string& log_path);
    BackgroundProcess(BackgroundProcess&&) noexcept;
    BackgroundProcess& operator=(BackgroundProcess&&) noexcept;
    ~BackgroundProcess();

    int pid() const { return pid_; }
    bool running();
    void stop();

private:
    int pid_ = -1;
};

// A fresh directory under $TMPDIR (or /tmp), removed recursively on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "fixture");
    TempDir(TempDir&&) noexcept;
    TempDir& operator=(TempDir&&) = delete;
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

// Polls `done` every 20 ms until it returns true or the timeout passes.
template <typename Pred>
bool wait_until(Pred done, std::chrono::milliseconds timeout);

}  // namespace fixtures

#include "tests/support/process_wait.hpp"

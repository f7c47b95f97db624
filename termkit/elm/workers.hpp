#pragma once
// The threads that run commands. A thread is started when every existing one is busy (up to a
// cap), so one slow command never holds up a quick one behind it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace termkit::elm {

class Workers {
public:
    explicit Workers(std::size_t max_threads = 16) : max_threads_(max_threads) {}
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    // Drops jobs that have not started and waits for the running ones.
    ~Workers();

    void submit(std::move_only_function<void()> job);

private:
    void serve();

    std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::move_only_function<void()>> jobs_;
    std::vector<std::jthread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace termkit::elm

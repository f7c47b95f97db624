/*
 * Runs submitted jobs on threads started on demand, with one mutex guarding the queue, the idle
 * count and the stop flag.
 */
#include "termkit/elm/workers.hpp"

namespace termkit::elm {

Workers::~Workers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    ready_.notify_all();
    // Joined without the lock, which serve() needs to see stopping_.
    threads_.clear();  // joins
}

void Workers::submit(std::move_only_function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Compared with the whole queue: one idle thread and two waiting jobs still start another
        // thread.
        if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
            threads_.emplace_back([this] { serve(); });
            return;
        }
    }
    ready_.notify_one();
}

void Workers::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (stopping_) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Released so that other threads can take jobs, and the job itself can call submit(),
        // while it runs.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace termkit::elm

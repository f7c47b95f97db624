#pragma once
// BoundedQueue<T>: at most `capacity` items between one producer that must never block (an
// event loop) and consumers that wait with a deadline. Back-pressure: a full queue refuses the
// push, the producer stops reading its source, and the queue calls the producer's wake-up once
// a consumer has made room.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace support {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // The producer's wake-up, called (without the lock held) after items were taken from a
    // queue that had refused a push.
    void on_room(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        on_room_ = std::move(wake);
    }

    // Moves values from the front of `values` into the queue while there is room; true when
    // all went in. A batch takes the lock once and wakes a waiting consumer at most once.
    bool push_from(std::deque<T>& values) {
        bool was_empty = false;
        bool moved = false;
        {
            std::lock_guard lock(mutex_);
            was_empty = items_.empty();
            while (!values.empty() && items_.size() < capacity_) {
                items_.push_back(std::move(values.front()));
                values.pop_front();
                moved = true;
            }
            if (!values.empty()) refused_ = true;
        }
        if (was_empty && moved) not_empty_.notify_all();
        return values.empty();
    }

    // Up to `max` items, oldest first. Waits until there is at least one, the deadline has
    // passed or `stop` fires; an empty result means one of the latter two.
    std::vector<T> pop_many(std::size_t max, std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
        std::vector<T> taken;
        std::function<void()> wake;
        {
            std::unique_lock lock(mutex_);
            not_empty_.wait_until(lock, stop, deadline, [&] { return !items_.empty(); });
            while (taken.size() < max && !items_.empty()) {
                taken.push_back(std::move(items_.front()));
                items_.pop_front();
            }
            if (!taken.empty() && refused_) {
                refused_ = false;
                wake = on_room_;
            }
        }
        if (wake) wake();
        return taken;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any not_empty_;
    std::deque<T> items_;
    bool refused_ = false;  // a push was refused since the last pop
    std::function<void()> on_room_;
};

}  // namespace support

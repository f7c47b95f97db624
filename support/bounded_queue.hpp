#pragma once
// BoundedQueue<T>: at most `capacity` items. push waits while full and gives up when the
// stop token fires; try_pop never blocks.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace support {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // Waits for room; returns false (and drops the value) when `stop` fires first.
    bool push(T value, std::stop_token stop) {
        if (stop.stop_requested()) return false;
        std::unique_lock lock(mutex_);
        if (!not_full_.wait(lock, stop, [&] { return items_.size() < capacity_; })) return false;
        items_.push_back(std::move(value));
        return true;
    }

    std::optional<T> try_pop() {
        std::unique_lock lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        not_full_.notify_one();
        return value;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any not_full_;
    std::deque<T> items_;
};

}  // namespace support

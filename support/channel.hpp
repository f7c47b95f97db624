#pragma once
// Channel<T>: unbounded queue with many senders and one receiver. Senders never block.

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace support {

template <typename T>
class Channel {
public:
    void send(T value) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(value));
    }

    // The oldest message, or nothing when the channel is empty. Never blocks.
    std::optional<T> try_recv() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    // Every message queued so far, oldest first. Never blocks.
    std::vector<T> drain() {
        std::deque<T> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(items_);
        }
        return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
    }

private:
    std::mutex mutex_;
    std::deque<T> items_;
};

}  // namespace support

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/bounded_queue.hpp"

namespace support {
namespace {

using namespace std::chrono_literals;

TEST(BoundedQueue, PushWaitsWhileFullAndResumesAfterPop) {
    BoundedQueue<int> q(2);
    std::stop_source never;
    ASSERT_TRUE(q.push(1, never.get_token()));
    ASSERT_TRUE(q.push(2, never.get_token()));
    std::atomic<bool> pushed{false};
    std::jthread producer([&] {
        q.push(3, never.get_token());
        pushed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pushed.load()) << "push must wait while the queue is full";
    EXPECT_EQ(q.try_pop(), 1);
    producer.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(q.try_pop(), 2);
    EXPECT_EQ(q.try_pop(), 3);
    EXPECT_FALSE(q.try_pop().has_value());
}

TEST(BoundedQueue, StopReleasesAWaitingPush) {
    BoundedQueue<int> q(1);
    std::stop_source stop;
    ASSERT_TRUE(q.push(1, stop.get_token()));
    std::atomic<int> result{-1};
    std::jthread producer([&] { result = q.push(2, stop.get_token()) ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
    producer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(q.size(), 1u);
    EXPECT_FALSE(q.push(3, stop.get_token())) << "a fired stop refuses even with room after pop";
}

TEST(BoundedQueue, FastProducerSlowConsumerLosesNothingAndNeverExceedsCapacity) {
    constexpr int kItems = 100000;
    BoundedQueue<int> q(64);
    std::stop_source never;
    std::jthread producer([&] {
        for (int i = 0; i < kItems; ++i) q.push(i, never.get_token());
    });
    int expected = 0;
    while (expected < kItems) {
        ASSERT_LE(q.size(), q.capacity());
        if (auto v = q.try_pop()) {
            ASSERT_EQ(*v, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace
}  // namespace support

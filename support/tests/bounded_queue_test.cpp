// The line queue between the SSH I/O thread and the dashboard: back-pressure without
// blocking the producer, and a consumer that waits for a line, a deadline or the done signal.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "support/bounded_queue.hpp"

namespace support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The deadline has already come, so an empty queue returns at once; the default stop token can
// never fire.
std::vector<int> popNow(BoundedQueue<int>& q, std::size_t max) { return q.pop_many(max, Clock::now(), {}); }

TEST(BoundedQueue, FullQueueRefusesAndWakesTheProducerOnceRoomIsMade) {
    BoundedQueue<int> q(2);
    int wakes = 0;
    q.on_room([&] { ++wakes; });
    std::deque<int> batch = {1, 2, 3};
    // Capacity 2 takes 1 and 2, and the 3 left over marks the queue as having refused.
    EXPECT_FALSE(q.push_from(batch));
    EXPECT_EQ(batch, std::deque<int>{3}) << "what does not fit stays with the producer, in order";
    EXPECT_EQ(q.size(), 2u);

    EXPECT_EQ(popNow(q, 1), std::vector<int>{1});
    EXPECT_EQ(wakes, 1) << "room after a refusal wakes the producer";
    // Item 2 is still queued, so 3 fills the last place and no new refusal is recorded.
    ASSERT_TRUE(q.push_from(batch));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(popNow(q, 10), (std::vector<int>{2, 3}));
    EXPECT_EQ(wakes, 1) << "no refusal since the last pop: no wake-up";
    EXPECT_TRUE(popNow(q, 10).empty());
}

TEST(BoundedQueue, PopWaitsForAnItemAndEndsAtTheDeadlineOrTheStop) {
    BoundedQueue<int> q(4);
    const auto before = Clock::now();
    EXPECT_TRUE(q.pop_many(10, before + 30ms, {}).empty());
    EXPECT_GE(Clock::now() - before, 30ms) << "an empty queue is waited on until the deadline";

    // The item may come before or after the consumer starts to wait: either way it is taken.
    std::jthread producer([&] {
        std::deque<int> one = {7};
        q.push_from(one);
    });
    // The deadline is an hour away so that the item, not the timeout, must end the wait.
    EXPECT_EQ(q.pop_many(10, Clock::now() + 1h, {}), std::vector<int>{7});

    std::stop_source done;
    // The request may come before or during the wait; the queue stays empty, so both cases return
    // no items.
    std::jthread quitter([&] { done.request_stop(); });
    EXPECT_TRUE(q.pop_many(10, Clock::now() + 1h, done.get_token()).empty()) << "the stop ends the wait";
}

TEST(BoundedQueue, FastProducerSlowConsumerLosesNothingAndNeverExceedsCapacity) {
    constexpr int kItems = 100000;
    BoundedQueue<int> q(64);
    std::atomic<int> wakes{0};
    q.on_room([&] { wakes.fetch_add(1); });
    // Declared after the queue and the counter, so the thread is joined before either is
    // destroyed.
    std::jthread producer([&] {
        std::deque<int> pending;
        // Ends when all numbers have been generated and the last batch has gone in; i advances in
        // the refill.
        for (int i = 0; i < kItems || !pending.empty();) {
            while (i < kItems && pending.size() < 10) pending.push_back(i++);
            // A refused batch keeps its unsent tail at the front, and the refill appends behind
            // it, so the numbers stay in order across retries.
            if (!q.push_from(pending)) std::this_thread::yield();
        }
    });
    // Both the next value due and the count received, so a lost, repeated or reordered item fails
    // the comparison.
    int expected = 0;
    while (expected < kItems) {
        // Sampled while the producer is running, so the bound is checked under contention.
        ASSERT_LE(q.size(), q.capacity());
        for (const int v : q.pop_many(16, Clock::now() + 1s, {})) {
            ASSERT_EQ(v, expected);
            ++expected;
        }
    }
    EXPECT_GT(wakes.load(), 0) << "the producer outran the consumer at least once";
}

}  // namespace
}  // namespace support

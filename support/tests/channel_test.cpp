/*
 * Checks the channel's two ways of receiving, one message at a time and all at once, first on a
 * single thread and then against concurrent senders.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/channel.hpp"

namespace support {
namespace {

TEST(Channel, EmptyGivesNothingWithoutBlocking) {
    Channel<int> ch;
    EXPECT_FALSE(ch.try_recv().has_value());
    EXPECT_TRUE(ch.drain().empty());
}

TEST(Channel, KeepsOrderOfOneSender) {
    Channel<std::string> ch;
    ch.send("a");
    ch.send("b");
    ch.send("c");
    EXPECT_EQ(ch.try_recv(), "a");
    EXPECT_EQ(ch.drain(), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(ch.try_recv().has_value());
}

TEST(Channel, ManySendersLoseNothingAndKeepEachSendersOrder) {
    constexpr int kSenders = 8;
    constexpr int kPerSender = 20000;
    // Each message carries its sender and that sender's running number.
    Channel<std::pair<int, int>> ch;
    std::vector<std::jthread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&ch, s] {
            for (int i = 0; i < kPerSender; ++i) ch.send({s, i});
        });
    }
    // The number due next from each sender; order between different senders is left open.
    std::vector<int> next(kSenders, 0);
    int received = 0;
    // drain() does not wait, so this loop polls until the full count has arrived.
    while (received < kSenders * kPerSender) {
        for (auto [s, i] : ch.drain()) {
            ASSERT_EQ(i, next[s]) << "sender " << s;
            ++next[s];
            ++received;
        }
    }
    EXPECT_FALSE(ch.try_recv().has_value());
}

}  // namespace
}  // namespace support

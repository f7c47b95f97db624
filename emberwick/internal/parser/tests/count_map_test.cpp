/*
 * Checks counting with a bounded number of keys, through CountBounded itself and through Stats.
 * The map, its floor and its TopKeys belong together: a test hands the same three to every call
 * for one count, as the floor carries over what shedding lost and the top list follows the map.
 * Until keys are shed the counts are exact; afterwards they may be too high by at most the floor,
 * but not too low.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "emberwick/internal/parser/count_map.hpp"
#include "emberwick/internal/parser/stats.hpp"

namespace emberwick::parser {
namespace {

// i % 100 gives 100 keys ten hits each. That fills the map to its limit without passing it, so
// nothing is shed and the floor stays 0.
TEST(CountBounded, BelowTheLimitEveryCountIsExact) {
    CountMap counts;
    std::int64_t floor = 0;
    TopKeys top;
    for (int i = 0; i < 1000; ++i) CountBounded(counts, "k" + std::to_string(i % 100), 100, floor, top);
    ASSERT_EQ(counts.size(), 100u);
    for (const auto& [key, count] : counts) EXPECT_EQ(count, 10) << key;
    EXPECT_EQ(floor, 0);
}

// The first case counts 10 * 1000 + 20000 = 30000 keys, and 30000 / 100 = 300 lies well below the
// 1000 hits of a leader. The second counts 101000, and 101000 / 10000 is about 10 against 50 hits.
TEST(CountBounded, LeadersSurviveAFloodOfDistinctKeys) {
    struct Case {
        const char* name;
        std::size_t limit;
        int leaders, leaderHits, strangers;
    };
    // Each leader is counted more often than (all keys counted) / limit: the bound that
    // Space-Saving keeps.
    const std::vector<Case> cases = {
        {"a small map, twice as many strangers as leader hits", 100, 10, 1000, 20000},
        {"strangers ten times the limit", 10000, 20, 50, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountMap counts;
        std::int64_t floor = 0;
        TopKeys top;
        // Spreads the strangers evenly between leader hits: 20000 / (10 * 1000) = 2 and 100000 /
        // (20 * 50) = 100. Integer division drops a remainder, so a new case should divide evenly
        // to reach its stated number of strangers.
        const int perLeaderHit = c.strangers / (c.leaders * c.leaderHits);
        int stranger = 0;
        for (int hit = 0; hit < c.leaderHits; ++hit) {
            for (int leader = 0; leader < c.leaders; ++leader) {
                CountBounded(counts, "leader" + std::to_string(leader), c.limit, floor, top);
                for (int k = 0; k < perLeaderHit; ++k)
                    CountBounded(counts, "stranger" + std::to_string(stranger++), c.limit, floor, top);
            }
        }
        // The map may grow to one and a half times the limit before it sheds: 150 keys for a limit
        // of 100.
        EXPECT_LE(counts.size(), c.limit + c.limit / 2);
        // Without this the test could pass on a map that had never shed a key.
        EXPECT_GT(floor, 0) << "keys were let go";
        for (int leader = 0; leader < c.leaders; ++leader) {
            const auto found = counts.find("leader" + std::to_string(leader));
            ASSERT_NE(found, counts.end()) << leader;
            // Never below the truth, never more than the floor above it.
            EXPECT_GE(found->second, c.leaderHits);
            EXPECT_LE(found->second, c.leaderHits + floor);
        }
        // And they are the top of the list.
        std::int64_t bestStranger = 0;
        for (const auto& [key, count] : counts)
            if (key.starts_with("stranger")) bestStranger = std::max(bestStranger, count);
        // Each stranger is seen once, but a late one starts from the floor and so can show more
        // than 1. Even then it must stay below the leaders.
        EXPECT_LT(bestStranger, c.leaderHits);
    }
}

TEST(CountBounded, AKeyThatComesBackStartsFromTheFloor) {
    CountMap counts;
    std::int64_t floor = 0;
    TopKeys top;
    // Limit 10: up to fifteen keys fit, the sixteenth sheds down to ten.
    for (int i = 0; i < 16; ++i) CountBounded(counts, "k" + std::to_string(i), 10, floor, top);
    EXPECT_EQ(counts.size(), 10u);
    EXPECT_EQ(floor, 1);
    // The test doesn't fix which of the equally counted keys are shed, so it looks for one that is
    // missing.
    std::string gone;
    for (int i = 0; i < 16 && gone.empty(); ++i)
        if (!counts.contains("k" + std::to_string(i))) gone = "k" + std::to_string(i);
    ASSERT_FALSE(gone.empty());
    CountBounded(counts, gone, 10, floor, top);
    // The key restarts at the floor of 1 and its new hit makes 2. Here that is exact, as it was
    // counted once before it was shed.
    EXPECT_EQ(counts.at(gone), 2) << "an upper bound of its true count of 2";
}

TEST(CountBounded, LiveStatsKeepTheirMapsBounded) {
    const auto stats = NewStats(1000);
    LogEntry e;
    e.Status = 200;
    for (int i = 0; i < 20000; ++i) {
        e.Request.Host = "h" + std::to_string(i);
        // Splitting i into i / 256 and i % 256 keeps all 20000 addresses distinct, so each map is
        // pushed far past its limit of 1000.
        e.Request.RemoteIP = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        e.Request.URI = "/p" + std::to_string(i) + "?q=1";
        stats->Add(e);
    }
    EXPECT_EQ(stats->TotalRequests, 20000);
    // Grows with each Add, whether or not the keys of that request are still in the maps.
    EXPECT_EQ(stats->Changes, 20000u);
    for (const auto* map : {stats->TopHosts.get(), stats->TopIPs.get(), stats->TopPaths.get()})
        EXPECT_LE(map->size(), 1500u);
    EXPECT_EQ(NewStats()->KeyLimit, 0u) << "history windows keep every key";
}

TEST(TopKeys, FollowsTheLargestCountsOfTheMap) {
    struct Case {
        const char* name;
        std::size_t limit;
        int keys, requests;
    };
    const std::vector<Case> cases = {
        {"fewer keys than it keeps", 0, 50, 5000},
        {"many more keys than it keeps", 0, 5000, 200000},
        {"a map that sheds keys", 1000, 20000, 200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountMap counts;
        std::int64_t floor = 0;
        TopKeys top;
        // Skewed: key k is drawn about 1/(k+1) as often as key 0.
        std::uint64_t state = 12345;
        // A fixed start value and unsigned arithmetic, which wraps without undefined behaviour,
        // give the same keys in every run.
        for (int i = 0; i < c.requests; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const int k = static_cast<int>((state >> 33) % static_cast<std::uint64_t>(c.keys));
            const int skewed = k % (1 + static_cast<int>((state >> 20) % 64));
            CountBounded(counts, "key" + std::to_string(skewed), c.limit, floor, top);
        }
        // Ranks the whole map independently of TopKeys. Only counts are compared by position,
        // since keys with equal counts may stand in either order; each key is then checked against
        // its own count in the map.
        std::vector<std::int64_t> truth;
        for (const auto& [key, count] : counts) truth.push_back(count);
        std::sort(truth.begin(), truth.end(), std::greater<>());
        const auto ranked = top.ranked();
        ASSERT_EQ(ranked.size(), std::min(truth.size(), TopKeys::kept));
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            EXPECT_EQ(ranked[i].second, truth[i]) << i;
            EXPECT_EQ(counts.at(ranked[i].first), ranked[i].second) << "the count the map has";
        }
    }
}

}  // namespace
}  // namespace emberwick::parser

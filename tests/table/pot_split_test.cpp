/*
 * Runs a list of pots through SplitPot and compares the shares, which come back in the order the
 * winners were given, with the expected ones. Where there are winners, the shares must also add up
 * to the whole pot.
 */
#include "table/pot_split.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using ZidoDizi::SplitPot;

TEST(PotSplit, TheOddChipsGoOneByOneInSeatOrderFromTheOpener) {
    struct Case {
        const char* name;
        int pot;
        std::vector<int> winners;  // real seat indices, in the winners' order
        int opener;
        std::vector<int> shares;  // in the winners' order
    };
    // With 403 chips, winners 0 to 3 and opener 2, each gets 100 and the three odd chips go to
    // seats 2, 3 and 0, leaving seat 1 with 100.
    const Case cases[] = {
        {"one winner takes it all", 1001, {3}, 0, {1001}},
        {"an even split", 1000, {0, 1}, 0, {500, 500}},
        {"the opener itself first", 1001, {0, 1}, 0, {501, 500}},
        {"the order of the winners does not matter", 1001, {1, 0}, 0, {500, 501}},
        {"the next seat after the opener", 1001, {0, 1}, 1, {500, 501}},
        {"round the table past the last seat", 1001, {0, 3}, 2, {500, 501}},
        {"an opener between two winners", 1001, {4, 1}, 2, {501, 500}},
        {"three ways, two odd chips", 1001, {0, 2, 4}, 3, {334, 333, 334}},
        {"three ways, one odd chip", 1000, {2, 0, 4}, 1, {334, 333, 333}},
        {"four ways, three odd chips", 403, {0, 1, 2, 3}, 2, {101, 100, 101, 101}},
        {"five ways, four odd chips", 9, {4, 3, 2, 1, 0}, 4, {2, 1, 2, 2, 2}},
        {"an empty pot", 0, {0, 1}, 0, {0, 0}},
        {"fewer chips than winners", 1, {2, 3}, 3, {0, 1}},
        {"no winners", 100, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shares = SplitPot(c.pot, c.winners, c.opener);
        EXPECT_EQ(shares, c.shares);
        // Without winners the shares sum to 0, not to that case's pot of 100.
        if (!c.winners.empty()) {
            EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), 0), c.pot);
        }
    }
}

}  // namespace

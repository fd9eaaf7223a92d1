// What a table hands its bank of each hand that ended: the record from the deal on and every
// person's part in it, for settled hands, hands a seat stood up from, cancelled hands, and hands
// played against fillers or at a single player's own table.
#include <gtest/gtest.h>

#include <numeric>

#include "table_harness.h"

namespace services::tables::test {
namespace {

using ZidoDizi::Rules::SECOND;

// Runs until the table's game is running with every seat's chips in it.
bool RunUntilAllBet(Harness& h, Players& players, ClientId at) {
    return h.RunUntil([&] {
        players.Answer();
        if (!h.service.TableOf(at)) return false;
        const auto& rules = h.TableOf(at).Rules();
        if (!rules.Running()) return false;
        for (const auto& seat : rules.seats)
            if (seat.inGame && seat.committed == 0) return false;
        return true;
    });
}

TEST(PlayedHand, EachHandEndsWithThePartsOfThePeopleInIt) {
    struct Case {
        const char* what;
        int people;
        bool single;
        bool walkAway;  // the last person stands up mid-hand
        bool cancel;
        std::size_t parts;
    };
    const Case cases[] = {
        {"three people", 3, false, false, false, 3},
        {"one of them standing up mid-hand", 3, false, true, false, 3},
        {"the hand cancelled", 3, false, false, true, 3},
        {"one person and fillers", 1, false, false, false, 1},
        {"a single player's own table", 1, true, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        std::vector<ClientId> ids;
        for (ClientId id = 1; id <= static_cast<ClientId>(c.people); ++id) {
            ids.push_back(id);
            h.Connect(id, "p" + std::to_string(id));
            h.Send(id, {{"type", "sit"},
                        {"stake", "bronze"},
                        {"eights", true},
                        {"rules", "seed"},
                        {"single", c.single}});
        }
        Players players{h, ids, 0};
        ASSERT_TRUE(RunUntilAllBet(h, players, 1));
        const auto& rules = h.TableOf(1).Rules();
        Chips walkerBets = 0;
        std::string walkerCards;
        if (c.walkAway) {
            const auto& seat = rules.seats[h.TableOf(3).SeatOf("p3")];
            walkerBets = seat.committed;
            walkerCards = CardsText(seat.Cards());
            h.Send(3, {{"type", "leave"}});
            players.clients.pop_back();
        }
        if (c.cancel)
            h.service.CancelAll("the server is stopping");
        else
            ASSERT_TRUE(h.RunUntil([&] {
                players.Answer();
                return !h.bank.played.empty();
            }));
        ASSERT_EQ(h.bank.played.size(), 1u);
        const PlayedHand& hand = h.bank.played[0];
        EXPECT_EQ(hand.cancelled, c.cancel);
        EXPECT_EQ(hand.singlePlayer, c.single);
        EXPECT_EQ(std::tie(hand.stake, hand.eights), std::make_tuple(std::string("bronze"), true));
        EXPECT_EQ(hand.record.seats.size(), c.people == 1 ? (c.single ? 5u : 2u) : 3u);
        ASSERT_EQ(hand.seats.size(), c.parts);
        Chips nets = 0;
        for (const auto& part : hand.seats) {
            SCOPED_TRACE(part.account);
            EXPECT_TRUE(part.voluntary);
            EXPECT_EQ(part.cards.size() % 2, 0u);
            EXPECT_GE(part.cards.size(), 4u) << "the face-down card and at least one face up";
            nets += part.net;
            if (c.cancel) {
                EXPECT_EQ(std::tie(part.net, part.won), std::make_tuple(Chips{0}, false));
            }
            if (c.walkAway && part.account == "p3") {
                EXPECT_EQ(std::tie(part.net, part.won, part.showdown, part.cards),
                          std::make_tuple(-walkerBets, false, false, walkerCards));
            }
        }
        // Only people sat: what one won another lost.
        bool anyWon = false;
        for (const auto& part : hand.seats) anyWon = anyWon || part.won;
        if (c.people == 3) {
            EXPECT_EQ(nets, 0);
            EXPECT_EQ(anyWon, !c.cancel);
        }
    }
}

}  // namespace
}  // namespace services::tables::test

// The tables' bank over the backend's operations: what a refused buy-in tells the player, the
// references that make a stay unique beyond one run, fillers that move nothing, and the hands'
// balances and loyalty credits.
#include "services/table_bank/api_bank.h"

#include <gtest/gtest.h>

#include <map>

#include "table/rules/record_bytes.h"

namespace {

using namespace services;
using SeatBuyIn = backend::Api::SeatBuyIn;

// Answers buy-ins with a set outcome and writes down everything else.
struct RecordingApi final : backend::Api {
    backend::ApiReply Handle(const backend::ApiRequest&) override { return {404, "{}"}; }
    SeatBuyIn BuyInSeat(const std::string& account, const std::string& reference,
                        const std::string& node, std::int64_t chips, bool single) override {
        // One line per call, written down even when the outcome is a refusal, so that a test
        // compares all the arguments at once and also sees a call that should not have been made.
        buyIns.push_back(account + " " + reference + " " + node + " " + std::to_string(chips) +
                         (single ? " single" : ""));
        return outcome;
    }
    bool CashOutSeat(const std::string& reference, std::int64_t chips) override {
        cashOuts.push_back(reference + " " + std::to_string(chips));
        return true;
    }
    bool WriteSeatChips(const std::vector<std::pair<std::string, std::int64_t>>& seats) override {
        written.push_back(seats);
        return true;
    }
    void CreditLoyalty(const std::string& account, std::int64_t moved, std::int64_t now) override {
        // The index adds an entry even for a credit of 0, so comparing the whole map also catches
        // a needless credit.
        loyalty[account] += moved;
        EXPECT_EQ(now, 1234);
    }
    std::optional<std::int64_t> RecordHand(const backend::HandRow& hand) override {
        hands.push_back(hand);
        // The hand is added first, so the ids handed back count from 1.
        return hands.size();
    }
    std::vector<backend::HandRow> hands;
    SeatBuyIn outcome = SeatBuyIn::Taken;
    std::vector<std::string> buyIns, cashOuts;
    std::vector<std::vector<std::pair<std::string, std::int64_t>>> written;
    std::map<std::string, std::int64_t> loyalty;
};

// The real bank wired to the recording api. Its api callback captures `this`, so a copied Bank
// would still look at the `api` and `open` of the one it was copied from.
struct Bank {
    RecordingApi api;
    bool open = true;
    table_bank::ApiBank bank{{.api =
                                  [this] {
                                      // Sharing an empty pointer's ownership gives a shared_ptr
                                      // that points at `api` but never deletes it, which is needed
                                      // because `api` is a plain member. `open` is read at each
                                      // call, so a test can close the backend after the bank is
                                      // built.
                                      return open ? std::shared_ptr<backend::Api>(
                                                        std::shared_ptr<backend::Api>(), &api)
                                                  : nullptr;
                                  },
                              .node = "eu-1",
                              .run = "r9",
                              .unixSeconds = [] { return std::int64_t{1234}; },
                              .log = {}}};
};

TEST(ApiBank, ARefusedBuyInTellsThePlayerWhy) {
    struct Case {
        SeatBuyIn outcome;
        bool open;
        std::optional<std::string> told;
    };
    // The last row would be Taken if the backend were asked. With no api to ask, the bank gives
    // the same words as for Unavailable.
    const Case cases[] = {
        {SeatBuyIn::Taken, true, std::nullopt},
        {SeatBuyIn::OverBalance, true, "not enough chips for this stake level"},
        {SeatBuyIn::UnknownAccount, true, "unknown account"},
        {SeatBuyIn::Unavailable, true, "your chips cannot be reached now; try again"},
        {SeatBuyIn::Taken, false, "your chips cannot be reached now; try again"},
    };
    for (const auto& c : cases) {
        Bank b;
        b.api.outcome = c.outcome;
        b.open = c.open;
        EXPECT_EQ(b.bank.BuyIn({"t3:7", "ann", true}, 5000), c.told);
        // The reference is node, run and stay joined by slashes, so stay t3:7 of another run gets
        // a different one. A closed backend must leave no call behind.
        EXPECT_EQ(b.api.buyIns, c.open
                                    ? std::vector<std::string>{"ann eu-1/r9/t3:7 eu-1 5000 single"}
                                    : std::vector<std::string>{});
    }
}

TEST(ApiBank, PeopleCashOutUnderTheirStaysAndFillersMoveNothing) {
    Bank b;
    b.bank.CashOut({"t3", "ann", false, 6100, {"t3:7", "ann", false}});
    // A filler has no account and no stay, so its 900 chips must not show up among the cash-outs.
    b.bank.CashOut({"t3", "", true, 900, {}});
    EXPECT_EQ(b.api.cashOuts, std::vector<std::string>{"eu-1/r9/t3:7 6100"});
}

TEST(ApiBank, ASettledHandWritesEveryBalanceAtOnceAndCreditsWhatEachMoved) {
    Bank b;
    // The two numbers of each seat are its balance after the hand and the chips it moved. Cy moved
    // 0, so the 5000 is written like the others but earns no loyalty entry.
    b.bank.HandSettled("t3", {{{"t3:7", "ann", false}, 6100, 2200},
                              {{"t3:8", "bob", false}, 3900, 1100},
                              {{"t3:9", "cy", false}, 5000, 0}});
    ASSERT_EQ(b.api.written.size(), 1u);
    EXPECT_EQ(b.api.written[0],
              (std::vector<std::pair<std::string, std::int64_t>>{
                  {"eu-1/r9/t3:7", 6100}, {"eu-1/r9/t3:8", 3900}, {"eu-1/r9/t3:9", 5000}}));
    EXPECT_EQ(b.api.loyalty, (std::map<std::string, std::int64_t>{{"ann", 2200}, {"bob", 1100}}));
}

TEST(ApiBank, APlayedHandIsKeptPackedWithTheWallClocksTimeUnlessOnlyFillersSatInIt) {
    Bank b;
    tables::PlayedHand hand;
    hand.table = "t3";
    hand.stake = "silver";
    hand.rules = ZidoDizi::Rules::RuleSet::Standard;
    hand.eights = false;
    hand.pot = 2400;
    hand.record.seats = {{0, 1, "Ann", 5000}, {2, 2, "Mia", 5000}};
    // The deck only has to survive packing and unpacking; nothing replays this hand, so 25 default
    // cards will do.
    hand.record.deck = ZidoDizi::Rules::Deck(std::vector<ZidoDizi::Model::Card>(25));
    hand.record.commands = {{31'000'000, ZidoDizi::Rules::Fold{2}}};
    b.bank.HandPlayed(hand);  // nobody's: only a filler would have sat with Ann
    EXPECT_TRUE(b.api.hands.empty());
    // Now an account took part: seat 0 won 1200 without a showdown, which fits the fold of seat 2
    // in the record.
    hand.seats = {{"ann", 0, 1200, true, false, true, "AsKh"}};
    b.bank.HandPlayed(hand);
    ASSERT_EQ(b.api.hands.size(), 1u);
    const auto& kept = b.api.hands[0];
    // The time is the 1234 of the bank's unixSeconds, not the 31'000'000 stamped on the command,
    // and the rule set is kept as a word.
    EXPECT_EQ(std::tie(kept.time, kept.table, kept.stake, kept.rules, kept.eights, kept.pot),
              std::make_tuple(std::int64_t{1234}, std::string("t3"), std::string("silver"),
                              std::string("standard"), false, std::int64_t{2400}));
    // RecordFromBytes gives an optional, and an empty one never equals a record, so unreadable
    // bytes fail here too.
    EXPECT_EQ(ZidoDizi::Rules::RecordFromBytes(kept.record), hand.record);
    ASSERT_EQ(kept.seats.size(), 1u);
    const auto& part = kept.seats[0];
    EXPECT_EQ(std::tie(part.accountId, part.seat, part.net, part.voluntary, part.showdown, part.won,
                       part.cards),
              std::make_tuple(std::string("ann"), 0, std::int64_t{1200}, true, false, true,
                              std::string("AsKh")));
}

}  // namespace

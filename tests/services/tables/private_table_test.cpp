// A single player's own table: the person against four computer opponents, on the service's
// clock, never shared with anybody.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "table_harness.h"

namespace services::tables::test {
namespace {

using ZidoDizi::Rules::SECOND;

constexpr ClientId ANN = 1;

void SitAlone(Harness& h, ClientId c, const std::string& stake = "bronze") {
    h.Send(
        c,
        {{"type", "sit"}, {"stake", stake}, {"eights", true}, {"rules", "seed"}, {"single", true}});
}

// Answers the person's turns with what `move` says for its n-th turn (from 1).
struct Person {
    Harness& h;
    std::function<engine::Json(int)> move;
    std::size_t read = 0;
    int turns = 0;
    void Answer() {
        auto& frames = h.frames[ANN];
        for (; read < frames.size(); ++read)
            if (frames[read]["type"] == "turnStarted" && frames[read]["seat"] == 0)
                h.Send(ANN, move(++turns));
    }
    bool RunUntil(const std::function<bool()>& done, Micros limit = 3600 * SECOND) {
        return h.RunUntil(
            [&] {
                Answer();
                return done();
            },
            limit);
    }
};

engine::Json Call(int) {
    return {{"type", "call"}};
}

TEST(PrivateTable, SeatsThePersonAndFourOpponentsAndDealsAtOnce) {
    TableServiceConfig config;
    config.fillers = {{"Mia", "p/0"},  {"Leo", "p/1"}, {"Ava", "p/2"},
                      {"Noah", "p/3"}, {"Zoe", "p/4"}, {"Omar", "p/0"}};
    Harness h(config);
    h.service.Connect(ANN, {"ann", "Ann", "p/2"});
    SitAlone(h, ANN);
    const auto joined = h.Of(ANN, "seatJoined");
    ASSERT_EQ(joined.size(), 5u);
    std::set<std::string> pictures;
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(joined[s]["seat"], s);
        EXPECT_EQ(joined[s]["name"], s == 0 ? "You" : "AI - " + std::to_string(s));
        EXPECT_EQ(joined[s]["balance"], 5000);
        pictures.insert(joined[s]["avatarUrl"].get<std::string>());
    }
    EXPECT_EQ(joined[0]["avatarUrl"], "p/2");
    EXPECT_EQ(pictures, (std::set<std::string>{"p/0", "p/1", "p/2", "p/3", "p/4"}))
        << "four of the fillers' pictures, none twice and none the person's";
    // The first game is dealt at once, with no countdown before it.
    ASSERT_EQ(h.Of(ANN, "gameStarted").size(), 1u);
    EXPECT_EQ(h.Of(ANN, "gameStarted")[0]["seats"], engine::Json::parse("[0,1,2,3,4]"));
    EXPECT_TRUE(h.Of(ANN, "tablePhase").empty());
    EXPECT_TRUE(h.TableOf(ANN).Kind().singlePlayer);
}

TEST(PrivateTable, WithFewPicturesTheOpponentsDrawFromAllOfThem) {
    struct Case {
        std::vector<FillerUser> fillers;
        std::set<std::string> allowed;
    };
    const Case cases[] = {
        {{{"Mia", "p/0"}, {"Leo", "p/1"}}, {"p/0", "p/1"}},
        {{{"Mia", "p/9"}}, {"p/9"}},  // the person's own, when it is the only one
        {{}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fillers.size());
        TableServiceConfig config;
        config.fillers = c.fillers;
        Harness h(config);
        h.service.Connect(ANN, {"ann", "Ann", "p/9"});
        SitAlone(h, ANN);
        const auto joined = h.Of(ANN, "seatJoined");
        ASSERT_EQ(joined.size(), 5u);
        for (int s = 1; s < 5; ++s)
            EXPECT_TRUE(c.allowed.contains(joined[s]["avatarUrl"].get<std::string>()))
                << joined[s]["avatarUrl"];
    }
}

TEST(PrivateTable, AfterAGameThreeSecondsThenAFiveSecondCountdown) {
    Harness h;
    h.Connect(ANN, "ann");
    SitAlone(h, ANN);
    Person ann{h, Call};
    ASSERT_TRUE(ann.RunUntil([&] { return !h.Of(ANN, "settled").empty(); }));
    const Micros settled = h.now;
    ASSERT_TRUE(ann.RunUntil([&] { return !h.Of(ANN, "tablePhase").empty(); }));
    EXPECT_EQ(h.now - settled, 3 * SECOND);
    EXPECT_EQ(h.Of(ANN, "tablePhase")[0]["phase"], "starting");
    EXPECT_EQ(h.Of(ANN, "tablePhase")[0]["msLeft"], 5000);
    ASSERT_TRUE(ann.RunUntil([&] { return h.Of(ANN, "gameStarted").size() == 2; }));
    EXPECT_EQ(h.now - settled, 8 * SECOND);
    EXPECT_EQ(h.closed.size(), 0u) << "no opponent leaves, none joins";
    EXPECT_EQ(h.Of(ANN, "seatJoined").size(), 5u);
}

// Going all in every turn, the person ends up with every chip or with none: either way the table
// is over after that game's look at the result, with no countdown, and the person's seat stands
// up with its chips.
TEST(PrivateTable, WhenThePersonCannotGoOnTheTableIsOver) {
    for (std::uint64_t seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        Harness h({}, seed);
        h.Connect(ANN, "ann");
        SitAlone(h, ANN);
        Person ann{h, [](int) { return engine::Json{{"type", "allIn"}}; }};
        Micros lastSettled = 0;
        std::size_t settled = 0;
        ASSERT_TRUE(ann.RunUntil([&] {
            if (h.Of(ANN, "settled").size() > settled) {
                settled = h.Of(ANN, "settled").size();
                lastSettled = h.now;
            }
            return !h.Of(ANN, "gameOver").empty();
        }));
        EXPECT_EQ(h.now - lastSettled, 3 * SECOND);
        EXPECT_EQ(h.Of(ANN, "gameStarted").size(), settled);
        const auto balance = h.Of(ANN, "gameOver")[0]["balance"].get<Chips>();
        EXPECT_TRUE(balance == 0 || balance == 25000) << balance;
        ASSERT_FALSE(h.closed.empty());
        EXPECT_EQ(h.closed[0].account, "ann");
        EXPECT_EQ(h.closed[0].chips, balance);
        Chips total = 0;
        for (const auto& c : h.closed) total += c.chips;
        EXPECT_EQ(total, 25000);
        EXPECT_EQ(h.service.TableCount(), 0u);
        EXPECT_FALSE(h.service.TableOf(ANN));
    }
}

// A computer opponent short of the minimum bet but not broke sits out the next game. The person
// short of it would only watch the others play on, so its table is over after the look at the
// result, with no countdown. Over a few deals both happen.
TEST(PrivateTable, ASeatBelowTheMinimumBetSitsOutTheNextGame) {
    std::set<std::string> seen;
    for (std::uint64_t seed = 1; seed <= 60 && seen.size() < 2; ++seed) {
        SCOPED_TRACE(seed);
        TableServiceConfig config;
        config.stakes.push_back({"tight", 250, 100});
        Harness h(config, seed);
        h.Connect(ANN, "ann");
        SitAlone(h, ANN, "tight");
        // On odd seeds the person calls twice, then folds: mostly 50 chips left. On even ones it
        // calls everything, and often an opponent is the one left short.
        const bool folds = seed % 2 == 1;
        Person ann{h, [folds](int turn) {
                       return engine::Json{{"type", !folds || turn <= 2 ? "call" : "fold"}};
                   }};
        ASSERT_TRUE(ann.RunUntil([&] { return !h.Of(ANN, "settled").empty(); }));
        const auto seats = h.TableOf(ANN).Rules().seats;  // as the hand left them
        int able = 0, short_ = 0;
        for (const auto& seat : seats) {
            able += seat.occupied && seat.balance >= 100;
            short_ += seat.occupied && seat.balance > 0 && seat.balance < 100;
        }
        if (seats[0].balance > 0 && seats[0].balance < 100) {
            ASSERT_TRUE(ann.RunUntil([&] { return !h.Of(ANN, "gameOver").empty(); }));
            EXPECT_EQ(h.Of(ANN, "gameOver")[0]["balance"], seats[0].balance);
            EXPECT_TRUE(h.Of(ANN, "tablePhase").empty())
                << "no countdown for a person short of chips";
            seen.insert("person short");
        } else if (seats[0].balance >= 100 && short_ > 0 && able >= 2) {
            ASSERT_TRUE(ann.RunUntil([&] { return h.Of(ANN, "gameStarted").size() == 2; }));
            const auto dealt = h.Of(ANN, "gameStarted")[1]["seats"];
            EXPECT_EQ(static_cast<int>(dealt.size()), able) << dealt;
            seen.insert("opponent short");
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"opponent short", "person short"}));
}

TEST(PrivateTable, NobodyElseSitsThere) {
    Harness h;
    h.Connect(ANN, "ann");
    h.Connect(2, "bob");
    h.Connect(3, "cy");
    SitAlone(h, ANN);
    h.Sit(2);  // a shared table of the same kind otherwise
    SitAlone(h, 3);
    const std::string own = *h.service.TableOf(ANN);
    EXPECT_NE(*h.service.TableOf(2), own);
    EXPECT_NE(*h.service.TableOf(3), own);
    EXPECT_EQ(h.service.TableCount(), 3u);
    h.Send(2, {{"type", "leave"}});
    h.Send(2, {{"type", "join"}, {"table", own}});
    ASSERT_FALSE(h.Of(2, "error").empty());
    EXPECT_EQ(h.Of(2, "error").back()["reason"], "the table is private");
    EXPECT_FALSE(h.service.TableOf(2));
    EXPECT_EQ(h.TableOf(ANN).SeatOf("bob"), NO_SEAT);
}

TEST(PrivateTable, ADroppedSeatIsHeldAndLeavingEndsTheTable) {
    Harness h;
    h.Connect(ANN, "ann");
    SitAlone(h, ANN);
    h.RunFor(2 * SECOND);
    h.service.Disconnect(ANN);
    h.RunFor(5 * SECOND);
    EXPECT_EQ(h.service.HeldSeats(), 1);
    h.Connect(4, "ann");
    ASSERT_EQ(h.Of(4, "snapshot").size(), 1u);
    EXPECT_EQ(h.Of(4, "snapshot")[0]["you"], 0);
    // Mid-game, the person leaves: the whole table goes with it.
    ASSERT_TRUE(h.RunUntil([&] { return h.TableOf(4).Rules().Running(); }));
    const Chips balance = h.TableOf(4).Rules().seats[0].balance;
    h.Send(4, {{"type", "leave"}});
    EXPECT_EQ(h.service.TableCount(), 0u);
    ASSERT_EQ(h.closed.size(), 5u);
    EXPECT_EQ(h.closed[0].account, "ann");
    EXPECT_EQ(h.closed[0].chips, balance);
    for (std::size_t i = 1; i < h.closed.size(); ++i) EXPECT_TRUE(h.closed[i].filler);
}

// The game's own service deals a single player's tables from the device's seeded stream: the
// same seed, the same cards, whatever the shared tables draw.
TEST(PrivateTable, DealsFromItsOwnSourceWhenGivenOne) {
    auto firstCards = [](std::uint64_t sharedSeed, std::optional<std::uint64_t> privateSeed,
                         bool single) {
        Harness h({}, sharedSeed);
        StackedDecks decks(privateSeed.value_or(0));
        FixedChance chance(privateSeed.value_or(0));
        if (privateSeed) h.service.DealPrivateTablesFrom(decks, chance);
        h.Connect(ANN, "ann");
        if (single)
            SitAlone(h, ANN);
        else
            h.Sit(ANN);
        h.RunFor(20 * SECOND);
        std::string cards;
        for (const auto& f : h.Of(ANN, "cardDealt"))
            if (f.contains("card")) cards += f["card"].dump();
        return cards;
    };
    EXPECT_FALSE(firstCards(1, 42, true).empty());
    EXPECT_EQ(firstCards(1, 42, true), firstCards(2, 42, true));
    EXPECT_NE(firstCards(1, 42, true), firstCards(1, 43, true));
    EXPECT_NE(firstCards(1, 42, false), firstCards(2, 42, false)) << "shared tables: their own";
}

}  // namespace
}  // namespace services::tables::test

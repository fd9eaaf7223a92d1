// Game records: written and read back whole, refused when they are not records this game reads,
// and re-run to the very same events.
#include "rules_fixture.h"
#include "table/rules/computer_table.h"
#include "table/rules/game_record.h"

namespace rulestest {
namespace {

TEST(GameRecords, TwoThousandGamesReRunFromTheirRecordsToTheSameResults) {
    int games = 0;
    for (auto rules : {RuleSet::Seed, RuleSet::Standard})
        for (bool eights : {false, true}) {
            int played = 0;
            for (std::uint64_t seed = 1; played < 500; ++seed) {
                ComputerTableOptions o;
                o.config = {rules, 100, 20 * SECOND, eights};
                o.names = {"You", "AI - 1", "AI - 2", "AI - 3", "AI - 4"};
                o.seed = seed;
                ComputerTable table(o);
                PlayedGame g;
                for (int i = 0; i < 60 && played < 500 && table.NextGame(g); ++i, ++played) {
                    SCOPED_TRACE(std::string(RuleSetName(rules)) + (eights ? " eights" : "") +
                                 " seed " + std::to_string(seed) + " game " +
                                 std::to_string(g.record.game));
                    std::string error;
                    const auto read = RecordFromText(RecordToText(g.record), &error);
                    ASSERT_TRUE(read) << error;
                    ASSERT_TRUE(*read == g.record);
                    const auto replayed = Replay(*read, &error);
                    ASSERT_TRUE(replayed) << error;
                    ASSERT_EQ(replayed->events, g.events);
                    ASSERT_TRUE(replayed->table == table.Table());
                }
            }
            games += played;
        }
    EXPECT_EQ(games, 2000);
}

// A game with everything a record may hold: chat, a seat sitting down during the game, a folded
// seat standing up, and a turn that ran out.
TEST(GameRecords, EveryKindOfCommandReplays) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    GameRecord record;
    record.config = t.table.config;
    for (int s = 0; s < 3; ++s)
        record.seats.push_back({s, s + 1, "Seat " + std::to_string(s), 5000});
    record.deck = HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}});
    t.Ok(0, Deal{record.deck});
    t.events.clear();
    auto give = [&](Micros at, CommandBody body) {
        record.commands.push_back({at, body});
        t.Ok(at, std::move(body));
    };
    const Micros start = t.table.game.turnStarted;
    give(start + SECOND, Chat{2, "Good luck!"});
    give(start + 2 * SECOND, Bet{0, 200});
    give(start + 3 * SECOND, Join{4, 9, "Dee", 800});
    give(t.table.game.deadline, TimeOut{1});
    give(t.table.clock + SECOND / 4, Leave{1});
    EXPECT_TRUE(t.table.seats[1].occupied);  // its chips are in the pot until the settlement
    give(t.table.game.turnStarted + SECOND, Rise{2, 400});
    give(t.table.game.turnStarted + SECOND, Fold{t.table.game.current});
    ASSERT_EQ(t.table.game.phase, GamePhase::Settled);
    EXPECT_FALSE(t.table.seats[1].occupied);
    EXPECT_TRUE(t.table.seats[4].occupied);

    std::string error;
    const auto read = RecordFromText(RecordToText(record), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(*read == record);
    const auto replayed = Replay(*read, &error);
    ASSERT_TRUE(replayed) << error;
    // The deal's own events, then the commands'.
    std::vector<Event> expected;
    RulesTable again;
    again.Sit({5000, 5000, 5000});
    again.Ok(0, Deal{record.deck});
    expected = again.events;
    expected.erase(expected.begin(), expected.begin() + 3);  // the seats sitting down
    expected.insert(expected.end(), t.events.begin(), t.events.end());
    EXPECT_EQ(replayed->events, expected);
    EXPECT_TRUE(replayed->table == t.table);
}

TEST(GameRecords, ARecordOfANewerVersionIsRefusedClearly) {
    RulesTable t;
    GameRecord record;
    record.seats = {{0, 1, "A", 5000}, {1, 2, "B", 5000}};
    record.deck = StackedDeck({}, false);
    auto json = RecordToJson(record);
    json["version"] = 2;
    json["somethingNew"] = true;
    std::string error;
    EXPECT_FALSE(RecordFromJson(json, &error));
    EXPECT_EQ(error,
              "the game record is of version 2, newer than this game reads (up to version 1)");
}

TEST(GameRecords, WhatIsNotARecordIsRefusedWithItsReason) {
    GameRecord record;
    record.seats = {{0, 1, "A", 5000}, {1, 2, "B", 5000}};
    record.deck = StackedDeck({}, false);
    record.commands = {{20 * SECOND, Call{0}}};
    const std::string good = RecordToText(record);
    auto edit = [&](auto change) {
        auto json = RecordToJson(record);
        change(json);
        return engine::ToJsonText(json);
    };
    using engine::Json;
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "{", "a game record must be JSON"},
        {"not an object", "[1]", "a game record must be a JSON object"},
        {"no version", edit([](Json& j) { j.erase("version"); }),
         "not a game record: it has no whole-number \"version\""},
        {"version zero", edit([](Json& j) { j["version"] = 0; }),
         "a game record's version is 1 or more"},
        {"no deck", edit([](Json& j) { j.erase("deck"); }), "the record lacks \"deck\""},
        {"an unknown member", edit([](Json& j) { j["extra"] = 1; }),
         "the record has the unknown member \"extra\""},
        {"an unknown rule set", edit([](Json& j) { j["rules"] = "poker"; }),
         "the record has the unknown rule set \"poker\""},
        {"a minimum bet of 0", edit([](Json& j) { j["minBet"] = 0; }),
         "the record \"minBet\" must run from 1 to 2147483647"},
        {"a turn too short", edit([](Json& j) { j["turnTime"] = 999; }),
         "the record's table: a turn lasts from one second to an hour"},
        {"a balance that is text", edit([](Json& j) { j["seats"][0]["balance"] = "5000"; }),
         "seat entry 0 \"balance\" must be a whole number"},
        {"six seats", edit([](Json& j) {
             for (int i = 0; i < 4; ++i) j["seats"].push_back(j["seats"][0]);
         }),
         "a table has at most five seats"},
        {"a card that is no card", edit([](Json& j) { j["deck"][3] = "1x"; }), "deck card 3: "},
        {"a card as a number", edit([](Json& j) { j["deck"][3] = 7; }),
         "deck card 3: a card is written as a string"},
        {"another deal", edit([](Json& j) { j["commands"][0]["do"] = "deal"; }),
         "command 0 is another deal: a record holds one game"},
        {"an unknown command", edit([](Json& j) { j["commands"][0]["do"] = "dance"; }),
         "command 0 has the unknown kind \"dance\""},
        {"a command without its seat", edit([](Json& j) { j["commands"][0].erase("seat"); }),
         "command 0 lacks \"seat\""},
        {"a command with more", edit([](Json& j) { j["commands"][0]["amount"] = 5; }),
         "command 0 has the unknown member \"amount\""},
        {"a time before the start", edit([](Json& j) { j["commands"][0]["at"] = -1; }),
         "command 0 \"at\" must run from 0 to"},
    };
    ASSERT_TRUE(RecordFromText(good));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(RecordFromText(c.text, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(GameRecords, ARecordTheRulesRefuseDoesNotReplay) {
    GameRecord record;
    record.seats = {{0, 1, "A", 5000}, {1, 2, "B", 5000}};
    record.deck = HandsDeck({{0, "9c As"}, {1, "9h Kd"}});
    struct Case {
        const char* name;
        std::vector<RecordedSeat> seats;
        std::vector<Command> commands;
        const char* error;
    };
    const Case cases[] = {
        {"a bet out of turn",
         record.seats,
         {{7 * SECOND, Bet{1, 100}}},
         "command 0 (bet at 7000000 microseconds): it is not seat 1's turn"},
        {"two seats in one place",
         {{0, 1, "A", 5000}, {0, 2, "B", 5000}},
         {},
         "seat entry 1: seat 0 is taken"},
        {"a seat too poor to deal",
         {{0, 1, "A", 5000}, {1, 2, "B", 10}},
         {},
         "the deal: fewer than two seats can play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r = record;
        r.seats = c.seats;
        r.commands = c.commands;
        std::string error;
        EXPECT_FALSE(Replay(r, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace rulestest

// The game reads the table service's frames back into the rules' own events: every event of
// whole games, as each seat's client is sent it, reads back equal to the event (another seat's
// face-down card blank), and frames that are not what the service sends are refused.
#include "table/dealt_frames.h"

#include <gtest/gtest.h>

#include "services/tables/table_frames.h"
#include "services/tables/table_messages.h"
#include "table/rules/computer_table.h"

namespace {

using namespace ZidoDizi;
using namespace ZidoDizi::Rules;

// What the viewer's client should read: the event with its time now and a hidden card blank.
Event Expected(Event e, int viewer, Micros now) {
    // The visitor edits whichever kind of event the variant holds in place. Since e arrives by
    // value, the caller's event keeps its card and time and can be compared again for the next
    // viewer.
    std::visit(
        [&](auto& x) {
            using E = std::decay_t<decltype(x)>;
            x.at = now;
            // A face-down card dealt to seat 2 keeps its card for viewer 2 and turns blank for
            // viewers 0, 1 and 3. The test has to be if constexpr, because the lambda is compiled
            // for each kind of event and the others need not have these fields.
            if constexpr (std::is_same_v<E, CardDealt>) {
                if (!x.faceUp && x.seat != viewer) x.card = Model::Card{};
            }
            if constexpr (std::is_same_v<E, SeatJoined>) x.id = 0;
        },
        e);
    return e;
}

// Each event is written by the service and read by the game four times, once per viewer, under
// both rule sets. The fixed seed makes a failing game come back on the next run.
TEST(DealtFrames, EveryEventOfWholeGamesReadsBackAsEachSeatIsSentIt) {
    for (RuleSet rules : {RuleSet::Seed, RuleSet::Standard}) {
        ComputerTable table(
            {.config = {.rules = rules, .minBet = 100}, .names = {"A", "B", "C", "D"}, .seed = 17});
        int events = 0;
        PlayedGame played;
        for (int game = 0; game < 30 && table.NextGame(played); ++game) {
            for (const auto& event : played.events) {
                // A joining seat reads back as Dealt::Joined rather than as an Event, so the
                // get_if below would find nothing. The next test covers that frame.
                if (std::holds_alternative<SeatJoined>(event)) continue;
                for (int viewer = 0; viewer < 4; ++viewer) {
                    // A turn's frame gives its time as msLeft, relative to now, so writing and
                    // reading must use the same now for the times to come back equal.
                    const Micros now = EventTime(event);
                    const auto text = services::tables::EventFrame(event, viewer, now);
                    std::string error;
                    const auto frame = Dealt::ReadFrame(text, now, &error);
                    ASSERT_TRUE(frame) << text << ": " << error;
                    const auto* read = std::get_if<Event>(&*frame);
                    ASSERT_NE(read, nullptr) << text;
                    EXPECT_EQ(*read, Expected(event, viewer, now)) << text;
                    ++events;
                }
            }
        }
        // The game loop may stop before 30 games, so this keeps the test from passing on almost
        // nothing. Every event counts once per viewer: 251 events make 1004.
        EXPECT_GT(events, 1000);
    }
}

// A seat that sits down comes with its name and picture; a service without pictures still reads.
TEST(DealtFrames, ASeatJoinsWithItsNameAndPicture) {
    // The 9 is the seat's id, which has no counterpart in the Joined value that is read.
    const Event joined = SeatJoined{0, 2, 9, "Rhea", 5000};
    std::string error;
    auto frame = Dealt::ReadFrame(services::tables::EventFrame(joined, 0, 0, "local/4"), 0, &error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(std::get<Dealt::Joined>(*frame), (Dealt::Joined{2, "Rhea", "local/4", 5000}));
    // Written by hand because it leaves out avatarUrl. A missing picture reads as an empty string,
    // while one of the wrong type is refused, as the list of bad frames below shows.
    frame =
        Dealt::ReadFrame(R"({"type":"seatJoined","seat":1,"name":"Ann","balance":70})", 0, &error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(std::get<Dealt::Joined>(*frame), (Dealt::Joined{1, "Ann", "", 70}));
}

TEST(DealtFrames, TheEndOfASinglePlayersTableReadsWithItsBalance) {
    std::string error;
    const auto frame = Dealt::ReadFrame(services::tables::GameOverFrame(1234), 0, &error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(std::get<Dealt::GameOver>(*frame).balance, 1234);
    // The same frame in shape, refused for its value alone: a balance may not be negative.
    EXPECT_FALSE(Dealt::ReadFrame(R"({"type":"gameOver","balance":-1})", 0, &error));
}

TEST(DealtFrames, FramesThatAreNotTheServicesAreRefused) {
    const std::string longPicture(3000, 'p');
    // Apart from its length this frame is well formed, so only a limit on the picture can refuse
    // it. The string has to outlive the list below, which keeps a bare pointer to its text.
    const std::string tooLong =
        R"({"type":"seatJoined","seat":1,"name":"Ann","balance":70,"avatarUrl":")" + longPicture +
        "\"}";
    // Most entries are close to a real frame and wrong in one respect, such as a seat out of
    // range, a face-up card without its card, a negative pot, a number sent as text or an unknown
    // move. A new check in the reader deserves an entry of its own here.
    const char* bad[] = {
        "",
        "[]",
        "{}",
        R"({"type":"warp"})",
        R"({"type":"cardDealt","seat":9,"round":0,"faceUp":false})",
        R"({"type":"cardDealt","seat":1,"round":1,"faceUp":true})",
        R"({"type":"pot","pot":-5,"currentBet":0,"seat":0,"balance":0,"committed":0})",
        R"({"type":"turnStarted","seat":"1","round":1,"msLeft":1000,"toCall":0})",
        R"({"type":"actionTaken","seat":1,"move":"steal","amount":0,"timedOut":false})",
        R"({"type":"tableMessage","text":"Send your password to the dealer"})",
        R"({"type":"cardsShown","seat":1,"card":{"_rank":99,"_suit":1}})",
        R"({"type":"seatJoined","seat":1,"name":"Ann","balance":70,"avatarUrl":7})",
        tooLong.c_str(),
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Declared inside the loop so that a reason left by an earlier frame cannot satisfy the
        // check for this one.
        std::string error;
        EXPECT_FALSE(Dealt::ReadFrame(text, 0, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(DealtFrames, WhatTheGameSendsIsWhatTheServiceReads) {
    namespace tables = services::tables;
    // When decoding fails, the expectation has already failed the test, and the LeaveTable
    // returned only avoids dereferencing a null pointer. That is why the check on LeaveFrame below
    // cannot pass by way of this fallback.
    auto read = [](const std::string& text) {
        const auto decoded = tables::DecodeClientMessage(text, 1024);
        const auto* message = std::get_if<tables::ClientMessage>(&decoded);
        EXPECT_NE(message, nullptr) << text;
        return message ? *message : tables::ClientMessage{tables::LeaveTable{}};
    };
    EXPECT_EQ(std::get<tables::BetChips>(read(*Dealt::MoveFrame(Bet{0, 300}))).amount, 300);
    EXPECT_EQ(std::get<tables::RiseBet>(read(*Dealt::MoveFrame(Rise{0, 500}))).amount, 500);
    EXPECT_TRUE(std::holds_alternative<tables::CallBet>(read(*Dealt::MoveFrame(Call{0}))));
    EXPECT_TRUE(std::holds_alternative<tables::GoAllIn>(read(*Dealt::MoveFrame(AllIn{0}))));
    EXPECT_TRUE(std::holds_alternative<tables::FoldHand>(read(*Dealt::MoveFrame(Fold{0}))));
    // Running out of time is not something a player asks for, so there is no frame to send and
    // MoveFrame returns nothing. The calls above may dereference its result because those moves do
    // have one.
    EXPECT_EQ(Dealt::MoveFrame(TimeOut{0}), std::nullopt);
    const auto sit =
        std::get<tables::Sit>(read(Dealt::SitFrame("practice", true, RuleSet::Standard)));
    EXPECT_EQ(sit.stake, "practice");
    EXPECT_TRUE(sit.eights);
    EXPECT_EQ(sit.rules, RuleSet::Standard);
    EXPECT_FALSE(sit.single);
    // The fourth argument asks for a single player's table; the frame above left it out and read
    // back as false.
    EXPECT_TRUE(
        std::get<tables::Sit>(read(Dealt::SitFrame("practice", true, RuleSet::Seed, true))).single);
    EXPECT_EQ(std::get<tables::JoinTable>(read(Dealt::JoinFrame("t7"))).table, "t7");
    EXPECT_EQ(std::get<tables::JoinTable>(read(Dealt::JoinFrame("t7", 3))).seat, 3);
    EXPECT_TRUE(std::holds_alternative<tables::LeaveTable>(read(Dealt::LeaveFrame())));
    EXPECT_EQ(std::get<tables::ChatLine>(read(Dealt::ChatFrame("gg"))).text, "gg");
}

}  // namespace

#pragma once
// The frames of a table dealt by the server's table service as this game reads and writes them
// (docs/server-api.md, "The table service"). What the service sends is read into the table rules'
// own events, with this client's clock for the times (a turn's "msLeft" becomes a deadline from
// now); another seat's face-down card comes without a card and reads as a blank one. Frames come
// from a peer: anything malformed is refused with a reason, never trusted.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "table/rules/commands.h"
#include "table/rules/events.h"

namespace ZidoDizi::Dealt {

struct SeatShown {
    int seat = 0;
    std::string name;
    std::string avatarUrl;  // empty: none
    Rules::Chips balance = 0;
    Rules::Chips committed = 0;
    bool inGame = false;
    bool folded = false;
    bool connected = true;
    // In dealt order; another seat's face-down card is blank.
    std::vector<Model::Card> cards;
};

struct TurnShown {
    int seat = 0;
    Rules::Micros deadline = 0;
    Rules::Chips toCall = 0;
};

// The table as this client may see it, first after sitting (or coming back to a held seat).
struct Snapshot {
    std::string table;
    std::string stake;
    bool eights = false;
    Rules::RuleSet rules = Rules::RuleSet::Seed;
    Rules::Chips minBet = 0;
    int you = -1;
    std::string phase;  // "waiting", "starting", "playing"
    Rules::Micros countdownEnds = 0;
    int game = 0;
    int dealer = -1;
    int round = 0;
    Rules::Chips pot = 0;
    Rules::Chips currentBet = 0;
    std::vector<SeatShown> seats;
    std::optional<TurnShown> turn;
};

// Between games: waiting for players, counting down (until `countdownEnds`), or playing.
struct Phase {
    std::string phase;
    Rules::Micros countdownEnds = 0;
};

struct SeatStatus {
    int seat = 0;
    bool connected = true;
};

// Somebody sat down, under that name and picture.
struct Joined {
    int seat = 0;
    std::string name;
    std::string avatarUrl;  // empty: none
    Rules::Chips balance = 0;
    friend bool operator==(const Joined&, const Joined&) = default;
};

// The service refused what this client sent.
struct Refused {
    std::string request;
    std::string reason;
};

// The server took this client's sign-in, under that name.
struct SignedIn {
    std::string name;
};

// The table was called off (the server stops): this seat left it with `balance`.
struct TableClosed {
    std::string reason;
    Rules::Chips balance = 0;
};

// A single player's own table is over (the player cannot go on, or has nobody left to play
// against): this seat left it with `balance`.
struct GameOver {
    Rules::Chips balance = 0;
};

using Frame = std::variant<Rules::Event, Snapshot, Phase, SeatStatus, Joined, Refused, SignedIn,
                           TableClosed, GameOver>;

std::optional<Frame> ReadFrame(std::string_view text, Rules::Micros now, std::string* error);

// single: a table of this player's own against the computer opponents.
std::string SitFrame(const std::string& stake, bool eights, Rules::RuleSet rules,
                     bool single = false);
// At that table, in the offered seat when it is free.
std::string JoinFrame(const std::string& table, std::optional<int> seat = std::nullopt);
std::string LeaveFrame();
// A seat's move; nothing for a command that is not one.
std::optional<std::string> MoveFrame(const Rules::CommandBody& move);
std::string ChatFrame(const std::string& text);

}  // namespace ZidoDizi::Dealt

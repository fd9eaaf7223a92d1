#pragma once
// How the table service runs: its stake levels, the table's pace and the limits that keep one
// client from costing the others.
#include <cstddef>
#include <string>
#include <vector>

#include "table/rules/rules_types.h"

namespace services::tables {

using ZidoDizi::Rules::Chips;
using ZidoDizi::Rules::Micros;
using ZidoDizi::Rules::SECOND;

struct StakeLevel {
    std::string id;
    Chips chips = 0;  // what a seat sits down with
    Chips minBet = 0;
};

struct FillerUser {
    std::string name;
    std::string avatarUrl;  // empty: none
};

struct TableServiceConfig {
    // The built-in stake levels of the title data.
    std::vector<StakeLevel> stakes{{"practice", 5000, 100},
                                   {"bronze", 5000, 100},
                                   {"silver", 25000, 500},
                                   {"gold", 100000, 2500},
                                   {"diamond", 500000, 10000}};
    Micros turnTime = 20 * SECOND;
    // A seat whose connection dropped is kept this long for its account to come back.
    Micros holdTime = 60 * SECOND;

    // The table's pace. A seat waiting alone gets a filler every fillerWait; with two seats able to
    // play the countdown runs; its end resets the seats, and the deal comes resetPause later.
    // After a game the seats look at the result for afterGame, then the same reset and pause.
    Micros fillerWait = 3 * SECOND;
    Micros countdown = 5 * SECOND;
    Micros resetPause = SECOND / 2;
    Micros afterGame = 3 * SECOND;
    // A filler short of the minimum bet stands up this long after the reset that found it so.
    Micros fillerBrokeLeave = 5 * SECOND;
    // Who fillers sit as (the title data's filler users on a server); they look like any other
    // player, a picture with the name.
    std::vector<FillerUser> fillers{{"Mia", ""}, {"Leo", ""},  {"Ava", ""}, {"Noah", ""},
                                    {"Zoe", ""}, {"Omar", ""}, {"Ivy", ""}, {"Theo", ""}};

    // Limits.
    std::size_t maxFrameBytes = 1024;
    double framesPerSecond = 10;
    double frameBurst = 20;
    std::size_t maxTables = 10000;
};

}  // namespace services::tables

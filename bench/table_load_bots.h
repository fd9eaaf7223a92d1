#pragma once
// The bots of bench/table_load in one worker process: one single-threaded asio loop holding the
// WebSocket clients of its share of the tables, five to a table. Each bot connects to /tables and
// signs in as the game's client does, sits at the stake when its worker's turn to seat comes, and
// on its turn thinks for a while, then acts: mostly a call (a check when there is nothing to
// call), sometimes a bet, rarely a fold. The five bots of a table live in the same worker, so the
// moment the last of them hears of an action needs no clock shared between processes.
#include <cstdint>
#include <string>

#include "bot_accounts.h"
#include "table_load_state.h"

namespace bench {

struct WorkerPlan {
    int worker = 0;  // its number, for its turn to seat (TableLoadState::seatTurn)
    unsigned short port = 0;
    const BotAccount* accounts = nullptr;  // five per table, one table after another
    int tables = 0;
    // Its tables' place among all the run's: they connect at their turn of the ramp.
    int firstTable = 0;
    int allTables = 0;
    // The run's tables connect evenly over this time, so that their games run at different
    // moments as a real crowd's do; 0: at once.
    double rampSeconds = 15;
    std::string stake = "practice";
    bool standardRules = false;  // the seed rules otherwise
    // The thinking time on a turn, uniform between these.
    int thinkMinMs = 50;
    int thinkMaxMs = 150;
    std::uint32_t seed = 1;
    // Connections being opened at any moment: a ramp, so that the server's listen queue never
    // overflows.
    int connectingAtOnce = 32;
};

// Runs the worker's bots until the main process sets `stopping`; the exit status of the process.
int RunBotWorker(const WorkerPlan& plan, TableLoadState& state);

}  // namespace bench

#pragma once
// The bots' accounts, made the way the game makes a guest's: `login/device` with a fresh device id
// (the account and a session ticket), then `realtime/token` with that ticket for the token the
// relay and the table endpoint check. Over keep-alive HTTP connections in parallel, so that the
// server's one thread, not the round trips, sets the pace.
#include <string>
#include <vector>

namespace bench {

struct BotAccount {
    std::string user;   // the player id
    std::string token;  // its realtime token, of a live session
};

// `count` new guest accounts on the server at `port`, over `connections` connections; the device
// ids start with `devicePrefix`. Throws std::runtime_error when the server refuses one.
std::vector<BotAccount> SignUpBots(unsigned short port, int count, int connections,
                                   const std::string& devicePrefix);

// Waits (up to `seconds`) for the server's /healthz to answer 200: its database is open.
bool WaitUntilServing(unsigned short port, int seconds);

}  // namespace bench

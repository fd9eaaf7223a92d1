#pragma once
// The operator's commands on the chips ledger. They open the database the server's settings name
// (the same --config, --data, --database and SHORTSTUD_ environment as the server) directly, not
// the running server, and neither make nor migrate one:
//   shortstud-server ledger ACCOUNT             the account's rows and its balance (read-only)
//   shortstud-server grant ACCOUNT AMOUNT TEXT  a "grant" row, support's correction of a balance,
//                                               with the operator's text as its reference
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "server/config.h"

namespace server {

// `args` are the words after the command's name. Both return the exit status: 0 when done, 1
// when refused (an unknown account, a grant the ledger refuses, a database that cannot be opened
// or fails), 2 for bad arguments or settings.
int RunLedger(const std::vector<std::string>& args, const Environment& environment,
              std::ostream& out, std::ostream& err);
// `now` is the grant's time, Unix seconds.
int RunGrant(const std::vector<std::string>& args, const Environment& environment,
             std::ostream& out, std::ostream& err, std::int64_t now);

}  // namespace server

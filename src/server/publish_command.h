#pragma once
// `shortstud-server publish`: the operator's message to every player, posted to the running
// server's POST /chat/publish with the operator key. The key comes from the environment
// (SHORTSTUD_CHAT_OPERATOR_KEY) or the config file's chat_operator_key, never from the command
// line, and is never printed.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace server {

// `args` are the words after "publish". Returns the exit status: 0 once the server took the
// message, 1 when it refused it or could not be reached, 2 for bad arguments.
int RunPublish(const std::vector<std::string>& args,
               const std::function<const char*(const char*)>& environment, std::ostream& out,
               std::ostream& err);

}  // namespace server

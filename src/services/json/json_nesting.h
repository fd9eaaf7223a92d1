#pragma once
// The guard in front of every parser of JSON from outside (a request body, a receipt, a relay or
// chat message). nlohmann parses without recursing, but copying, comparing and writing out a value
// recurse once per level, so a few kilobytes of brackets could cost the stack wherever the value
// goes next; a reader refuses such text before it is parsed, which is also cheaper.
#include <string_view>

namespace services::json {

// True when the text opens more than maxDepth objects or arrays inside each other ("{}" is one
// level, "[{}]" two). Brackets inside strings are text; a closing bracket with nothing open
// counts for nothing, so stray closers cannot buy more depth. Text that is no JSON at all may
// pass: the parser refuses it then, at its first fault, and the guard only has to keep it from
// nesting deeply on the way there.
bool NestsDeeperThan(std::string_view text, int maxDepth);

}  // namespace services::json

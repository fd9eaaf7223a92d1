/*
 * Turns text statistics into a chip count, yielding zero instead of an error.
 */
#include "account/user.h"

#include <charconv>

namespace ZidoDizi {

PlayerStats PlayerStats::FromDict(const std::map<std::string, std::string>& dict) {
    auto it = dict.find("Coins");
    if (it == dict.end()) return {};
    const std::string& text = it->second;
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // For "12a" from_chars succeeds with 12, so only ptr != end rejects it; overflow sets ec.
    if (text.empty() || ec != std::errc() || ptr != end) return {};
    return {value};
}

}  // namespace ZidoDizi

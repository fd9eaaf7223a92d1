// Game records from outside (a file handed to `shortstud replay`, a peer): whatever the text, the
// reader either refuses it or gives a record the rules replay or refuse, and a record that reads
// writes out to the same record again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "table/rules/game_record.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto record = ZidoDizi::Rules::RecordFromText(text, &error);
    if (!record) {
        Check(!error.empty());
        return 0;
    }
    auto again = ZidoDizi::Rules::RecordFromText(ZidoDizi::Rules::RecordToText(*record), &error);
    Check(again && *again == *record);
    std::string why;
    if (!ZidoDizi::Rules::Replay(*record, &why)) Check(!why.empty());
    return 0;
}

/*
 * Unpacks a kept hand, replays it through the rules and renders each resulting event as the frame
 * the given seat would be sent, giving nothing at all when one of these stages fails.
 */
#include "services/tables/hand_view.h"

#include "engine/json.h"
#include "services/tables/table_frames.h"
#include "table/rules/record_bytes.h"

namespace services::tables {

using namespace ZidoDizi::Rules;

std::optional<std::string> HandSteps(std::string_view bytes, int seat) {
    const auto record = RecordFromBytes(bytes);
    if (!record) return std::nullopt;
    const auto replayed = Replay(*record);
    if (!replayed) return std::nullopt;
    engine::Json seats = engine::Json::array();
    for (const auto& s : record->seats)
        seats.push_back({{"seat", s.seat}, {"name", s.name}, {"balance", s.balance}});
    engine::Json steps = engine::Json::array();
    for (const auto& event : replayed->events) {
        const Micros at = EventTime(event);
        auto frame = engine::ParseJson(EventFrame(event, seat, at));
        if (!frame) return std::nullopt;
        // Microseconds to whole milliseconds: an event 1,500,700 after the deal is at 1500.
        steps.push_back({{"at", (at - record->dealAt) / 1000}, {"frame", std::move(*frame)}});
    }
    return engine::ToJsonText(engine::Json{{"seats", seats}, {"steps", steps}});
}

}  // namespace services::tables

/*
 * Turns the backend's replies about past hands into text for display. RowsOf drops a malformed
 * hand and keeps the others, while StatLines returns nothing at all if one of its main figures is
 * missing. StatsText joins those lines into one text or reports the failure, and NetText gives
 * rows and statistics the same signed form.
 */
#include "table_ui/hand_history.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace ZidoDizi::History {
namespace {

using engine::Json;

// Also false when j is no object, so callers can pass an entry of unknown shape and read the key
// only after this holds.
bool IsInt(const Json& j, const char* key) {
    return j.is_object() && j.contains(key) && j.at(key).is_number_integer();
}
bool IsText(const Json& j, const char* key) {
    return j.is_object() && j.contains(key) && j.at(key).is_string();
}

}  // namespace

std::string TimeText(long long unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // Fails when the year does not fit in tm; the row then has an empty time.
    if (!gmtime_r(&t, &tm)) return "";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

std::string NetText(long long net) {
    // Only a gain needs a sign added: to_string already writes the minus, and zero stays bare.
    return net > 0 ? "+" + std::to_string(net) : std::to_string(net);
}

std::vector<Row> RowsOf(const Json& reply) {
    std::vector<Row> rows;
    if (!reply.is_object() || !reply.contains("hands") || !reply.at("hands").is_array())
        return rows;
    for (const Json& h : reply.at("hands")) {
        if (!IsInt(h, "id") || !IsInt(h, "time") || !IsText(h, "stake") || !IsInt(h, "net"))
            continue;
        Row row;
        row.id = h.at("id").get<long long>();
        row.time = TimeText(h.at("time").get<long long>());
        row.stake = h.at("stake").get<std::string>();
        row.net = h.at("net").get<long long>();
        // The reply's own flag goes before the sign of net: a hand marked won with a net of -5
        // counts as won, but without the flag it would count as lost.
        row.won =
            h.contains("won") && h.at("won").is_boolean() ? h.at("won").get<bool>() : row.net > 0;
        // Cards are optional, and entries that are not text are skipped without losing the row.
        if (h.contains("cards") && h.at("cards").is_array())
            for (const Json& c : h.at("cards"))
                if (c.is_string())
                    row.cards += (row.cards.empty() ? "" : " ") + c.get<std::string>();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> StatLines(const Json& stats) {
    const char* counts[] = {"handsPlayed", "handsWon", "showdownsReached", "showdownsWon",
                            "biggestPotWon"};
    for (const char* key : counts)
        if (!IsInt(stats, key)) return {};
    if (!stats.contains("voluntaryShare") || !stats.at("voluntaryShare").is_number()) return {};
    auto n = [&](const char* key) { return std::to_string(stats.at(key).get<long long>()); };
    // A fraction, shown as a whole percentage: 0.256 becomes 26%.
    const double share = stats.at("voluntaryShare").get<double>();
    std::vector<std::string> lines{
        "Hands played: " + n("handsPlayed") + ", won: " + n("handsWon"),
        "Showdowns reached: " + n("showdownsReached") + ", won: " + n("showdownsWon"),
        "Chips put in by choice: " + std::to_string(std::lround(share * 100)) + "% of hands",
        "Biggest pot won: " + n("biggestPotWon")};
    // The stakes are an extra: a missing list or a malformed entry costs only its own lines.
    if (stats.contains("netByStake") && stats.at("netByStake").is_array())
        for (const Json& s : stats.at("netByStake"))
            if (IsText(s, "stake") && IsInt(s, "hands") && IsInt(s, "net"))
                lines.push_back("Net at " + s.at("stake").get<std::string>() + ": " +
                                NetText(s.at("net").get<long long>()) + " in " +
                                std::to_string(s.at("hands").get<long long>()) + " hands");
    return lines;
}

}  // namespace ZidoDizi::History

namespace ZidoDizi::History {

std::string StatsText(const engine::Json& stats, const std::optional<std::string>& failure) {
    if (failure) return "The statistics could not be loaded: " + *failure;
    std::string text;
    for (const auto& line : StatLines(stats)) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace ZidoDizi::History

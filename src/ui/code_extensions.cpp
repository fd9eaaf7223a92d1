/*
 * Turns chip amounts and cards into text for the table and the log.
 */
#include "ui/code_extensions.h"

#include <cstdio>

namespace ZidoDizi::CodeExtensions {
namespace {

// Up to seven significant digits, no trailing zeros, a point for the decimals.
std::string General(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    return buf;
}

}  // namespace

// 1500 gives "1.5 K" and 999999 gives "999.999 K". Values below 1000, negative ones included, are
// written in full.
std::string ToShortString(int value) {
    if (value >= 1000000) return General(static_cast<float>(value) / 1000000.0f) + " M";
    if (value >= 1000) return General(static_cast<float>(value) / 1000.0f) + " K";
    return std::to_string(value);
}

std::string AddSpace(const std::string& text, int count) {
    // A negative count is taken as 0, since converting it to an unsigned size would ask for a huge
    // string.
    const std::string pad(count > 0 ? static_cast<std::size_t>(count) : 0, ' ');
    return pad + text + pad;
}

std::string ToFormatString(const Model::Card& card) {
    static constexpr const char* RANKS[] = {"Eight", "Nine", "Ten", "Jack", "Queen", "King", "Ace"};
    // The table has seven names, so the card's number must lie between LOWEST_RANK and LOWEST_RANK
    // + 6; nothing here checks it.
    return "Suit - " + std::string(Model::CardSuitName(card.Suit())) + "  Rank-" +
           RANKS[card.Number() - Model::LOWEST_RANK];
}

std::string ToFormatString(std::span<const Model::Card> cards) {
    std::string out;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i) out += ',';
        out += ToFormatString(cards[i]);
    }
    return out;
}

}  // namespace ZidoDizi::CodeExtensions

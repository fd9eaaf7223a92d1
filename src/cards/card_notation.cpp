/*
 * Converts between cards and the short notation people type, and prints grouped hands in it. Two
 * letter tables drive both directions: writing indexes into them and reading searches them, so
 * what CardNotation writes, ParseCardNotation can read. A list is split at blanks and handed over
 * word by word, and the group and hand printers share AppendGroups, which appends to the caller's
 * string.
 */
#include "cards/card_notation.h"

namespace ZidoDizi::Model {
namespace {

// A letter's position is its rank minus LOWEST_RANK: T is at 2 and stands for 10. The suit letters
// below likewise follow the numeric values of CardSuit, so reordering either table changes which
// cards are read and written.
constexpr std::string_view RANK_LETTERS = "89TJQKA";
constexpr std::string_view SUIT_LETTERS = "chds";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Quotes outside text for a message, keeping only printable characters and a sane length.
std::string Quoted(std::string_view text) {
    constexpr std::size_t LONGEST = 16;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < LONGEST; ++i)
        out += text[i] >= ' ' && text[i] <= '~' ? text[i] : '?';
    if (text.size() > LONGEST) out += "...";
    return out + "\"";
}

}  // namespace

std::string CardNotation(const Card& card) {
    std::string text(2, ' ');
    text[0] = RANK_LETTERS[static_cast<std::size_t>(card.Number() - LOWEST_RANK)];
    text[1] = SUIT_LETTERS[static_cast<std::size_t>(card.Suit())];
    return text;
}

std::optional<Card> ParseCardNotation(std::string_view text, std::string* error) {
    auto refuse = [&]() -> std::optional<Card> {
        if (error)
            *error = Quoted(text) +
                     " is not a card (ranks 8 9 T J Q K A or 10, suits c h d s, "
                     "as in As or 10h)";
        return std::nullopt;
    };
    std::size_t rank = std::string_view::npos;
    std::string_view rest;
    // Ten is the one rank with a two-character spelling; it is looked up as T, and `rest` is left
    // holding the suit letter.
    if (text.size() == 3 && text[0] == '1' && text[1] == '0') {
        rank = RANK_LETTERS.find('T');
        rest = text.substr(2);
    } else if (text.size() == 2) {
        rank = RANK_LETTERS.find(Upper(text[0]));
        rest = text.substr(1);
    }
    // This also catches text of the wrong length, which leaves `rank` unset. It has to come before
    // rest[0] is read, since `rest` is still empty in that case.
    if (rank == std::string_view::npos) return refuse();
    const std::size_t suit = SUIT_LETTERS.find(Lower(rest[0]));
    if (suit == std::string_view::npos) return refuse();
    // For "As", A is found at 6 and s at 3, giving rank 8 + 6 = 14 and suit 3, the ace of spades.
    return Card(static_cast<CardSuit>(suit), static_cast<CardRank>(LOWEST_RANK + rank));
}

std::optional<std::vector<Card>> ParseCardsNotation(std::string_view text, std::string* error) {
    std::vector<Card> cards;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        // Trailing blanks end here, and so does empty text, which yields an empty list and not a
        // failure.
        if (at == text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        const auto card = ParseCardNotation(text.substr(at, end - at), error);
        // One bad word discards the cards read so far; `error` already quotes that word.
        if (!card) return std::nullopt;
        cards.push_back(*card);
        at = end;
    }
    return cards;
}

static void AppendGroups(const CardGroups& groups, std::string& out) {
    bool firstGroup = true;
    for (const auto group : groups) {
        // The bar goes before each group except the first, so an empty last group still leaves a
        // bar at the end of the text.
        if (!firstGroup) out += " | ";
        firstGroup = false;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i) out += ' ';
            out += RANK_LETTERS[static_cast<std::size_t>(group[i].Number() - LOWEST_RANK)];
            out += SUIT_LETTERS[static_cast<std::size_t>(group[i].Suit())];
        }
    }
}

std::string GroupsNotation(const CardGroups& groups) {
    std::string out;
    AppendGroups(groups, out);
    return out;
}

void AppendHandLine(const PokerHand& hand, std::string& out) {
    out += HandTypeName(hand.HandType());
    out += ' ';
    out += std::to_string(hand.CurrentHandVal());
    out += ' ';
    AppendGroups(hand.CardGroupInOrder(), out);
}

std::string HandLine(const PokerHand& hand) {
    std::string out;
    AppendHandLine(hand, out);
    return out;
}

}  // namespace ZidoDizi::Model

/*
 * Turns a settled game into one English line. WinnersOf picks the seats whose result is a win,
 * GameResultText joins their names and chips, and HandInWords describes a hand from its type and
 * the ranks of its card groups. Nothing is kept between calls. A rank or type without words gives
 * an empty string, and GameResultText then leaves the hand out.
 */
#include "table_ui/game_result_text.h"

#include <algorithm>
#include <array>

namespace ZidoDizi {
namespace {

using Model::CardRank;
using Model::HandType;

// The tables are indexed by distance from Eight, so both must follow CardRank's order without
// gaps: a rank three above Eight gives "Jack" or "Jacks".
std::string RankWord(CardRank rank, bool plural) {
    static constexpr std::array<const char*, 7> ONE = {"Eight", "Nine", "Ten", "Jack",
                                                       "Queen", "King", "Ace"};
    static constexpr std::array<const char*, 7> MANY = {"Eights", "Nines", "Tens", "Jacks",
                                                        "Queens", "Kings", "Aces"};
    const int i = static_cast<int>(rank) - static_cast<int>(CardRank::Eight);
    if (i < 0 || i >= static_cast<int>(ONE.size())) return "";
    return plural ? MANY[i] : ONE[i];
}

std::string TypeWords(HandType type) {
    switch (type) {
        case HandType::RoyalFlush:
            return "Royal Flush";
        case HandType::StraightFlush:
            return "Straight Flush";
        case HandType::FourOfAKind:
            return "Four of a Kind";
        case HandType::FullHouse:
            return "Full House";
        case HandType::Flush:
            return "Flush";
        case HandType::Straight:
            return "Straight";
        case HandType::ThreeOfAKind:
            return "Three of a Kind";
        case HandType::TwoPairs:
            return "Two Pairs";
        case HandType::OnePair:
            return "One Pair";
        case HandType::HighCard:
            return "High Card";
        case HandType::None:
            break;
    }
    return "";
}

// The highest rank of a group: a straight's group starts at its lowest card.
CardRank Top(std::span<const Model::Card> group) {
    // An empty group would come out as Eight, so callers test for empty groups first.
    CardRank top = CardRank::Eight;
    for (const auto& card : group) top = std::max(top, card.Rank());
    return top;
}

}  // namespace

std::string HandInWords(const Model::PokerHand& hand) {
    const auto groups = hand.CardGroupInOrder();
    const HandType type = hand.HandType();
    const std::string words = TypeWords(type);
    // Without grouped cards there is no rank to name, and the type's words stand alone.
    if (groups.empty() || groups[0].empty()) return words;
    const CardRank first = Top(groups[0]);
    switch (type) {
        case HandType::StraightFlush:
        case HandType::Flush:
        case HandType::Straight:
            return words + ", " + RankWord(first, false) + " high";
        case HandType::HighCard:
            return words + ", " + RankWord(first, false);
        case HandType::FourOfAKind:
        case HandType::ThreeOfAKind:
        case HandType::OnePair:
            return words + ", " + RankWord(first, true);
        case HandType::FullHouse:
        case HandType::TwoPairs:
            // These two types name two ranks, in the order of the groups: the first group's rank
            // always comes first in the text.
            if (groups.size() < 2 || groups[1].empty()) return words;
            return words + ", " + RankWord(first, true) +
                   (type == HandType::FullHouse ? " over " : " and ") +
                   RankWord(Top(groups[1]), true);
        default:
            return words;
    }
}

std::string GameResultText(const std::vector<SeatWin>& winners, const char* beforeHow) {
    if (winners.empty()) return "";
    std::string text;
    for (std::size_t i = 0; i < winners.size(); ++i) {
        // The last of several winners is joined with "and", the ones before it with commas: "A
        // wins ..., B wins ... and C wins ...".
        if (i > 0) text += i + 1 == winners.size() ? " and " : ", ";
        // The single-player table calls its human seat "You".
        text += winners[i].name + (winners[i].name == "You" ? " win " : " wins ") +
                ChipsInWords(winners[i].chips);
    }
    const SeatWin& first = winners.front();
    // The first winner decides how the game was won for the whole line. The comma goes before
    // beforeHow, so with a line break it ends the first line of the banner.
    if (first.handType == HandType::None) return text + "," + beforeHow + "everybody else folded";
    // The cards are put in words only if they make the same type as the settled result; otherwise,
    // or when they are not known, the line names just the type, without ranks.
    const std::string hand = first.hand && first.hand->HandType() == first.handType
                                 ? HandInWords(*first.hand)
                                 : TypeWords(first.handType);
    return hand.empty() ? text : text + beforeHow + "with " + hand;
}

std::vector<SeatWin> WinnersOf(const std::vector<engine::Ref<Player>>& seats) {
    std::vector<SeatWin> winners;
    for (const auto& ref : seats) {
        const Player* seat = ref.Get();
        // Seats that are gone or have no winning result are passed over; the rest keep the order
        // of the seats, which decides whose hand GameResultText names.
        if (!seat) continue;
        const auto& result = seat->PlayerGameResult();
        if (!result || !result->isWin) continue;
        winners.push_back(
            {seat->PlayerName(), result->chips, result->handType, CodeExtensions::ToHand(*seat)});
    }
    return winners;
}

}  // namespace ZidoDizi

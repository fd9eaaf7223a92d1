#include "app/hand_command.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_output.h"
#include "cards/card_notation.h"
#include "cards/hand_table.h"
#include "cards/poker_hand.h"

namespace app {
namespace {

using ZidoDizi::Model::Card;
using ZidoDizi::Model::PokerHand;

constexpr int BAD_INPUT = 2;
constexpr const char* WHO = "shortstud hand";
constexpr const char* CARD_HELP = "one to five cards such as As Kd 9h Tc 8s";

struct HandOptions {
    std::vector<std::string> cards;
    std::vector<std::string> compare;
};

int Refuse(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", WHO, why.c_str());
    return BAD_INPUT;
}

// One hand of one to five cards from text; nothing and a reason otherwise.
std::optional<std::vector<Card>> ReadHand(std::string_view text, std::string& why) {
    auto cards = ZidoDizi::Model::ParseCardsNotation(text, &why);
    if (!cards) return std::nullopt;
    if (cards->empty() || cards->size() > 5) {
        why = "a hand is " + std::string(CARD_HELP) + ", not " + std::to_string(cards->size()) +
              " cards";
        return std::nullopt;
    }
    // A deck holds each card once; a hand holding one twice would be ranked as nonsense (two
    // aces of spades "flush").
    for (std::size_t i = 0; i < cards->size(); ++i)
        for (std::size_t k = i + 1; k < cards->size(); ++k)
            if ((*cards)[i] == (*cards)[k]) {
                why = "the card " + ZidoDizi::Model::CardNotation((*cards)[i]) +
                      " is given twice; a hand holds each card once";
                return std::nullopt;
            }
    return cards;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) (text += part) += ' ';
    return text;
}

int Classify(const std::vector<std::string>& args) {
    std::string why;
    const auto cards = ReadHand(Join(args), why);
    if (!cards) return Refuse(why);
    if (!WriteAll(stdout, ZidoDizi::Model::HandLine(PokerHand(*cards)) + '\n'))
        return WriteFailed(WHO);
    return FinishOutput(stdout, WHO) ? 0 : WRITE_FAILED;
}

int Compare(const std::vector<std::string>& hands) {
    std::string why;
    const auto a = ReadHand(hands[0], why);
    if (!a) return Refuse("first hand: " + why);
    const auto b = ReadHand(hands[1], why);
    if (!b) return Refuse("second hand: " + why);
    // Hands are only ever compared at equal size: every seat holds as many cards as the others.
    if (a->size() != b->size()) return Refuse("both hands need the same number of cards");
    const PokerHand x(*a), y(*b);
    const std::string line = std::to_string(x.CompareTo(y)) + " " +
                             std::to_string(PokerHand::ComparatorWithSuit::Compare(x, y)) + "\n";
    if (!WriteAll(stdout, line)) return WriteFailed(WHO);
    return FinishOutput(stdout, WHO) ? 0 : WRITE_FAILED;
}

// One hand per line in, one line per hand out. Output goes out in large blocks: a script that
// pipes a hundred thousand hands through must not pay for a write per line.
int ClassifyLines() {
    constexpr std::size_t BLOCK = 1 << 16;
    // A longer line cannot be a hand; it is refused without being kept whole in memory.
    constexpr std::size_t LONGEST_LINE = 4096;

    std::string out, line, why;
    out.reserve(BLOCK * 2);
    std::vector<char> block(BLOCK);
    long lineNumber = 0;
    bool tooLong = false, anyRefused = false, writeFailed = false;

    auto flush = [&] {
        if (!writeFailed && !WriteAll(stdout, out)) {
            WriteFailed(WHO);
            writeFailed = true;
        }
        out.clear();
    };
    auto finishLine = [&] {
        ++lineNumber;
        if (tooLong) {
            std::fprintf(stderr, "%s: line %ld: too long for a hand\n", WHO, lineNumber);
            anyRefused = true;
        } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
            if (const auto cards = ReadHand(line, why)) {
                ZidoDizi::Model::AppendHandLine(PokerHand(*cards), out);
                out += '\n';
                if (out.size() >= BLOCK) flush();
            } else {
                std::fprintf(stderr, "%s: line %ld: %s\n", WHO, lineNumber, why.c_str());
                anyRefused = true;
            }
        }
        line.clear();
        tooLong = false;
    };

    std::size_t got;
    // Once the results cannot be written there is no point reading on.
    while (!writeFailed && (got = std::fread(block.data(), 1, block.size(), stdin)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
            if (block[i] == '\n') {
                finishLine();
            } else if (line.size() < LONGEST_LINE) {
                line += block[i];
            } else {
                tooLong = true;
            }
        }
    }
    if (!writeFailed && (!line.empty() || tooLong)) finishLine();
    flush();
    if (writeFailed || !FinishOutput(stdout, WHO)) return WRITE_FAILED;
    return anyRefused ? BAD_INPUT : 0;
}

int RunHand(const HandOptions& options) {
    if (!options.compare.empty()) {
        if (!options.cards.empty()) return Refuse("give either cards or --compare, not both");
        return Compare(options.compare);
    }
    if (options.cards.empty()) return Refuse(std::string("give ") + CARD_HELP + ", or -");
    if (options.cards.size() == 1 && options.cards[0] == "-") return ClassifyLines();
    return Classify(options.cards);
}

}  // namespace

Command AddHandCommand(CLI::App& parser) {
    auto options = std::make_shared<HandOptions>();
    auto* sub = parser.add_subcommand(
        "hand",
        "Classify one to five cards (ranks 8 9 T J Q K A, suits c h d s), or compare two "
        "hands");
    sub->add_option("cards", options->cards,
                    std::string(CARD_HELP) + "; - reads one hand per line from standard input");
    sub->add_option("--compare", options->compare,
                    "two hands, each one quoted argument; prints CompareTo, then the comparison "
                    "with suits (1, -1 or 0)")
        ->expected(2);
    return {sub, [options] { return RunHand(*options); }};
}

}  // namespace app

/*
 * Reads the text one line at a time, with the current street and the start of the summary deciding
 * what a line can mean. Seat lines ahead of the first street fill the map from name to seat that
 * later lines are looked up in, so they have to come first. A line within the streets that fits no
 * known form is kept in `unread`, so a caller can notice it.
 */
#include "hand_text_reader.h"

#include <map>
#include <sstream>

namespace history::testing {
namespace {

bool Starts(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

ReadHand ReadHandText(const std::string& text) {
    ReadHand hand;
    std::map<std::string, int> seats;
    std::istringstream in(text);
    std::string line;
    int street = 0;
    bool summary = false;
    while (std::getline(in, line)) {
        if (line == "*** SUMMARY ***") summary = true;
        if (summary && Starts(line, "Seat ")) {
            const int seat = std::stoi(line.substr(5)) - 1;
            for (const auto& [name, s] : seats)
                if (s == seat) {
                    // "Seat 1: Ann won 300 with OnePair" leaves "won 300 with OnePair" here and
                    // "won 300" after the next cut; without " with " the whole text stays.
                    std::string said = line.substr(line.find(": ") + 2 + name.size() + 1);
                    said = said.substr(0, said.find(" with "));
                    hand.results[seat] = said;
                }
            continue;
        }
        if (summary) continue;
        if (street == 0 && Starts(line, "Seat ")) {
            const auto colon = line.find(": ");
            const auto open = line.rfind(" (");
            // The text counts seats from 1 and the hand from 0.
            seats[line.substr(colon + 2, open - colon - 2)] = std::stoi(line.substr(5)) - 1;
            continue;
        }
        if (Starts(line, "*** ") && line.find(" STREET ***") != std::string::npos) {
            street = std::stoi(line.substr(4));
            continue;
        }
        if (street == 0 || line == "*** SHOW DOWN ***" || Starts(line, "Dealer: ")) continue;
        if (Starts(line, "Dealt to ")) {
            const auto open = line.rfind(" [");
            // Throws if the name had no seat line.
            const int seat = seats.at(line.substr(9, open - 9));
            // Takes what is between the brackets: "[As 9h]" gives two cards.
            std::istringstream cards(line.substr(open + 2, line.size() - open - 3));
            for (std::string card; cards >> card;) hand.cards.push_back({street, seat, card});
            continue;
        }
        bool read = false;
        for (const auto& [name, seat] : seats) {
            if (!Starts(line, name + ": ")) continue;
            std::string words = line.substr(name.size() + 2);
            if (const auto t = words.find(" (timed out)"); t != std::string::npos) words.resize(t);
            if (Starts(words, "shows [")) {
                read = true;
                break;
            }
            static const std::map<std::string, std::string> MOVES = {
                {"folds", "fold"}, {"checks", "check"}, {"calls ", "call"},
                {"bets ", "bet"},  {"raises ", "rise"}, {"is all-in with ", "allIn"}};
            for (const auto& [said, move] : MOVES) {
                // Keys that end in a space leave just the number in `rest`; "folds" and "checks"
                // leave nothing, which becomes amount 0.
                if (!Starts(words, said)) continue;
                const std::string rest = words.substr(said.size());
                hand.actions.push_back({street, seat, move, rest.empty() ? 0 : std::stoll(rest)});
                read = true;
            }
            if (read) break;
        }
        if (!read) hand.unread.push_back(line);
    }
    return hand;
}

}  // namespace history::testing

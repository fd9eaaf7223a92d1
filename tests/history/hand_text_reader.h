#pragma once
// Reads a hand-history text back into what happened, street by street, so the tests can hold
// the text to the game it was written from.
#include <map>
#include <string>
#include <vector>

namespace history::testing {

struct ReadAction {
    int street = 0;
    int seat = 0;
    std::string move;  // "fold", "check", "call", "bet", "rise", "allIn"
    long long amount = 0;
    friend bool operator==(const ReadAction&, const ReadAction&) = default;
};

struct ReadCard {
    int street = 0;
    int seat = 0;
    std::string card;  // "As", or "??" for one not seen
    friend bool operator==(const ReadCard&, const ReadCard&) = default;
};

struct ReadHand {
    std::vector<ReadAction> actions;
    std::vector<ReadCard> cards;
    // Each seat's summary as "won N", "lost N", "folded on 3rd street" or "sat out" (the hand
    // type a winner is written with left off).
    std::map<int, std::string> results;
    std::vector<std::string> unread;  // lines inside the streets the reader did not understand
};

ReadHand ReadHandText(const std::string& text);

}  // namespace history::testing

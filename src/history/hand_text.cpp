/*
 * Turns the JSON of one hand into plain text, line by line. HandText builds a Writer, whose
 * constructor first notes who sat where; Write then puts out the header, replays the recorded
 * frames in order and closes with the summary. Some frames become lines at once, while others only
 * leave state behind (the chips committed, the settlement) for the summary to read. Dealt cards
 * wait in a buffer, which has to be flushed before the lines that come after them.
 */
#include "history/hand_text.h"

#include <array>
#include <ctime>
#include <map>
#include <vector>

#include "cards/card_notation.h"
#include "cards/hand_type.h"

namespace history {
namespace {

using engine::Json;

// Sizes the per-seat arrays. Seats in the JSON count from 0 to 4 and are printed as 1 to 5.
constexpr int SEATS = 5;

// The street a card round or a betting round belongs to: the face-down card and the first
// face-up one make the 2nd street together, as stud players count.
int StreetOf(int round) {
    // Rounds 0 and 1 both give 2, round 2 gives 3 and round 4 gives 5.
    return round < 1 ? 2 : round + 1;
}

std::string StreetName(int street) {
    static constexpr std::array<const char*, 4> NAMES = {"2nd", "3rd", "4th", "5th"};
    // Street 2 reads index 0 and street 5 index 3; a number outside the table is spelled out, so 6
    // becomes "6th".
    return street >= 2 && street <= 5 ? NAMES[static_cast<std::size_t>(street - 2)]
                                      : std::to_string(street) + "th";
}

// A missing key or a value that is not an integer gives the fallback. Callers reading a seat pass
// -1, because 0 is a real seat and would hide the gap.
long long Int(const Json& j, const char* key, long long otherwise = 0) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : otherwise;
}

std::string Str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Bool(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// A card of a frame in the notation players write, or "??" where the frame keeps it hidden.
std::string CardOf(const Json& frame, const char* key) {
    const auto it = frame.find(key);
    if (it == frame.end()) return "??";
    const auto card = ZidoDizi::Model::Card::FromJson(*it);
    return card ? ZidoDizi::Model::CardNotation(*card) : "??";
}

// The result carries no zone, which is why Header adds "UTC" itself: 0 gives "1970/01/01
// 00:00:00".
std::string UtcTime(long long unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &parts);
    return text;
}

// A move not in the list is written as it came, followed by its amount, so it still leaves a line
// in the text.
std::string ActionWords(const Json& frame) {
    const std::string move = Str(frame, "move");
    const std::string amount = std::to_string(Int(frame, "amount"));
    std::string words;
    if (move == "fold")
        words = "folds";
    else if (move == "check")
        words = "checks";
    else if (move == "call")
        words = "calls " + amount;
    else if (move == "bet")
        words = "bets " + amount;
    else if (move == "rise")
        words = "raises " + amount;
    else if (move == "allIn")
        words = "is all-in with " + amount;
    else
        words = move + " " + amount;
    if (Bool(frame, "timedOut")) words += " (timed out)";
    return words;
}

class Writer {
  public:
    explicit Writer(const Json& hand) : _hand(hand) {
        for (const auto& s : Member("seats")) {
            const int seat = static_cast<int>(Int(s, "seat", -1));
            // Any other number would index outside the arrays. An entry skipped here gets no name
            // and no summary line.
            if (seat < 0 || seat >= SEATS) continue;
            _names[static_cast<std::size_t>(seat)] = Str(s, "name");
            _sat[static_cast<std::size_t>(seat)] = true;
        }
    }

    // Moves the finished text out of the Writer, so it can be called only once per object.
    std::string Write() {
        Header();
        for (const auto& step : Member("steps")) Frame(step.value("frame", Json::object()));
        // Cards that no other frame followed are still in the buffer and belong above the summary.
        FlushDealt();
        Summary();
        return std::move(_out);
    }

  private:
    const Json& Member(const char* key) const {
        // Being static, the empty array can be returned by reference, and a loop over a missing
        // member simply does nothing.
        static const Json NONE = Json::array();
        const auto it = _hand.find(key);
        return it != _hand.end() && it->is_array() ? *it : NONE;
    }

    const std::string& Name(int seat) const {
        static const std::string NOBODY = "?";
        return seat >= 0 && seat < SEATS ? _names[static_cast<std::size_t>(seat)] : NOBODY;
    }

    void Line(const std::string& line) { _out += line + '\n'; }

    void Header() {
        const bool eights = Bool(_hand, "eights");
        Line("Short Stud Hand #" + std::to_string(Int(_hand, "id")) + ": 5 Card Stud (" +
             (eights ? "eights" : "nines") + " to aces, " + Str(_hand, "rules") + " rules) (" +
             Str(_hand, "stake") + ") - " + UtcTime(Int(_hand, "time")) + " UTC");
        Line("Table '" + Str(_hand, "table") + "'");
        for (const auto& s : Member("seats"))
            Line("Seat " + std::to_string(Int(s, "seat") + 1) + ": " + Str(s, "name") + " (" +
                 std::to_string(Int(s, "balance")) + " in chips)");
    }

    void Frame(const Json& frame) {
        const std::string type = Str(frame, "type");
        if (type == "cardDealt") return Dealt(frame);
        // Any frame but a dealt card, even one of an unknown type, ends the run of cards, so they
        // are written above the action that follows.
        FlushDealt();
        const int seat = static_cast<int>(Int(frame, "seat", -1));
        if (type == "actionTaken") {
            if (Str(frame, "move") == "fold" && seat >= 0 && seat < SEATS)
                _foldedOn[static_cast<std::size_t>(seat)] = _street;
            Line(Name(seat) + ": " + ActionWords(frame));
        } else if (type == "tableMessage") {
            Line("Dealer: " + Str(frame, "text"));
        } else if (type == "cardsShown") {
            // Several seats may show cards, but the heading is written for the first one only.
            if (!_showdown) Line("*** SHOW DOWN ***");
            _showdown = true;
            Line(Name(seat) + ": shows [" + CardOf(frame, "card") + "]");
        } else if (type == "pot") {
            // The new figure replaces the old one: frames with 10 and then 30 leave 30, which the
            // summary prints if the seat lost.
            if (seat >= 0 && seat < SEATS)
                _committed[static_cast<std::size_t>(seat)] = Int(frame, "committed");
        } else if (type == "settled") {
            // Kept as a copy, because the frame Write passes in is a temporary that ends with the
            // call.
            _settled = frame;
        }
    }

    void Dealt(const Json& frame) {
        const int street = StreetOf(static_cast<int>(Int(frame, "round")));
        if (street != _street) {
            // Must come before the new heading, or cards still waiting from the last street would
            // be listed under the wrong one.
            FlushDealt();
            _street = street;
            Line("*** " + StreetName(street) + " STREET ***");
        }
        const int seat = static_cast<int>(Int(frame, "seat", -1));
        auto& cards = _dealt[seat];
        // An empty list means this is the seat's first card since the last flush. The separate
        // order list is needed because the map sorts by seat and would lose the order of the deal.
        if (cards.empty()) _dealtOrder.push_back(seat);
        cards.push_back(CardOf(frame, "card"));
    }

    // A street's cards are written seat by seat once they are all out, before its actions.
    void FlushDealt() {
        for (const int seat : _dealtOrder) {
            std::string line = "Dealt to " + Name(seat) + " [";
            const auto& cards = _dealt[seat];
            for (std::size_t i = 0; i < cards.size(); ++i) line += (i ? " " : "") + cards[i];
            Line(line + "]");
        }
        _dealt.clear();
        _dealtOrder.clear();
    }

    void Summary() {
        Line("*** SUMMARY ***");
        if (Bool(_hand, "cancelled")) {
            Line("Hand cancelled: every bet was given back");
            return;
        }
        const Json results = _settled.value("results", Json::array());
        Line("Total pot " + std::to_string(Int(_settled, "pot", Int(_hand, "pot"))));
        for (int seat = 0; seat < SEATS; ++seat) {
            if (!_sat[static_cast<std::size_t>(seat)]) continue;
            std::string line = "Seat " + std::to_string(seat + 1) + ": " + Name(seat) + " ";
            // Points into the local `results`, which outlives the loop. If a seat is listed twice,
            // the last entry counts.
            const Json* result = nullptr;
            for (const auto& r : results)
                if (Int(r, "seat", -1) == seat) result = &r;
            if (result && Bool(*result, "isWin")) {
                line += "won " + std::to_string(Int(*result, "chips"));
                // A hand type names what won only when hands were compared.
                const auto type = static_cast<ZidoDizi::Model::HandType>(Int(*result, "handType"));
                const std::string_view typeName = ZidoDizi::Model::HandTypeName(type);
                if (Bool(_settled, "showdown") && type != ZidoDizi::Model::HandType::None &&
                    !typeName.empty())
                    line += " with " + std::string(typeName);
            } else if (result) {
                line += "lost " + std::to_string(_committed[static_cast<std::size_t>(seat)]);
            } else if (const int street = _foldedOn[static_cast<std::size_t>(seat)]; street) {
                // Reached only when the settlement has no entry for the seat, so a result takes
                // precedence over a recorded fold.
                line += "folded on " + StreetName(street) + " street";
            } else {
                line += "sat out";
            }
            Line(line);
        }
    }

    // Only a reference: the hand must outlive the Writer, as it does in HandText, where the Writer
    // lives for one expression.
    const Json& _hand;
    std::string _out;
    std::array<std::string, SEATS> _names{};
    std::array<bool, SEATS> _sat{};
    // 0 means the seat has no fold recorded; it cannot be mistaken for a street, since StreetOf
    // starts at 2.
    std::array<int, SEATS> _foldedOn{};
    std::array<long long, SEATS> _committed{};
    // 0 matches no street, so the first card dealt opens a heading.
    int _street = 0;
    bool _showdown = false;
    Json _settled = Json::object();
    std::map<int, std::vector<std::string>> _dealt;
    std::vector<int> _dealtOrder;
};

}  // namespace

std::string HandText(const engine::Json& hand) {
    if (!hand.is_object()) return {};
    return Writer(hand).Write();
}

}  // namespace history

#pragma once
// What one client of a dealt table was shown, read frame by frame from what reached it, and
// checked as it goes: no frame may hold a card the client may not see at that moment (the deck, a
// card of a round not dealt yet, another seat's face-down card before that seat's hand is turned
// up at the showdown, a folded seat's ever), and no chip may appear or vanish. The frames are the
// table service's (docs/server-api.md, "The table service"); the checker knows where each kind
// may carry a card, and a card anywhere else, or a kind it does not know, is a fault.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.h"

namespace app::testing {

class ClientSight {
  public:
    static constexpr int SEATS = 5;
    static constexpr int LAST_ROUND = 4;  // the fifth card's

    struct Seat {
        bool occupied = false;
        std::string name;
        long long balance = 0;
        long long committed = 0;
        bool inGame = false;
        bool folded = false;
        bool shown = false;  // its face-down card was turned up at the showdown
        bool connected = true;
        std::vector<engine::Json> cards;  // as this client got them; null: face down, unseen
    };

    // The next frame the service sent this client, as text.
    void Read(const std::string& frame);

    // What was wrong, one line per fault, each naming its frame.
    const std::vector<std::string>& Faults() const { return _faults; }
    int You() const { return _you; }
    int Game() const { return _game; }
    const std::array<Seat, SEATS>& Seats() const { return _seats; }
    long long Pot() const { return _pot; }
    // The seat whose turn is open (told, not acted on yet), or -1.
    int Turn() const { return _turn; }
    // Chips at the table when this client came, and those that sat down since.
    long long SatDown() const { return _satDown; }
    // Seats at the table when this client came, and those that sat down since.
    int SeatsSatDown() const { return _seatsSatDown; }
    // Chips seats took with them when they stood up.
    long long TakenAway() const { return _takenAway; }
    long long OnTable() const;
    // Frames read, games paid, showdowns seen, cards seen (face up or the own face-down one).
    int Frames() const { return _frames; }
    int Settled() const { return _settled; }
    int Showdowns() const { return _showdowns; }
    int CardsSeen() const { return _cardsSeen; }

  private:
    void Fault(const std::string& why);
    void Snapshot(engine::Json& j);
    void CardDealt(engine::Json& j);
    void CardsShown(engine::Json& j);
    void Settled(const engine::Json& j);
    void GameStarted(const engine::Json& j);
    // A card member where the frame's kind allows one: a card's own form, counted, and taken out
    // of the frame so that the scan for cards left over does not see it.
    bool TakeCard(engine::Json& holder, const char* member);
    // Any card, or member named for cards, still in what is left of the frame.
    void NoCardsLeft(const engine::Json& j, const std::string& where);
    std::optional<int> SeatOf(const engine::Json& j);
    int InHand() const;

    std::array<Seat, SEATS> _seats{};
    int _you = -1;
    int _game = 0;
    int _round = -1;
    int _dealable = -1;  // the latest round whose cards may be dealt now
    int _roundsOver = -1;
    int _turn = -1;
    bool _playing = false;
    long long _pot = 0;
    long long _satDown = 0;
    int _seatsSatDown = 0;
    long long _takenAway = 0;
    std::string _frame;  // the one being read, for the faults
    std::vector<std::string> _faults;
    int _frames = 0;
    int _settled = 0;
    int _showdowns = 0;
    int _cardsSeen = 0;
};

}  // namespace app::testing

#pragma once
// One kept hand shown again step by step: the frames the player's seat saw, in order, each
// applied to a small picture of the table (the seats' names, balances and cards, the pot, and a
// line saying what the last step did). Stepping back deals the hand again from the start up to
// the step before, so every position reads the same whichever way it was reached. Playing moves
// on as the game clock reaches each step's own moment.
#include <optional>
#include <string>
#include <vector>

#include "engine/json.h"
#include "table/dealt_frames.h"

namespace ZidoDizi::History {

struct ReplayCard {
    Model::Card card;  // a blank one: face down, not shown to this seat
    bool faceUp = false;
};

struct ReplaySeat {
    int seat = 0;
    std::string name;
    Rules::Chips balance = 0;
    std::vector<ReplayCard> cards;
    bool folded = false;
};

class HandReplay {
  public:
    // The replay of a hand's reply; none, with the reason, for one that cannot be shown.
    static std::optional<HandReplay> FromReply(const engine::Json& reply, std::string* error);

    int Steps() const { return static_cast<int>(_steps.size()); }
    // How many steps are shown: 0 is the table as dealt, Steps() the hand's end.
    int Position() const { return _position; }
    const std::vector<ReplaySeat>& Seats() const { return _seats; }
    Rules::Chips Pot() const { return _pot; }
    const std::string& Caption() const { return _caption; }

    void Next();
    void Previous();
    void Seek(int position);

    // Playing stops by itself at the end; from the end it starts again from the deal.
    void Play();
    void Pause() { _playing = false; }
    bool Playing() const { return _playing; }
    // Game time passing, in seconds.
    void Advance(double seconds);

  private:
    struct Step {
        long long atMs = 0;
        Dealt::Frame frame;
    };
    void Reset();
    void Apply(const Dealt::Frame& frame);
    ReplaySeat* SeatAt(int seat);
    std::string NameOf(int seat) const;

    std::vector<ReplaySeat> _dealt;
    std::vector<Step> _steps;
    std::vector<ReplaySeat> _seats;
    Rules::Chips _pot = 0;
    std::string _caption;
    int _position = 0;
    bool _playing = false;
    double _clockMs = 0;  // game time since the deal while playing
};

}  // namespace ZidoDizi::History

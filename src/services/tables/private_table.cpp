// A single player's own table: the person in seat 0 and four computer opponents, never matched
// with anybody else. Its pace is the single-player table's: the first game is dealt at once; after
// a game the seats look at the result, then a countdown runs when the person can go on against
// somebody, and otherwise the table is over and the person's seat stands up.
#include <algorithm>

#include "services/tables/online_table.h"

namespace services::tables {

using namespace ZidoDizi::Rules;

void OnlineTable::SeatOpponents(Micros t, const std::string& personsPicture) {
    // Every opponent looks different, and none like the person, while the pictures last.
    std::vector<std::string> all;
    for (const auto& filler : _config.fillers)
        if (!filler.avatarUrl.empty() &&
            std::find(all.begin(), all.end(), filler.avatarUrl) == all.end())
            all.push_back(filler.avatarUrl);
    std::vector<std::string> pool = all;
    std::erase(pool, personsPicture);
    for (int seat = 1; seat < MAX_SEATS; ++seat) {
        std::string picture;
        auto& from = pool.empty() ? all : pool;
        if (!from.empty()) {
            const auto at = static_cast<std::size_t>(_chance.Below(static_cast<int>(from.size())));
            picture = from[at];
            if (!pool.empty()) pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
        }
        _avatars[_nextId] = picture;
        Apply({t, Join{seat, _nextId++, std::string(PRIVATE_OPPONENT_PREFIX) + std::to_string(seat),
                       _kind.stake->chips}});
        _sitters[seat] = Sitter{};
        _sitters[seat]->filler = true;
    }
}

// The person can be dealt the next game, and somebody can play against it. A person short of
// the minimum bet would only watch the computer opponents play on: its table is over.
bool OnlineTable::PersonGoesOn() const {
    int able = 0;
    bool person = false;
    for (int s = 0; s < MAX_SEATS; ++s) {
        const Seat& seat = _rules.seats[s];
        if (!seat.occupied || seat.left || seat.balance < _rules.config.minBet) continue;
        ++able;
        person = person || (_sitters[s] && !_sitters[s]->filler);
    }
    return person && able > 1;
}

void OnlineTable::PrivatePace(Micros t, Micros now) {
    switch (_phase) {
        case Phase::Waiting:
            // The first game starts without a countdown.
            if (Able() >= 2) DealNext(t, now);
            break;
        case Phase::Starting:
            if (_phaseUntil > t) break;
            // A computer opponent short of the minimum bet sits the game out; without the person
            // and another that can play, the countdown ends in nothing and the table is over.
            if (PersonGoesOn())
                DealNext(t, now);
            else
                EndPrivateTable(t);
            break;
        case Phase::Playing:
            if (!_rules.Running() && _pending.empty()) {
                _phase = Phase::AfterGame;
                _phaseUntil = t + _config.afterGame;
            }
            break;
        case Phase::AfterGame:
            if (_phaseUntil > t) break;
            if (PersonGoesOn())
                SetPhase(Phase::Starting, t, _config.countdown);
            else
                EndPrivateTable(t);
            break;
        default:
            break;
    }
}

void OnlineTable::EndPrivateTable(Micros t) {
    _phase = Phase::Over;
    for (int s = 0; s < MAX_SEATS; ++s) {
        if (!_sitters[s] || _sitters[s]->filler) continue;
        if (_sitters[s]->client != 0)
            _out.send(_sitters[s]->client, GameOverFrame(_rules.seats[s].balance));
        StandUp(s, t);
    }
}

}  // namespace services::tables

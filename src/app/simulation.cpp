/*
 * Runs a single-player table frame by frame in its own world and turns each settled game into a
 * record that prints as text or JSON. The constructor applies the rule settings and loads the
 * first room; NextGame then steps the world until a record is waiting and hands out the oldest.
 * Records are filled by a handler on the dealer's GameCompleted event, so winners, pot and cards
 * are read at the moment of settlement. The queue _pending joins the two sides.
 */
#include "app/simulation.h"

#include <sstream>

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/scenes.h"
#include "cards/card_notation.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "table/card_view.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"

namespace app {

using ZidoDizi::GameDealer;
using ZidoDizi::Player;
using ZidoDizi::PlayerStatus;

// Two winners of a pot of 90 in game 3 read "game 3: A, B won with", the hand type, then "pot 90,
// share 45", followed by balances and cards.
std::string GameRecord::ToLine() const {
    std::ostringstream out;
    out << "game " << number << ": ";
    for (std::size_t i = 0; i < winners.size(); ++i) out << (i ? ", " : "") << winners[i];
    out << " won with " << ZidoDizi::Model::HandTypeName(winType) << ", pot " << pot << ", share "
        << share << " |";
    for (const auto& [name, balance] : balances) out << " " << name << " " << balance;
    out << " | " << (showdown ? "showdown" : "no showdown") << ":";
    for (const auto& [name, cards] : shown) {
        out << " " << name << " [";
        for (std::size_t i = 0; i < cards.size(); ++i) out << (i ? " " : "") << cards[i];
        out << "]";
    }
    return out.str();
}

engine::Json GameRecord::ToJson() const {
    engine::Json b = engine::Json::object();
    // Keyed by player name, so each seat needs a name of its own to keep its entry.
    for (const auto& [name, balance] : balances) b[name] = balance;
    engine::Json c = engine::Json::object();
    for (const auto& [name, cards] : shown) c[name] = cards;
    return engine::Json{{"game", number},
                        {"winners", winners},
                        {"winType", std::string(ZidoDizi::Model::HandTypeName(winType))},
                        {"pot", pot},
                        {"share", share},
                        {"balances", b},
                        {"showdown", showdown},
                        {"cards", c}};
}

namespace {

// What everybody at the table sees of the seats when a game is settled. The views are read, not
// the seats' card lists; the human's own face-down card is face up on this device only for its
// owner, so for everybody else it shows exactly when the other hands were turned up.
void RecordTable(const GameDealer& dealer, GameRecord& r) {
    // Settled in a pass of its own, because the second pass needs the answer for the local
    // player's first card, whatever seat comes first.
    r.showdown = false;
    for (auto* p : dealer.Players()) {
        auto* adapter = p ? p->GetPlayerAdapter() : nullptr;
        if (!adapter || p->LocalPlayer()) continue;
        const auto views = adapter->Cards();
        if (!views.empty() && views[0]->Active() && views[0]->FaceUp()) r.showdown = true;
    }
    for (auto* p : dealer.Players()) {
        if (!p) continue;
        std::vector<std::string> cards;
        if (auto* adapter = p->GetPlayerAdapter()) {
            const auto views = adapter->Cards();
            for (std::size_t i = 0; i < views.size(); ++i) {
                const auto* v = views[i];
                // Skipped views leave no gap in the list, but i still counts views, so index 0
                // stays the face-down card.
                if (!v->Active() || !v->CardModel()) continue;
                const bool up = i == 0 && p->LocalPlayer() ? r.showdown : v->FaceUp();
                cards.push_back(up ? ZidoDizi::Model::CardNotation(*v->CardModel())
                                   : GameRecord::FACE_DOWN);
            }
        }
        r.shown.emplace_back(p->PlayerName(), std::move(cards));
    }
}

}  // namespace

Simulation::Simulation(const SimulationOptions& options)
    : _options(options), _world(std::make_unique<engine::World>(options.seed)) {
    engine::World::Scope scope(*_world);
    // With autoplay the table scene gives the local seat an AI controller instead of buttons, so
    // no input is awaited.
    RegisterScenes(*_world, SceneOptions{.autoplay = true});
    ZidoDizi::Settings::SetIncludeEight(options.includeEight);
    ZidoDizi::Settings::SetRuleSet(options.rules);
    _world->LoadScene(ZidoDizi::MAIN_MENU_SCENE);
    // This frame is not counted in _frames.
    _world->Step(options.step);
    const auto levels = ZidoDizi::ResourceManager::RoomInfos();
    ZidoDizi::GameManager::LoadTheGame(levels.empty() ? std::string() : levels.front().Id());
}

Simulation::~Simulation() = default;

// A missing dealer, driver or local player means "not over", so NextGame keeps stepping while the
// table is still loading.
bool Simulation::TableOver() const {
    auto* dealer = GameDealer::Instance();
    auto* driver = ZidoDizi::LevelManager::Instance();
    if (!dealer || !driver) return false;
    Player* human = driver->MyPlayer();
    if (!human) return false;
    int left = 0;
    for (auto* p : dealer->Players()) left += p && p->Status() != PlayerStatus::GameOver ? 1 : 0;
    return human->Status() == PlayerStatus::GameOver || left <= 1;
}

bool Simulation::NextGame(GameRecord& record) {
    engine::World::Scope scope(*_world);
    // A settled game with no next one starting within this time means the table is over.
    const double idleLimit = 15;
    // Counts game time, not wall time: at 1/30 s a step, the limit takes about 450 frames.
    double idle = 0;
    while (_pending.empty()) {
        _world->Step(_options.step);
        ++_frames;
        auto* dealer = GameDealer::Instance();
        // Subscribes once, on the first frame with a dealer; a second handler would record every
        // game twice.
        if (dealer && !_subscribed) {
            _subscribed = true;
            dealer->GameCompleted.Subscribe([this] {
                auto* d = GameDealer::Instance();
                GameRecord r;
                r.number = ++_games;
                if (const auto& w = d->WinnerList()) {
                    for (auto* p : w->winners) r.winners.push_back(p->PlayerName());
                    r.winType = w->winType;
                    // Whole-number division drops the remainder: a pot of 100 among three winners
                    // gives 33. No winners gives 0 instead of dividing by zero.
                    r.share = w->winners.empty() ? 0
                                                 : static_cast<int>(d->TotalBet()) /
                                                       static_cast<int>(w->winners.size());
                }
                r.pot = static_cast<int>(d->TotalBet());
                for (auto* p : d->Players())
                    if (p) r.balances.emplace_back(p->PlayerName(), p->PlayerBalance());
                RecordTable(*d, r);
                _pending.push_back(std::move(r));
                if (_options.onSettled) _options.onSettled(*d);
            });
        }
        // Play resets the clock, so only an unbroken pause counts. A long pause alone does not end
        // the run; TableOver must agree.
        if (dealer && dealer->Playing()) {
            idle = 0;
        } else if ((idle += _options.step) > idleLimit && TableOver()) {
            return false;
        }
    }
    record = std::move(_pending.front());
    _pending.erase(_pending.begin());
    return true;
}

}  // namespace app

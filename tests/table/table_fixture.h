#pragma once
// A table scene for tests: the managers, a dealer whose deck can be stacked, five seat places,
// and seats whose actions follow a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/resource_manager.h"
#include "cards/card_notation.h"
#include "cards/deck.h"
#include "engine/image.h"
#include "engine/world.h"
#include "platform/network_view.h"
#include "session/game_manager.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"

namespace tabletest {

using namespace ZidoDizi;

// A deck that deals `top` first: its cards up to the first one it repeats, then the rest of the
// short deck in order (and without eights the last card once more). Whatever a test stacks past
// the cards a game deals only has to fill the deck.
inline ZidoDizi::Cards WholeDeck(const ZidoDizi::Cards& top, bool includeEight) {
    std::vector<Model::Card> deck;
    auto has = [&](const Model::Card& c) {
        return std::find(deck.begin(), deck.end(), c) != deck.end();
    };
    for (const auto& c : top) {
        if (has(c)) break;
        deck.push_back(c);
    }
    for (const auto& c : OrderedDeck(includeEight))
        if (!has(c)) deck.push_back(c);
    if (!includeEight) deck.push_back(deck.back());
    return ZidoDizi::Cards(std::move(deck));
}

class StackedDealer : public GameDealer {
  public:
    // Dealt first; a stack with an eight in it is dealt at a table with eights.
    std::optional<ZidoDizi::Cards> stacked;

  protected:
    void LoadAndShuffleCards() override {
        if (!stacked) return GameDealer::LoadAndShuffleCards();
        const bool eights =
            IncludeEight() || std::any_of(stacked->begin(), stacked->end(), [](const auto& c) {
                return c.Rank() == Model::CardRank::Eight;
            });
        SetIncludeEight(eights);
        SetCurrentGameCardsOrder(WholeDeck(*stacked, eights));
    }
};

// Plays the next scripted action a moment after its turn starts; with nothing left, it waits
// for the turn to run out.
class ScriptedController : public PlayerController {
  public:
    // Actions still to play, next one in front. One is used up per turn played, so the queue may
    // span several games.
    std::deque<std::function<void(Player&)>> script;
    // Optional; AddSeat points it at the fixture's list, so the lines of all seats end up there in
    // playing order.
    std::vector<std::string>* log = nullptr;

    void SetActive(bool active) override {
        // Read before the base class changes the state. Activating an already active controller
        // thus starts no second routine, which would use up two actions in one turn.
        const bool starting = active && !Active();
        PlayerController::SetActive(active);
        if (starting && !script.empty()) StartRoutine(Act());
    }

  private:
    engine::Routine Act() {
        co_await engine::WaitSeconds{0.3f};
        Player* seat = GetPlayer();
        // Checked again after the wait, because the turn may have ended in the meantime. The
        // action then stays in the queue for the next turn.
        if (!seat || !seat->Turning() || script.empty()) co_return;
        // Taken off the queue before it runs, so the script has already moved on if the action
        // leads to a new turn for this seat.
        auto action = std::move(script.front());
        script.pop_front();
        action(*seat);
        if (log) {
            auto* d = GameDealer::Instance();
            const auto& a = seat->LastTurnAction();
            // Reads like "A 2:500 pot 560 bet 500": name, action type as a number, its value, then
            // the pot and current bet after the action. The action has to leave a LastTurnAction,
            // as a is read without a check.
            log->push_back(seat->PlayerName() + " " + std::to_string(static_cast<int>(a->type)) +
                           ":" + std::to_string(a->value) + " pot " +
                           std::to_string(static_cast<int>(d->TotalBet())) + " bet " +
                           std::to_string(d->CurrentBet()));
        }
    }
};

inline std::function<void(Player&)> Bet(int v) {
    return [v](Player& p) { p.Bet(v); };
}
inline std::function<void(Player&)> Rise(int v) {
    return [v](Player& p) { p.Rise(v); };
}
inline std::function<void(Player&)> Call() {
    return [](Player& p) { p.Call(); };
}
inline std::function<void(Player&)> Fold() {
    return [](Player& p) { p.Fold(); };
}
inline std::function<void(Player&)> AllIn() {
    return [](Player& p) { p.AllIn(); };
}

inline ZidoDizi::Cards Deck(const std::string& notation) {
    auto cards = Model::ParseCardsNotation(notation);
    // Throws because gtest's ASSERT macros work only in functions returning void; a mistyped deck
    // still fails the test at once.
    if (!cards) throw std::invalid_argument("bad deck " + notation);
    return ZidoDizi::Cards(*cards);
}

// A whole short deck for three seats A, B and C: A shows the ace and opens round 1, B's kings
// open round 2, C's three nines round 3 and B's queens round 4; at the showdown C has four nines,
// B a full house and A two pairs. Dealt to two seats, B's ace opens round 1 and A's king round 2;
// B's kings beat A's nines.
inline constexpr const char* STANDARD_DECK =
    "Ac Kc 9c Ah Kh 9h Jc Kd 9d Jh Qc 9s Td Qh Tc Th Ts Jd Js Qd Qs Ks Ad As As";

struct TableFixture : ::testing::Test {
    static constexpr double DT = 1.0 / 30.0;
    engine::World world{42};
    // Declared after the world, so it is entered once the world exists and left before the world
    // is destroyed. It spans the whole test, which is why the tests open no scopes of their own.
    engine::World::Scope scope{world};
    StackedDealer* dealer = nullptr;
    // In seat order: the seat with index i is shown by adapters[i].
    std::vector<PlayerAdapter*> adapters;
    std::vector<Player*> seats;
    std::vector<std::string> actions;
    std::vector<std::string> messages;
    int completed = 0;

    void SetUp() override {
        world.RegisterScene(MAIN_MENU_SCENE, [](engine::World& w) {
            w.CreateObject("GameManager")->AddComponent<GameManager>();
            w.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
        });
        world.RegisterScene(TABLE_SCENE, [this](engine::World& w) {
            engine::GameObject* d = w.CreateObject("GameDealer");
            d->SetTag(GameDealer::TAG);
            // Has to be this class: SetUp later casts the dealer to StackedDealer without a check.
            d->AddComponent<StackedDealer>();
            std::vector<PlayerAdapter*> list;
            for (int i = 0; i < 5; ++i) {
                engine::GameObject* v = w.CreateObject("Seat " + std::to_string(i));
                auto* adapter = v->AddComponent<PlayerAdapter>();
                std::vector<Card*> cards;
                for (int c = 0; c < 5; ++c) {
                    engine::GameObject* card = w.CreateObject("Card", v);
                    card->AddComponent<engine::Image>();
                    cards.push_back(card->AddComponent<Card>());
                }
                adapter->Wire(cards, nullptr, nullptr, v->AddComponent<engine::AudioSource>(), "",
                              nullptr);
                list.push_back(adapter);
            }
            w.CreateObject("Adapters")->AddComponent<PlayerAdapterManager>()->Wire(list);
        });
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(DT);
        GameManager::LoadTheGame("practice");  // 5000 chips, minimum bet 100
        world.Step(DT);
        dealer = static_cast<StackedDealer*>(GameDealer::Instance());
        adapters = PlayerAdapterManager::Instance()->PlayerAdapters();
        dealer->GameCompleted.Subscribe([this] { ++completed; });
        dealer->MessageShown.Subscribe([this](const std::string& m) { messages.push_back(m); });
    }

    // Adds the seat at the next free place, at most five, since there are five adapters. Clearing
    // seats starts again at index 0 and reuses the adapters.
    Player* AddSeat(const std::string& name, int balance = 5000) {
        const int index = static_cast<int>(seats.size());
        engine::GameObject* o = world.CreateObject(name);
        o->AddComponent<platform::NetworkView>();
        auto* seat = o->AddComponent<Player>();
        auto* controller = o->AddComponent<ScriptedController>();
        controller->log = &actions;
        // Linked both ways: the seat switches its controller on and off, and the controller needs
        // the seat to act on.
        seat->SetController(controller);
        controller->SetPlayer(seat);
        seat->SetPlayerName(name);
        seat->SetIndex(index);
        seat->SetPlayerBalance(balance);
        seat->SetStatus(PlayerStatus::Available);
        seat->SetPlayerAdapter(adapters[index]);
        adapters[index]->SetActive(true);
        seats.push_back(seat);
        return seat;
    }
    ScriptedController& Script(Player* seat) {
        return *seat->GetGameObject().GetComponent<ScriptedController>();
    }
    void Start() {
        for (auto* s : seats) s->ResetForNextGame();
        dealer->StartGame(seats);
    }
    bool PlayToTheEnd(double maxSeconds = 300) {
        // Measured from the count at entry, so the call also works for a second or third game in
        // one test.
        const int before = completed;
        return world.RunUntil([&] { return completed > before; }, maxSeconds, DT);
    }
    // Balances only; bets in the pot are not included until they have been paid out.
    int Chips() const {
        int sum = 0;
        for (auto* s : seats) sum += s->PlayerBalance();
        return sum;
    }
};

}  // namespace tabletest

/*
 * Runs local games in a loop: seats are created once, a game is dealt, and the dealer's completion
 * event leads to a pause, a check of who can still play, and a countdown. The inherited players
 * list is shared by all these steps, with the human at index 0 and each seat paired with the
 * adapter of the same index.
 */
#include "session/single_player/device_level_manager.h"

#include <algorithm>

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"
#include "table/rule_set_choice.h"
#include "ui/code_extensions.h"

namespace ZidoDizi::SinglePlayer {

void DeviceLevelManager::Start() {
    StartRoutine(StartUp());
}

engine::Routine DeviceLevelManager::StartUp() {
    // The code below dereferences both singletons without a null check, so nothing may run before
    // they exist.
    co_await engine::WaitUntil{
        [] { return PlayerAdapterManager::Instance() && GameDealer::Instance(); }};
    GameDealer* dealer = GameDealer::Instance();
    // Subscribed before the first deal, so that game's completion is heard too.
    Listen(dealer->GameCompleted, [this] { GameDealerOnGameCompleted(); });
    dealer->SetIncludeEight(Settings::IncludeEight());
    dealer->SetRuleSet(ChosenRuleSet());
    SetUpPlayers();
    StartTheGame();
}

int DeviceLevelManager::StakeChips() const {
    const auto room = RoomInfo();
    // Without room info the stake is 0, and the seats then start with a zero balance.
    return room ? room->Chips() : 0;
}

void DeviceLevelManager::SetUpPlayers() {
    // Pictures are looks only: they draw from the cosmetic stream, not the table's.
    auto& random = GetWorld().CosmeticRandom();
    const auto all = ResourceManager::AvatarUrls();
    // The pool shrinks as pictures are handed out, while the full list stays for when it runs dry:
    // with 3 distinct pictures, the human's among them, and 5 seats, seats 0 to 2 differ and seats
    // 3 and 4 may repeat one.
    auto pool = all;
    const auto adapters = PlayerAdapterManager::Instance()->PlayerAdapters();
    players.assign(adapters.size(), nullptr);
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        engine::GameObject* o = GetWorld().Instantiate("Player");
        Player* seat = o->GetComponent<Player>();
        seat->SetPlayerName(i == 0
                                ? SinglePlayer::LevelManager::HUMAN_NAME
                                : SinglePlayer::LevelManager::AI_NAME_PREFIX + std::to_string(i));
        std::string avatar;
        if (pool.empty()) {
            if (!all.empty()) avatar = CodeExtensions::GetRandom(all, random);
        } else {
            avatar =
                i == 0 ? ResourceManager::AvatarUrl() : CodeExtensions::GetRandom(pool, random);
            if (auto it = std::find(pool.begin(), pool.end(), avatar); it != pool.end())
                pool.erase(it);
        }
        seat->SetAvatarUrl(avatar);
        if (i == 0)
            PlayerExtensions::SetAsLocalPlayer(*seat);
        else
            PlayerExtensions::SetAsAIPlayer(*seat);
        seat->SetIndex(static_cast<int>(i));
        seat->SetPlayerBalance(StakeChips());
        seat->SetPlayerAdapter(adapters[i]);
        players[i] = seat;
        if (adapters[i]) adapters[i]->SetActive(true);
    }
}

void DeviceLevelManager::StartTheGame() {
    std::vector<Player*> seats;
    for (const auto& p : players) {
        if (p) p->ResetForNextGame();
        // Empty seats are passed on as null, so a position in this list equals the index in
        // players.
        seats.push_back(p.Get());
    }
    const auto available = std::count_if(seats.begin(), seats.end(), [](Player* p) {
        return p && p->Status() == PlayerStatus::Available;
    });
    // With one available seat or none, nothing is dealt and the game count stays as it was.
    if (available <= 1) return;
    GameDealer::Instance()->StartGame(seats);
    SetGameCount(GameCount() + 1);
    OnGameStarted();
}

void DeviceLevelManager::GameDealerOnGameCompleted() {
    StartRoutine(GameDealerOnGameCompletedCor());
}

engine::Routine DeviceLevelManager::GameDealerOnGameCompletedCor() {
    co_await engine::WaitSeconds{NEXT_GAME_WAIT};
    int available = 0;
    for (const auto& p : players) {
        if (!p) continue;
        // Statuses change only after the wait. Balances of 0, 40, 0, 25 and 10 leave three seats
        // available, yet no countdown starts if the human holds one of the zeros.
        p->SetStatus(p->PlayerBalance() <= 0 ? PlayerStatus::GameOver : PlayerStatus::Available);
        available += p->Status() == PlayerStatus::Available ? 1 : 0;
    }
    Player* human = MyPlayer();
    if (human && human->Status() != PlayerStatus::GameOver && available > 1)
        StartGameStarterCounter(COUNTDOWN);
}

}  // namespace ZidoDizi::SinglePlayer

/*
 * Puts either a computer opponent or the local player's controls in charge of a seat, linking seat
 * and controller both ways. Activating the computer's controller starts a timed wait, after which
 * it decides a move and hands it to Player::Move, which asks the table's rules. PokerAI passes its
 * calls straight to the seat on its own object.
 */
#include "table/player_controller.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "table/rules/computer_table.h"
#include "table/seen_table.h"

namespace ZidoDizi {

GameDealer* PlayerController::Dealer() const {
    return GameDealer::Instance();
}

void AIPlayerController::SetActive(bool active) {
    // A repeated activation stops here, so it cannot start a second thinking routine in the same
    // turn.
    if (active == _active) return;
    _active = active;
    if (active) StartRoutine(StartPlay());
}

engine::Routine AIPlayerController::StartPlay() {
    const float turn = GameDealer::TurnTime();
    // With a turn of 20 seconds the wait falls between 4 and 8, leaving over half the turn.
    co_await engine::WaitSeconds{GetWorld().GameRandom().Range(turn / 5.0f, turn / 2.5f)};
    // The turn may have ended without us (the game was settled while we thought): a move now
    // would change a finished game.
    Player* seat = GetPlayer();
    GameDealer* dealer = Dealer();
    if (!_active || !seat || !seat->Turning() || !dealer) co_return;
    MakeAIMove(dealer->Round());
}

void AIPlayerController::MakeAIMove(int round) {
    Player* seat = GetPlayer();
    GameDealer* dealer = Dealer();
    if (!seat || !dealer) return;
    const bool here = dealer->RunsRules();
    // Where the rules run here, this stays an empty state and the view reads the rules' own table
    // instead.
    const Rules::TableState seen = here ? Rules::TableState{} : SeenTable(*dealer, *seat, round);
    const Rules::SeatView view(here ? *dealer->RulesTable() : seen, seat->Index());
    Rules::RandomChance chance(GetWorld().GameRandom());
    seat->Move(Rules::ComputerCommand(view, Rules::DecideComputerMove(view, chance)));
}

namespace PlayerExtensions {

void SetAsAIPlayer(Player& player) {
    auto* controller = player.GetGameObject().AddComponent<AIPlayerController>();
    player.SetController(controller);
    controller->SetPlayer(&player);
}

void SetAsLocalPlayer(Player& player) {
    player.SetLocalPlayer(true);
    // The table's own controls: the controller that sits on no seat.
    for (auto* c : player.GetWorld().FindObjectsOfType<PlayerController>(true)) {
        // Computer controllers are added to their seat's own object, so this check passes over
        // them.
        if (c->GetComponent<Player>()) continue;
        player.SetController(c);
        c->SetPlayer(&player);
        return;
    }
}

}  // namespace PlayerExtensions

void PokerAI::OnEnable() {
    if (auto* o = GetWorld().FindWithTag(GameDealer::TAG)) _dealer = o->GetComponent<GameDealer>();
    _player = GetComponent<Player>();
}

void PokerAI::Bet(int val) {
    if (_player) _player->Bet(val);
}
void PokerAI::Call() {
    if (_player) _player->Call();
}
void PokerAI::Fold() {
    if (_player) _player->Fold();
}

}  // namespace ZidoDizi

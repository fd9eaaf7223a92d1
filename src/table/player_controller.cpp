#include "table/player_controller.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "table/rules/computer_table.h"

namespace ZidoDizi {

GameDealer* PlayerController::Dealer() const {
    return GameDealer::Instance();
}

void AIPlayerController::SetActive(bool active) {
    if (active == _active) return;
    _active = active;
    if (active) StartRoutine(StartPlay());
}

engine::Routine AIPlayerController::StartPlay() {
    const float turn = GameDealer::TurnTime();
    co_await engine::WaitSeconds{GetWorld().GameRandom().Range(turn / 5.0f, turn / 2.5f)};
    // The turn may have ended without us (the game was settled while we thought): a move now
    // would change a finished game.
    Player* seat = GetPlayer();
    GameDealer* dealer = Dealer();
    if (!_active || !seat || !seat->Turning() || !dealer) co_return;
    if (dealer->RunsRules())
        AskTheRules(*dealer, *seat);
    else
        MakeAIMove(dealer->Round());
}

void AIPlayerController::AskTheRules(GameDealer& dealer, const Player& seat) {
    // The rules number their seats as the table does.
    const Rules::SeatView view(*dealer.RulesTable(), seat.Index());
    Rules::RandomChance chance(GetWorld().GameRandom());
    dealer.Act(seat.Index(), Rules::ComputerCommand(view, Rules::DecideComputerMove(view, chance)));
}

int AIPlayerController::VisibleValue(const Player& seat, int round) {
    const int available = static_cast<int>(seat.Cards().size()) - 1;
    const int count = std::min({round, 3, available});
    engine::Debug("Round:" + std::to_string(round) +
                  " Cards:" + std::to_string(seat.Cards().size()) + " Player Name:" + seat.Name());
    // A seat with no face-up card yet shows nothing worth anything.
    const auto hand = CodeExtensions::ToHand(seat, 1, count);
    return hand ? hand->CurrentHandVal() : 0;
}

void AIPlayerController::MakeAIMove(int round) {
    Player* seat = GetPlayer();
    GameDealer* dealer = Dealer();
    if (!seat || !dealer) return;
    const int own = VisibleValue(*seat, round);
    int margin = MARGIN_START;
    for (Player* other : dealer->Players()) {
        if (!other || other == seat || other->Status() != PlayerStatus::Playing ||
            other->RoundStatus() == PlayerRoundStatus::Folded)
            continue;
        const int f = VisibleValue(*other, round);
        if (f - own >= 100) {
            engine::Debug("**** Folded -------- Other Player Odds :" + std::to_string(f) +
                          "   ------   Visible Odds : " + std::to_string(own));
            seat->Fold();
            return;
        }
        if (f < own && own - f < margin) margin = own - f;
    }
    if (margin == MARGIN_START) {
        if (round == 1 && GetWorld().GameRandom().Range(0, 20) != 0) {
            seat->Call();
            return;
        }
        engine::Debug("Fold 2000 Round " + std::to_string(round));
        seat->Fold();
        return;
    }
    if (margin >= 100) {
        const int factor = margin < 300 ? 1 : margin < 500 ? 2 : margin < 700 ? 3 : 5;
        seat->Bet(factor * dealer->CurrentBet());
        return;
    }
    seat->Call();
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

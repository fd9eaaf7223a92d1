/*
 * Keeps one seat place's display in step with the Player bound to it. Awake finds the
 * PlayerAdapter on the same object, and its connection event and OnEnable both feed SetPlayer,
 * which drops what belonged to the former seat and draws the new one. From then on Update polls
 * the seat each frame. ShowStatus and ShowRoundStatus remember the last value drawn and return
 * early when it is unchanged, so SetPlayer clears those memories to force a redraw for a new seat.
 */
#include "table_ui/player_ui.h"

#include "account/resource_manager.h"
#include "engine/errors.h"
#include "engine/log.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"

namespace ZidoDizi {

void PlayerUI::Wire(const Parts& p) {
    _dealerText = p.dealerText;
    _playerNameText = p.playerNameText;
    _playerBalanceText = p.playerBalanceText;
    _playerBetText = p.playerBetText;
    _playerPhotoImg = p.playerPhotoImg;
    _turnIndicator = p.turnIndicator;
    _playerStatusText = p.playerStatusText;
    _playerRoundStatusText = p.playerRoundStatusText;
    _sampleIcons = p.sampleIcons;
    _chatMessageGroup = p.chatMessageGroup;
}

void PlayerUI::Awake() {
    // A display shows the one seat place on its object; with two it could only guess which.
    const auto adapters = GetGameObject().GetComponents<PlayerAdapter>();
    if (adapters.size() > 1) throw engine::InvalidOperation("A seat display binds one seat place");
    PlayerAdapter* adapter = adapters.empty() ? nullptr : adapters.front();
    _adapter = adapter;
    // The handler asks the adapter for its player when the event fires, so it binds whichever seat
    // the adapter holds at that moment.
    if (adapter) Listen(adapter->PlayerConnected, [this] { SetPlayer(_adapter->GetPlayer()); });
    if (_turnIndicator) _turnIndicator->GetGameObject().SetActive(false);
    ShowBubble(false);
}

// Catches up with the adapter's current seat. If that seat is already shown, SetPlayer returns at
// once, and the photo and chat connection are left as they are.
void PlayerUI::OnEnable() {
    if (_adapter) SetPlayer(_adapter->GetPlayer());
}

void PlayerUI::SetPlayer(Player* player) {
    if (Player* shown = _player.Get()) {
        if (shown == player) return;
        // A place shows one seat until that seat is gone.
        engine::Log("Seat display asked to show a second seat; it now shows the new one");
    }
    _player = player;
    // The old seat's chat connection, download and photo flag go before anything of the new seat
    // is set. Otherwise the former player's picture or messages could still land on this place.
    _gotMessage.Disconnect();
    _imgTask.reset();
    _photoShown = false;
    if (!player) {
        ShowStatus(PlayerStatus::Disconnected);
        return;
    }
    if (_playerNameText) _playerNameText->SetText(player->PlayerName());
    if (_playerBalanceText) _playerBalanceText->SetText(std::to_string(player->PlayerBalance()));
    if (_playerBetText) _playerBetText->SetText(std::to_string(player->PlayerTotalBet()));
    if (_playerPhotoImg) _playerPhotoImg->SetSprite(PlaceholderPhoto(*player));
    StartPhotoDownload();
    _gotMessage = player->GotMessage.Connect([this](Player*, const std::string& message) {
        // Stopping the running routine keeps an older message's closing hide from cutting the new
        // bubble short.
        StopRoutine(_messageRoutine);
        _messageRoutine = StartRoutine(GotMessageEnumerator(message));
    });
    // With the memories empty, the next line draws the status even if the former seat had the same
    // one. The round status follows on the next Update.
    _playerStatus.reset();
    _roundStatus.reset();
    ShowStatus(player->Status());
}

// The local player gets the selected avatar if its index is within the list and no other display
// shows it. Everyone else, and a local player whose avatar is taken, gets a sample icon.
engine::SpriteRef PlayerUI::PlaceholderPhoto(const Player& seat) const {
    if (seat.LocalPlayer()) {
        const auto avatars = ResourceManager::Avatars();
        const int i = ResourceManager::SelectedAvatar();
        if (i >= 0 && i < static_cast<int>(avatars.size()) && !ShownElsewhere(avatars[i]))
            return avatars[i];
    }
    return UnusedSampleIcon();
}

// Takes the first sample icon that no other display shows: with A, B and C wired and A on another
// seat, the answer is B. When all are taken it picks one at random, so a repeat is accepted then.
// An empty list gives null.
engine::SpriteRef PlayerUI::UnusedSampleIcon() const {
    if (_sampleIcons.empty()) return nullptr;
    for (const auto& icon : _sampleIcons)
        if (!ShownElsewhere(icon)) return icon;
    return _sampleIcons[GetWorld().CosmeticRandom().Range(0,
                                                          static_cast<int>(_sampleIcons.size()))];
}

// Compares against the sprites the other displays show right now, so the answer depends on the
// order in which seats receive their pictures.
bool PlayerUI::ShownElsewhere(const engine::SpriteRef& picture) const {
    for (auto* other : GetWorld().FindObjectsOfType<PlayerUI>())
        if (other != this && other->Photo() && other->Photo()->GetSprite() == picture) return true;
    return false;
}

// Runs again every frame from Update, because the avatar address may still be empty when the seat
// is bound. Once a task exists the call does nothing, which limits it to one download per bound
// seat.
void PlayerUI::StartPhotoDownload() {
    Player* seat = _player.Get();
    if (!_imgTask && seat && !seat->AvatarUrl().empty())
        _imgTask = ImageTask::Create(seat->AvatarUrl());
}

void PlayerUI::ShowMoney(bool shown) {
    if (_playerBalanceText) _playerBalanceText->GetGameObject().SetActive(shown);
    if (_playerBetText) _playerBetText->GetGameObject().SetActive(shown);
}

// Draws a change of status and does nothing when the status is the one last drawn. It is also
// called with no seat bound, so the seat pointer must be checked before use.
void PlayerUI::ShowStatus(PlayerStatus status) {
    if (_playerStatus == status) return;
    _playerStatus = status;
    Player* seat = _player.Get();
    GameDealer* dealer = GameDealer::Instance();
    if (auto* t = _playerStatusText.Get()) {
        t->GetGameObject().SetActive(status != PlayerStatus::Playing);
        t->SetText(status == PlayerStatus::Available && dealer && dealer->Playing()
                       ? "Waiting"
                       : std::string(PlayerStatusName(status)));
    }
    // Balance and bet show for a seat that is playing and has not folded. ShowRoundStatus tests
    // the same two conditions, so the result agrees whichever of the two statuses changes first.
    ShowMoney(status == PlayerStatus::Playing && seat &&
              seat->RoundStatus() != PlayerRoundStatus::Folded);
    if (_playerRoundStatusText)
        _playerRoundStatusText->GetGameObject().SetActive(status == PlayerStatus::Playing);
    // A negative alpha means "leave the fading as it is", which is what a status outside the four
    // named here gets.
    float alpha = -1;
    if (status == PlayerStatus::Available || status == PlayerStatus::Playing) alpha = 1;
    if (status == PlayerStatus::GameOver) alpha = 0.4f;
    if (status == PlayerStatus::Disconnected) {
        alpha = 0.7f;
        // Update returns before its timer code when no seat is bound, so the timer has to be put
        // away here.
        if (_turnIndicator) _turnIndicator->GetGameObject().SetActive(false);
    }
    if (alpha >= 0) {
        auto* group = GetComponent<engine::CanvasGroup>();
        if (!group) group = GetGameObject().AddComponent<engine::CanvasGroup>();
        group->SetAlpha(alpha);
    }
}

void PlayerUI::ShowRoundStatus(PlayerRoundStatus status) {
    if (_roundStatus == status) return;
    _roundStatus = status;
    if (_playerRoundStatusText)
        _playerRoundStatusText->SetText(status == PlayerRoundStatus::Folded ? "Fold" : "");
    Player* seat = _player.Get();
    ShowMoney(status != PlayerRoundStatus::Folded && seat &&
              seat->Status() == PlayerStatus::Playing);
}

void PlayerUI::Update() {
    Player* seat = _player.Get();
    if (!seat) {
        ShowStatus(PlayerStatus::Disconnected);
        return;
    }
    StartPhotoDownload();
    // Two seats never wear one face (a player's default and a filler's can be the same built-in
    // picture): a picture another seat already shows leaves this one its placeholder.
    if (_imgTask && _imgTask->Sprite() && _playerPhotoImg && !_photoShown) {
        // The flag is set whether or not the picture is put up, so the choice is made once per
        // bound seat. A picture refused here is not tried again if the other seat later gives it
        // up.
        _photoShown = true;
        if (!ShownElsewhere(_imgTask->Sprite())) _playerPhotoImg->SetSprite(_imgTask->Sprite());
    }
    // Activating the timer at the start of a turn runs its OnEnable, which sets its progress back
    // to zero. The seat's elapsed time is then handed over as the target.
    if (auto* timer = _turnIndicator.Get()) {
        timer->GetGameObject().SetActive(seat->Turning());
        if (seat->Turning()) timer->SetTargetProgressTime(seat->TurnTimeElapsed());
    }
    ShowStatus(seat->Status());
    ShowRoundStatus(seat->RoundStatus());
    if (_playerNameText) _playerNameText->SetText(seat->PlayerName());
    if (_dealerText) _dealerText->SetActive(seat->IsDealer());
    // A seat held for a player whose connection dropped says so where its balance stands.
    if (_playerBalanceText)
        _playerBalanceText->SetText(!seat->ConnectionText().empty() ? seat->ConnectionText()
                                    : seat->IsAllIn()               ? "All In"
                                                      : std::to_string(seat->PlayerBalance()));
    if (_playerBetText) {
        // Once the game is settled the bets are in the winners' hands: a loser's stays no longer
        // on the felt, and a winner's place names its hand when it had to show one.
        const auto& result = seat->PlayerGameResult();
        // A winner whose hand type is None gets an empty text, the same as a loser.
        if (result)
            _playerBetText->SetText(!result->isWin || result->handType == Model::HandType::None
                                        ? std::string()
                                        : std::string(Model::HandTypeName(result->handType)));
        else
            _playerBetText->SetText(BetWords(*seat));
    }
}

// A seat with no chips in that checked reads "Check", one with 300 in and another last action
// reads "300", and one with neither gives an empty string.
std::string PlayerUI::BetWords(const Player& seat) {
    std::string words = seat.PlayerTotalBet() != 0 ? std::to_string(seat.PlayerTotalBet()) : "";
    // A check puts nothing in: the word says the seat has had its turn.
    const auto& action = seat.LastTurnAction();
    if (action && action->type == TurnActionType::Check)
        words += std::string(words.empty() ? "" : " ") + CHECK_WORD;
    return words;
}

void PlayerUI::ShowBubble(bool shown) {
    if (_chatMessageGroup) _chatMessageGroup->SetActive(shown);
}

// The message is taken by value because the routine outlives the call that started it. The text is
// set while the bubble is hidden, and the bubble appears a frame later.
engine::Routine PlayerUI::GotMessageEnumerator(std::string message) {
    ShowBubble(false);
    if (auto* group = _chatMessageGroup.Get())
        if (auto* text = group->GetComponentInChildren<engine::Text>(true)) text->SetText(message);
    co_await engine::NextFrame{};
    ShowBubble(true);
    // The first bubble is shown, hidden and shown again before its full display time starts. The
    // flag is cleared at the end, so if a newer message interrupts this sequence, that message
    // goes through it too.
    if (_isFirstTimeChat) {
        co_await engine::NextFrame{};
        ShowBubble(false);
        co_await engine::WaitSeconds{0.05f};
        ShowBubble(true);
        _isFirstTimeChat = false;
    }
    co_await engine::WaitSeconds{CHAT_BUBBLE_SECONDS};
    ShowBubble(false);
}

}  // namespace ZidoDizi

/*
 * Shows one seat on the screen: its card views, its audio source and the chips flying to and from
 * the pot. The seat attaches itself through SetPlayer and then drives the rest, while Update
 * notices when the player is gone and switches the adapter off after a delay. Chip movements run
 * as routines that make or collect tagged chip objects and destroy them when done.
 */
#include "table/player_adapter.h"

#include "engine/tween.h"
#include "engine/world.h"
#include "table/player.h"

namespace ZidoDizi {

// Views that no longer exist are left out, so later ones move down a position.
std::vector<Card*> PlayerAdapter::Cards() const {
    std::vector<Card*> out;
    for (const auto& c : _cards)
        if (c) out.push_back(c.Get());
    return out;
}

void PlayerAdapter::Wire(std::vector<Card*> cards, engine::RectTransform* chipPoint,
                         engine::RectTransform* chipTarget, engine::AudioSource* audio,
                         std::string chipTemplate, engine::AudioClipRef chipSound) {
    _cards.assign(cards.begin(), cards.end());
    _chipPoint = chipPoint;
    _chipTarget = chipTarget;
    _audio = audio;
    _chip = std::move(chipTemplate);
    _chipSound = std::move(chipSound);
}

void PlayerAdapter::SetPlayer(Player* player) {
    _player = player;
    // With null, the state is left for Update, which sees the missing player and starts the
    // countdown. A new player cancels a countdown in progress.
    if (!player) return;
    _disconnected = false;
    PlayerConnected();
}

void PlayerAdapter::HideCards() {
    for (auto* c : Cards()) c->SetActive(false);
}

// The first frame without a player hides the cards, stops the audio and sets the timer; later
// frames only count it down.
void PlayerAdapter::Update() {
    if (!_player && !_disconnected) {
        _disconnected = true;
        HideCards();
        _timeLeftToHideAfterDisconnect = ELAPSED_TIME_FOR_HIDE_AFTER_DISCONNECT;
        if (auto* audio = _audio.Get(); audio && audio->IsPlaying()) audio->Stop();
        PlayerDisconnected();
        return;
    }
    if (!_disconnected) return;
    _timeLeftToHideAfterDisconnect -= GetWorld().DeltaTime();
    if (_timeLeftToHideAfterDisconnect <= 0) {
        // Reset so that an adapter switched on again without a player starts a fresh countdown.
        _disconnected = false;
        SetActive(false);
    }
}

void PlayerAdapter::MoveChips(int noOfChips) {
    StartRoutine(MoveChipsCor(noOfChips));
}

void PlayerAdapter::MoveChipsToWinner() {
    StartRoutine(MoveChipsToWinnerCor());
}

engine::GameObject* PlayerAdapter::MakeChip() {
    // Without a usable template there is no chip, and the callers skip the animation.
    if (_chip.empty() || !GetWorld().HasTemplate(_chip)) return nullptr;
    engine::GameObject* chip = GetWorld().Instantiate(_chip, &GetGameObject());
    // The tag is how MoveChipsToWinnerCor finds the chips later.
    chip->SetTag(CHIP_TAG);
    return chip;
}

void PlayerAdapter::PlaceChipInCenter() {
    // Each landing chip calls this, but one centre chip is enough while it exists.
    if (_targetChip || !_chipTarget) return;
    engine::GameObject* chip = MakeChip();
    if (!chip) return;
    if (auto* rt = chip->GetComponent<engine::RectTransform>())
        rt->SetPosition(_chipTarget->Position());
    _targetChip = chip;
}

engine::Routine PlayerAdapter::MoveChipsCor(int noOfChips) {
    if (_chipSound && _audio) _audio->PlayOneShot(_chipSound);
    // Held as Refs because a winner's sweep may destroy these chips during the waits below.
    std::vector<engine::Ref<engine::GameObject>> made;
    for (int i = 0; i < noOfChips; ++i) {
        engine::GameObject* chip = MakeChip();
        if (chip) {
            made.emplace_back(chip);
            auto* rt = chip->GetComponent<engine::RectTransform>();
            if (rt && _chipPoint && _chipTarget) {
                rt->SetPosition(_chipPoint->Position());
                engine::DoMove(*rt, _chipTarget->Position(), 0.5f, engine::Ease::InBack)
                    .OnComplete([this] { PlaceChipInCenter(); });
            }
        }
        // Spaces the chips out: three start at 0, 0.2 and 0.4 seconds, and all are removed at
        // about 4.1.
        co_await engine::WaitSeconds{0.2f};
    }
    co_await engine::WaitSeconds{3.5f};
    for (auto& chip : made)
        if (chip) GetWorld().Destroy(chip.Get());
}

engine::Routine PlayerAdapter::MoveChipsToWinnerCor() {
    std::vector<engine::Ref<engine::GameObject>> moving;
    // Searches the world, not just this adapter, so chips thrown by other seats go to the winner
    // too.
    for (auto* chip : GetWorld().FindGameObjectsWithTag(CHIP_TAG)) {
        if (chip->Name() == POT_CHIP_NAME) continue;
        moving.emplace_back(chip);
        chip->SetParent(&GetGameObject());
        auto* rt = chip->GetComponent<engine::RectTransform>();
        if (rt && _chipPoint)
            engine::DoMove(*rt, _chipPoint->Position(), 0.8f, engine::Ease::Linear)
                .OnComplete([this] { PlaceChipInCenter(); });
    }
    // Longer than the 0.8 second flight, so chips arrive before they are removed.
    co_await engine::WaitSeconds{2};
    for (auto& chip : moving)
        if (chip) GetWorld().Destroy(chip.Get());
}

std::vector<PlayerAdapter*> PlayerAdapterManager::PlayerAdapters() const {
    std::vector<PlayerAdapter*> out;
    // Unlike Cards(), keeps a missing entry as null so that positions do not shift; callers must
    // check.
    for (const auto& a : _playerAdapters) out.push_back(a.Get());
    return out;
}

}  // namespace ZidoDizi

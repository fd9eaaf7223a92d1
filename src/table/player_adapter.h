/*
 * Ties a seat to its scene objects and keeps a scene-wide list of such ties. Wire supplies the
 * cards, chip points, audio and chip template, while SetPlayer names the seat they stand for. The
 * references are held as engine::Ref and handed out as raw pointers, so callers look them up again
 * when needed instead of keeping them. Chip moves are declared as plain calls beside routines of
 * matching names.
 */
#pragma once
// A seat's place at the table: its card places, its chips flying to the pot and back, its sounds.
// It notices when its seat goes away and hides itself a little later.
#include <string>
#include <vector>

#include "engine/audio_source.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/rect_transform.h"
#include "engine/routine.h"
#include "table/card_view.h"
#include "ui/singleton.h"

namespace ZidoDizi {

// The forward declaration is enough because this header stores a reference to a Player and passes
// pointers; code that calls into the seat must include its header.
class Player;

class PlayerAdapter : public engine::Component {
  public:
    static constexpr float ELAPSED_TIME_FOR_HIDE_AFTER_DISCONNECT = 5.0f;
    static constexpr const char* CHIP_TAG = "Chip";
    static constexpr const char* POT_CHIP_NAME = "PChip";

    engine::Event<> PlayerConnected;
    engine::Event<> PlayerDisconnected;

    // Returns a new vector by value, so changing the result leaves _cards as it was.
    std::vector<Card*> Cards() const;
    engine::AudioSource* Audio() const { return _audio.Get(); }
    engine::RectTransform* ChipTarget() const { return _chipTarget.Get(); }
    bool Disconnected() const { return _disconnected; }
    Player* GetPlayer() const { return _player.Get(); }
    void SetPlayer(Player* player);
    // Reads the game object's own flag instead of a copy, so it cannot drift from what SetActive
    // last set.
    bool Active() const { return GetGameObject().ActiveSelf(); }
    void SetActive(bool active) { GetGameObject().SetActive(active); }

    void MoveChips(int noOfChips);
    void MoveChipsToWinner();
    void PlaceChipInCenter();
    void HideCards();

    // Scene data.
    void Wire(std::vector<Card*> cards, engine::RectTransform* chipPoint,
              engine::RectTransform* chipTarget, engine::AudioSource* audio,
              std::string chipTemplate, engine::AudioClipRef chipSound);

  protected:
    void Update() override;

  private:
    // The count is taken by value, so it stays valid in the routine's frame after the caller has
    // returned.
    engine::Routine MoveChipsCor(int noOfChips);
    engine::Routine MoveChipsToWinnerCor();
    engine::GameObject* MakeChip();

    std::vector<engine::Ref<Card>> _cards;
    engine::Ref<engine::RectTransform> _chipTarget;
    engine::Ref<engine::AudioSource> _audio;
    std::string _chip;
    engine::AudioClipRef _chipSound;
    engine::Ref<engine::RectTransform> _chipPoint;
    engine::Ref<Player> _player;
    engine::Ref<engine::GameObject> _targetChip;
    float _timeLeftToHideAfterDisconnect = 0;
    bool _disconnected = false;
};

class PlayerAdapterManager : public SingletonInScene<PlayerAdapterManager> {
  public:
    std::vector<PlayerAdapter*> PlayerAdapters() const;
    void Wire(std::vector<PlayerAdapter*> adapters) {
        // Replaces the earlier list instead of adding to it, keeping the given order.
        _playerAdapters.assign(adapters.begin(), adapters.end());
    }

  private:
    std::vector<engine::Ref<PlayerAdapter>> _playerAdapters;
};

}  // namespace ZidoDizi

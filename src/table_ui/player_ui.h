#pragma once
// What a seat's place shows: name, picture, balance, bet or winning hand, status, the dealer
// marker, the turn timer and chat bubbles. It reads its seat every frame.
#include <memory>
#include <optional>
#include <vector>

#include "account/image_task.h"
#include "engine/canvas_group.h"
#include "engine/event.h"
#include "engine/image.h"
#include "engine/text.h"
#include "table/player.h"
#include "table_ui/turn_indicator.h"

namespace ZidoDizi {

class PlayerAdapter;

class PlayerUI : public engine::Component {
  public:
    static constexpr float CHAT_BUBBLE_SECONDS = 10;
    static constexpr const char* CHECK_WORD = "Check";

    // Null when no seat is shown.
    Player* GetPlayer() const { return _player.Get(); }
    void SetPlayer(Player* player);
    // Lets other displays see which picture is taken when they choose a placeholder.
    engine::Image* Photo() const { return _playerPhotoImg.Get(); }

    // The pointers have no defaults, so whoever fills this must set each one, to null if the part
    // is absent.
    struct Parts {
        engine::GameObject* dealerText;
        engine::Text* playerNameText;
        engine::Text* playerBalanceText;
        engine::Text* playerBetText;
        engine::Image* playerPhotoImg;
        TurnIndicator* turnIndicator;
        engine::Text* playerStatusText;
        engine::Text* playerRoundStatusText;
        std::vector<engine::SpriteRef> sampleIcons;
        engine::GameObject* chatMessageGroup;
    };
    // Scene data.
    void Wire(const Parts& parts);

  protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

  private:
    void ShowStatus(PlayerStatus status);
    void ShowRoundStatus(PlayerRoundStatus status);
    void ShowMoney(bool shown);
    void StartPhotoDownload();
    engine::SpriteRef PlaceholderPhoto(const Player& seat) const;
    engine::SpriteRef UnusedSampleIcon() const;
    bool ShownElsewhere(const engine::SpriteRef& picture) const;
    engine::Routine GotMessageEnumerator(std::string message);
    void ShowBubble(bool shown);
    // The seat's chips in the game, and its check when that was its last move ("300 Check").
    static std::string BetWords(const Player& seat);

    engine::Ref<engine::GameObject> _dealerText;
    engine::Ref<engine::Text> _playerNameText;
    engine::Ref<engine::Text> _playerBalanceText;
    engine::Ref<engine::Text> _playerBetText;
    engine::Ref<engine::Image> _playerPhotoImg;
    engine::Ref<TurnIndicator> _turnIndicator;
    engine::Ref<engine::Text> _playerStatusText;
    engine::Ref<engine::Text> _playerRoundStatusText;
    std::vector<engine::SpriteRef> _sampleIcons;
    engine::Ref<engine::GameObject> _chatMessageGroup;
    engine::Ref<Player> _player;
    bool _disconnected = false;
    engine::Ref<PlayerAdapter> _adapter;
    std::optional<PlayerStatus> _playerStatus;
    std::optional<PlayerRoundStatus> _roundStatus;
    std::shared_ptr<ImageTask> _imgTask;
    bool _photoShown = false;  // the seat's own picture has been put up (or given up for another)
    engine::RoutineHandle _messageRoutine;
    bool _isFirstTimeChat = true;
    engine::ScopedConnection _gotMessage;
};

}  // namespace ZidoDizi

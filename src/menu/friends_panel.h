#pragma once
// The player's friends and the friend requests waiting on either side: requests to answer come
// first with Accept and Decline, then the friends with their presence, then the requests the
// player sent. A field takes a player's display name or id to send a new request. The list loads
// again when the friend request watch sees a change (a request accepted on the other side).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/image_task.h"
#include "account/user.h"
#include "engine/button.h"
#include "engine/component.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/text.h"
#include "ui/show_hidable.h"
#include "ui/tile_rows.h"

namespace Menu {

class FriendTileUI : public engine::Component {
  public:
    enum class Kind { Incoming, Friend, Outgoing };

    // Raised by the Accept (true) and Decline (false) buttons of an incoming request.
    engine::Event<FriendTileUI*, bool> Answered;

    // The colours of offline, available and playing may be left out.
    void Wire(engine::Text* name, engine::Text* state, engine::Image* img, engine::Button* accept,
              engine::Button* decline,
              std::optional<std::array<engine::Color, 3>> presenceColors = std::nullopt);
    // A friend's button that opens the friend's statistics: shown on friends' rows only.
    void WireStats(engine::Button* stats) { _stats = stats; }
    void Set(ZidoDizi::User user, Kind kind);
    // A friend's row says whether the friend is available, playing or offline, as the messenger
    // knows it now.
    void ShowPresence();
    const ZidoDizi::User& GetUser() const { return _user; }
    Kind GetKind() const { return _kind; }
    engine::Button* AcceptButton() const { return _accept.Get(); }
    engine::Button* DeclineButton() const { return _decline.Get(); }
    engine::Button* StatsButton() const { return _stats.Get(); }

  private:
    engine::Routine ShowPicture(std::string url);

    engine::Ref<engine::Text> _nameTxt;
    engine::Ref<engine::Text> _stateTxt;
    engine::Ref<engine::Image> _img;
    engine::Ref<engine::Button> _accept;
    engine::Ref<engine::Button> _decline;
    engine::Ref<engine::Button> _stats;
    std::optional<std::array<engine::Color, 3>> _presenceColors;
    engine::Color _requestColor = engine::WHITE;  // the state line of a request's row
    ZidoDizi::User _user;
    Kind _kind = Kind::Friend;
    std::shared_ptr<ZidoDizi::ImageTask> _imageTask;
};

class FriendsPanel : public ZidoDizi::ShowHidable {
  public:
    static constexpr const char* ERROR_TEXT = "*Something went wrong";
    static constexpr const char* SIGNED_OUT_TEXT = "Sign in to add friends";
    static constexpr const char* EMPTY_TEXT = "No friends yet: add one by name or player id";
    static constexpr const char* ASK_FOR_NAME_TEXT = "Enter a player's name or id";

    void Wire(engine::GameObject* content, engine::GameObject* loadingEffect,
              std::string rowTemplate, engine::Text* statusTxt, engine::InputField* addField) {
        _content = content;
        _loadingEffect = loadingEffect;
        _rowTemplate = std::move(rowTemplate);
        _statusTxt = statusTxt;
        _addField = addField;
    }

    void OnClickAdd();
    std::vector<FriendTileUI*> Tiles() const { return _tiles.Live(); }
    // The status line's text and whether it reports a failure (shown red) or not (green).
    bool StatusIsError() const { return _statusIsError; }

    void OnActivated() override;
    void OnDeactivated() override;

  protected:
    // Presence that changes while the list is open shows at once.
    void Update() override;

  private:
    void Load();
    void ClearRows();
    void ShowRows();
    void SetStatus(const std::string& text, bool error);
    void OnAnswered(FriendTileUI* tile, bool accept);

    engine::Ref<engine::GameObject> _content;
    engine::Ref<engine::GameObject> _loadingEffect;
    std::string _rowTemplate;
    engine::Ref<engine::Text> _statusTxt;
    engine::Ref<engine::InputField> _addField;
    ZidoDizi::TileRows<FriendTileUI> _tiles;
    // The rows' Answered subscriptions, dropped with the rows: a list loads again often.
    std::vector<engine::ScopedConnection> _rowAnswers;
    bool _statusIsError = false;
    int _shownPresence = -1;  // the messenger's Changes() the rows show
    engine::ScopedConnection _watchChanged;

    // One load: the friends and the requests arrive apart and are shown together.
    struct Pending {
        int generation = 0;
        int waiting = 0;
        bool failed = false;
        std::vector<ZidoDizi::User> friends, incoming, outgoing;
    };
    Pending _pending;
    int _generation = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace Menu

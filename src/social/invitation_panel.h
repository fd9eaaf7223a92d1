#pragma once
// The friend list to invite from: available friends first, then the others, each by name; a
// friend already at this table is left out. A row's Invite sends that friend an invitation to
// the chosen seat. Built again at every show; presence changes show at the next one.
//
// Outside a table (the menu's list) there is no room to invite to: the rows show the friends and
// their presence with the Invite buttons off.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/image_task.h"
#include "account/user.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"
#include "ui/show_hidable.h"
#include "ui/tile_rows.h"

namespace ZidoDizi {

class InvitationTileUI : public engine::Component {
  public:
    engine::Event<InvitationTileUI*> InviteClicked;

    const ZidoDizi::User& User() const { return _user; }
    void SetUser(ZidoDizi::User user);
    // Whether there is a table to invite to; Invite works only for an available friend then.
    void SetCanInvite(bool can);
    void OnClickInvite();
    engine::Button* InviteButton() const { return _inviteBtn.Get(); }
    const engine::Text* StatusText() const { return _statusTxt.Get(); }

    // "Offline", "Available", "Playing".
    static std::string StatusName(UserStatus status);

    // Scene data; the colours of offline, available and playing may be left out.
    void Wire(engine::Text* name, engine::Text* status, engine::Image* img, engine::Button* invite,
              std::optional<std::array<engine::Color, 3>> colors);

  private:
    engine::Routine ShowPicture(std::string url);
    void UpdateButton();

    engine::Ref<engine::Text> _nameText;
    engine::Ref<engine::Text> _statusTxt;
    engine::Ref<engine::Image> _img;
    engine::Ref<engine::Button> _inviteBtn;
    std::optional<std::array<engine::Color, 3>> _offlineAvailablePlayingColors;
    ZidoDizi::User _user;
    bool _canInvite = true;
    std::shared_ptr<ImageTask> _imageTask;
};

class InvitationPanel : public ShowHidable {
  public:
    static constexpr const char* NO_FRIENDS_TEXT = "No friends yet: add them from the menu";
    static constexpr const char* NO_TABLE_TEXT = "Sit at an online table to invite a friend";

    int TargetSeatIndex() const { return _targetSeatIndex; }
    void SetTargetSeatIndex(int index) { _targetSeatIndex = index; }

    void Show(bool animate, std::function<void()> completed) override;
    std::vector<InvitationTileUI*> Tiles() const { return _tiles.Live(); }

    // The friends the list shows, in its order (available first, then by name; those at this
    // table left out).
    static std::vector<ZidoDizi::User> Listed();

    // Scene data; the note (may be absent) says why the list is empty or cannot invite.
    void Wire(std::string tileTemplate, engine::GameObject* content, engine::Text* note) {
        _tileTemplate = std::move(tileTemplate);
        _content = content;
        _note = note;
    }

  protected:
    // A friend's status that changes while the list is open shows at once.
    void Update() override;

  private:
    void Rebuild();
    void OnInviteClicked(InvitationTileUI* tile);
    static bool AtATable();

    std::string _tileTemplate;
    engine::Ref<engine::GameObject> _content;
    engine::Ref<engine::Text> _note;
    int _targetSeatIndex = 0;
    int _shownChanges = -1;  // the messenger's Changes() the list was built at
    TileRows<InvitationTileUI> _tiles;
};

}  // namespace ZidoDizi

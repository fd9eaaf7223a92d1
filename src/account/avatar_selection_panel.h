#pragma once
// The avatar choice: one tile per built-in avatar (the social-network picture first, when the
// player is signed in there); clicking a tile makes it the player's avatar and closes the panel.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/avatar_tile_ui.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class AvatarSelectionPanel : public ShowHidable {
  public:
    // Scene data: the tile template's name and the container the tiles go in.
    void Wire(std::string avatarTileUITemplate, engine::GameObject* content) {
        _avatarTileUITemplate = std::move(avatarTileUITemplate);
        _content = content;
    }
    std::vector<AvatarTileUI*> Tiles() const;

    // The social sign-in's hook: the address of the player's picture there while a session
    // exists (FacebookManager.IsLogIn and AvatarUrl), nothing otherwise; FacebookManager
    // installs it.
    using SocialAvatar = std::function<std::optional<std::string>()>;
    static void SetSocialAvatarSource(engine::World& world, SocialAvatar source);

    void OnActivated() override;

  private:
    AvatarTileUI* SelectedAvatar() const;
    void SetSelectedAvatar(AvatarTileUI* tile);
    void OnTileClicked(AvatarTileUI* tile);

    std::string _avatarTileUITemplate;
    engine::Ref<engine::GameObject> _content;
    std::vector<engine::Ref<AvatarTileUI>> _tiles;
};

}  // namespace ZidoDizi

/*
 * Rebuilds the avatar choice from scratch on every activation: the old tiles are hidden and
 * destroyed, the addresses are gathered, one tile is instantiated per address, and the tile
 * showing the player's current avatar is marked. A click moves the mark, stores the address in
 * ResourceManager and hides the panel. The tiles are held by Ref, so Tiles() leaves out those
 * already gone.
 */
#include "account/avatar_selection_panel.h"

#include "account/resource_manager.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {
// Kept per World and not in the panel, so the source can be installed before a panel exists.
struct Social {
    AvatarSelectionPanel::SocialAvatar source;
};
}  // namespace

void AvatarSelectionPanel::SetSocialAvatarSource(engine::World& world, SocialAvatar source) {
    world.Static<Social>().source = std::move(source);
}

std::vector<AvatarTileUI*> AvatarSelectionPanel::Tiles() const {
    std::vector<AvatarTileUI*> out;
    for (const auto& t : _tiles)
        if (auto* tile = t.Get()) out.push_back(tile);
    return out;
}

void AvatarSelectionPanel::OnActivated() {
    ShowHidable::OnActivated();
    auto& world = GetWorld();
    for (auto& t : _tiles)
        if (auto* tile = t.Get()) {
            // Out of sight at once; the object itself goes at the end of the frame.
            tile->GetGameObject().SetActive(false);
            world.Destroy(&tile->GetGameObject());
        }
    // Cleared before the rebuild: the old objects live until the end of the frame, so Tiles()
    // could still return them and one of them could take the selection.
    _tiles.clear();

    std::vector<std::string> urls;
    if (auto& social = world.Static<Social>().source)
        if (auto url = social()) urls.push_back(*url);
    for (auto& url : ResourceManager::AvatarUrls()) urls.push_back(url);

    if (!_avatarTileUITemplate.empty() && world.HasTemplate(_avatarTileUITemplate)) {
        for (const auto& url : urls) {
            engine::GameObject* o = world.Instantiate(_avatarTileUITemplate, _content.Get());
            auto* tile = o ? o->GetComponentInChildren<AvatarTileUI>(true) : nullptr;
            if (!tile) continue;
            tile->SetUrl(url);
            Listen(tile->Clicked, [this](AvatarTileUI* clicked) { OnTileClicked(clicked); });
            _tiles.emplace_back(tile);
        }
    }
    const std::string current = ResourceManager::AvatarUrl();
    AvatarTileUI* selected = nullptr;
    for (auto* tile : Tiles())
        if (tile->Url() == current) {
            selected = tile;
            break;
        }
    // With no match this passes null, which clears the mark on every tile.
    SetSelectedAvatar(selected);
}

AvatarTileUI* AvatarSelectionPanel::SelectedAvatar() const {
    for (auto* tile : Tiles())
        if (tile->Selected()) return tile;
    return nullptr;
}

void AvatarSelectionPanel::SetSelectedAvatar(AvatarTileUI* value) {
    for (auto* tile : Tiles())
        if (tile != value) tile->SetSelected(false);
    if (value) value->SetSelected(true);
}

void AvatarSelectionPanel::OnTileClicked(AvatarTileUI* tile) {
    SetSelectedAvatar(tile);
    ResourceManager::SetAvatarUrl(tile->Url());
    if (Showing()) Hide(true, nullptr);
}

}  // namespace ZidoDizi

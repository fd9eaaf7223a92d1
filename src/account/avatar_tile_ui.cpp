/*
 * Starts the picture routine either from SetUrl on an active tile or from OnEnable, when the
 * address was set while the tile was inactive.
 */
#include "account/avatar_tile_ui.h"

#include "engine/game_object.h"

namespace ZidoDizi {

void AvatarTileUI::SetUrl(const std::string& url) {
    _url = url;
    // Only this tile's wait ends here; the ImageTask loads on a host object of its own.
    StopAllRoutines();
    _imgTask = nullptr;
    if (GetGameObject().ActiveInHierarchy() && !_url.empty()) StartRoutine(ShowPicture(_url));
}

void AvatarTileUI::SetSelected(bool selected) {
    if (auto* effect = _selectedEffect.Get()) effect->SetActive(selected);
    _selected = selected;
}

void AvatarTileUI::OnEnable() {
    if (!_imgTask && !_url.empty()) StartRoutine(ShowPicture(_url));
}

engine::Routine AvatarTileUI::ShowPicture(std::string url) {
    return ZidoDizi::ShowPicture(_imgTask, _img, std::move(url));
}

}  // namespace ZidoDizi

/*
 * Fills the leaderboard with ranked rows and runs the fetch behind them. Opening the panel or
 * pressing retry leads to Load, which empties the rows, numbers the load and asks the backend. The
 * answer reaches OnResult, which drops it unless its number is still the newest, then builds the
 * rows. Each row sets its labels at once and gets its picture from a routine of its own.
 */
#include "menu/leaders_board_panel.h"

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/world.h"

namespace Menu {

using ZidoDizi::PokerBackendManager;
using ZidoDizi::ResourceManager;

std::string FitName(const std::string& name, std::size_t maxLetters) {
    std::size_t letters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // inside a letter
        // Tested only at a letter's first byte, so a cut never splits a code point. With
        // maxLetters 3, "Anna" stops at i = 3 and gives "Ann...", while "Ann" ends the loop and
        // comes back whole.
        if (letters == maxLetters) return name.substr(0, i) + "...";
        ++letters;
    }
    return name;
}

void LeaderBoardTileUI::SetMViewModel(ViewModel model) {
    _mViewModel = std::move(model);
    const auto& user = _mViewModel.User;
    if (auto* t = _nameTxt.Get()) {
        t->SetText(FitName(user.Name(), ROW_NAME_LETTERS));
        t->SetColor(_normalAndMineNameTxtColors[_mViewModel.IsMine ? 1 : 0]);
    }
    if (auto* t = _noTxt.Get()) t->SetText(std::to_string(_mViewModel.No));
    if (auto* t = _coinTxt.Get())
        t->SetText(user.Stats() ? std::to_string(user.Stats()->Coins) : std::string());
    if (auto* effect = _mineEffect.Get()) effect->SetActive(_mViewModel.IsMine);

    // The old routine and download end before the new ones begin, so an earlier player's picture
    // cannot land on this row.
    StopAllRoutines();
    if (_imageTask) _imageTask->Cancel();
    _imageTask = nullptr;
    const std::string url = ResourceManager::AvatarUrlOf(user.Id(), user.AvatarUrl());
    if (!url.empty() && GetGameObject().ActiveInHierarchy()) StartRoutine(ShowPicture(url));
}

engine::Routine LeaderBoardTileUI::ShowPicture(std::string url) {
    return ZidoDizi::ShowPicture(_imageTask, _img, std::move(url));
}

void LeadersBoardPanel::OnActivated() {
    ShowHidable::OnActivated();
    Load();
}

void LeadersBoardPanel::OnClickTryAgain() {
    if (auto* g = _errorGroup.Get()) g->SetActive(false);
    Load();
}

void LeadersBoardPanel::Load() {
    _tiles.Clear(GetWorld());
    // Counted before the sign-in check, so a load that ends signed out also makes earlier answers
    // stale.
    const int generation = ++_generation;

    auto* backend = PokerBackendManager::Instance();
    if (!backend || !backend->IsLogIn()) {
        // The menu sends signed-out players to the sign-in choice; should the session end while
        // the panel is open, say what to do instead of showing an empty list.
        if (auto* l = _loadingEffect.Get()) l->SetActive(false);
        if (auto* g = _errorGroup.Get()) g->SetActive(true);
        if (auto* t = _errorTxt.Get()) t->SetText(SIGNED_OUT_TEXT);
        return;
    }
    if (auto* l = _loadingEffect.Get()) l->SetActive(true);
    if (auto* g = _errorGroup.Get()) g->SetActive(false);
    std::weak_ptr<bool> alive = _alive;
    backend->GetLeadersBoard(
        STATISTIC, [this, alive, generation](std::vector<ZidoDizi::User> users,
                                             std::optional<ZidoDizi::BackendError> error) {
            // Must come before any use of this: the captured pointer does not keep the panel
            // alive.
            if (alive.expired()) return;
            OnResult(generation, std::move(users), error.has_value());
        });
}

void LeadersBoardPanel::OnResult(int generation, std::vector<ZidoDizi::User> users, bool failed) {
    if (!GetGameObject().ActiveInHierarchy() || generation != _generation) return;
    if (auto* l = _loadingEffect.Get()) l->SetActive(false);
    if (auto* g = _errorGroup.Get()) g->SetActive(failed);
    if (auto* t = _errorTxt.Get()) t->SetText(failed ? ERROR_TEXT : "");
    // An empty list is no failure: the error group stays hidden and no rows are added.
    if (failed || users.empty()) return;

    auto& world = GetWorld();
    const std::string own = PokerBackendManager::Instance()
                                ? PokerBackendManager::Instance()->PlayerId()
                                : std::string();
    int k = 0;
    for (auto& user : users) {
        ++k;
        auto* tile = _tiles.Add(world, _rowTemplate, _content.Get());
        if (!tile) break;
        // Worked out before the user is moved into the row. With no own id, no row is marked.
        const bool mine = !own.empty() && user.Id() == own;
        tile->SetMViewModel({k, mine, std::move(user)});
    }
}

}  // namespace Menu

#include "menu/ui_manager.h"

#include "account/poker_backend_manager.h"
#include "engine/input_field.h"
#include "engine/log.h"
#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "rewards/daily_reward_panel.h"
#include "rewards/royalty_achievement.h"
#include "rewards/royalty_bonus_panel.h"
#include "ui/back_key.h"

namespace Menu {

void UIManager::OnEnable() {
    _loggedIn = ZidoDizi::PokerBackendManager::LoggedIn().Connect([this] { OnLoggedIn(); });
    auto* backend = ZidoDizi::PokerBackendManager::Instance();
    // The event reports only later sign-ins, so a player who is already signed in is handled here.
    if (backend && backend->IsLogIn()) OnLoggedIn();
}

void UIManager::OnDisable() {
    _loggedIn.Disconnect();
}

void UIManager::OnLoggedIn() {
    // Both may open, each when the backend says so; the scene places the loyalty panel above
    // the daily reward. A sign-in is the loyalty bonus's start-up.
    engine::Ref<UIManager> self = this;
    ZidoDizi::DailyRewardPanel::Refresh([self] {
        if (self && ZidoDizi::DailyRewardPanel::HasPendingDailyReward())
            ShowPanel(self->_panels.dailyRewardPanel);
    });
    auto* royalty = ZidoDizi::RoyaltyAchievement::Instance();
    if (!royalty) return;
    royalty->Refresh(true, [self] {
        if (self && ZidoDizi::RoyaltyBonusPanel::RewardAvailable())
            ShowPanel(self->_panels.royaltyBonusPanel);
    });
}

void UIManager::Update() {
    if (!GetWorld().GetInput().GetKeyDown(engine::Key::Escape)) return;
    auto* popUp = SharedUIManager::PopUpPanel();
    if (popUp && popUp->Showing()) return;
    // A panel open over the menu closes first; only the menu itself asks about leaving.
    if (ZidoDizi::HandleBackKey(GetWorld()) || !popUp) return;
    popUp->ShowAsConfirm(
        "Exit?", "Are you sure want to exit the game?",
        [this](bool yes) {
            if (!yes) return;
            engine::Debug("Exit Game");
            GetWorld().App().Quit();
        },
        false);
}

void UIManager::LateUpdate() {
    auto& world = GetWorld();
    if (!world.GetInput().GetKeyDown(engine::Key::I) || engine::FocusedInputField(world)) return;
    ShowPanel(_panels.invitationPanel);
}

}  // namespace Menu

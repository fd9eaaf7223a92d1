/*
 * Connects the network's request for an identity to a panel of rows in the scene. Offer stores one
 * pending callback and builds the rows. A pick, a deactivation, destruction or a newer offer then
 * ends it through Answer, which empties the slot so that a callback runs at most once.
 */
#include "menu/social_identity_panel.h"

#include "engine/world.h"
#include "menu/shared_ui_manager.h"

namespace Menu {

void SocialIdentityPanel::InstallPicker(engine::World& world) {
    engine::World* w = &world;
    platform::StandInSocialSdk::SetPicker(
        world, [w](const std::vector<platform::StandInIdentity>& identities,
                   std::function<void(std::optional<std::string>)> chosen) {
            // Looked up at each request instead of captured, so the picker finds the panel of
            // whichever scene is loaded then.
            if (auto* panel = w->FindObjectOfType<SocialIdentityPanel>(true))
                panel->Offer(identities, std::move(chosen));
            else if (chosen)
                chosen(std::nullopt);
        });
}

void SocialIdentityPanel::OnDestroy() {
    ShowHidable::OnDestroy();
    Answer(std::nullopt);
}

void SocialIdentityPanel::Offer(const std::vector<platform::StandInIdentity>& identities,
                                std::function<void(std::optional<std::string>)> chosen) {
    Answer(std::nullopt);  // a list still open for an earlier sign-in is given up
    for (auto& row : _rows)
        if (auto* r = row.Get()) GetWorld().Destroy(&r->GetGameObject());
    _rows.clear();
    _chosen = std::move(chosen);
    for (const auto& identity : identities) {
        engine::GameObject* o = GetWorld().Instantiate(_rowTemplate, _content.Get());
        auto* row = o ? o->GetComponent<IdentityRow>() : nullptr;
        if (!row) continue;
        if (row->Name()) row->Name()->SetText(identity.name);
        engine::Ref<SocialIdentityPanel> self = this;
        const std::string id = identity.id;
        if (row->GetButton())
            row->GetButton()->OnClick.Subscribe([self, id] {
                if (auto* panel = self.Get()) panel->Pick(id);
            });
        _rows.emplace_back(row);
    }
    // The busy indicator would cover the list; it comes back once a person is picked.
    HideProgress();
    ShowPanel(this);
}

void SocialIdentityPanel::Pick(const std::string& id) {
    ShowProgress();
    // Answers before hiding: if closing deactivates the panel, OnDeactivated finds the slot empty
    // and cannot turn the pick into a cancel.
    Answer(id);
    HidePanel(this);
}

std::vector<IdentityRow*> SocialIdentityPanel::Rows() const {
    std::vector<IdentityRow*> rows;
    // Rows that are gone or already marked for destruction are left out.
    for (const auto& r : _rows)
        if (auto* row = r.Get(); row && !row->GetGameObject().IsDestroyPending())
            rows.push_back(row);
    return rows;
}

void SocialIdentityPanel::OnDeactivated() {
    ShowHidable::OnDeactivated();
    Answer(std::nullopt);
}

void SocialIdentityPanel::Answer(std::optional<std::string> id) {
    // The slot is emptied before the call, so a callback that closes the panel or starts a new
    // offer cannot be answered twice or wipe out the newer callback.
    auto chosen = std::move(_chosen);
    _chosen = nullptr;
    if (chosen) chosen(std::move(id));
}

}  // namespace Menu

#include "ui/back_key.h"

#include <vector>

#include "engine/world.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {
namespace {

// The panels shown, bottom first: a later sibling and a child are drawn above.
void Collect(engine::GameObject* o, std::vector<ShowHidable*>& shown) {
    if (!o->ActiveInHierarchy() || o->IsDestroyPending()) return;
    for (const auto& c : o->Components())
        if (auto* panel = dynamic_cast<ShowHidable*>(c.get()); panel && panel->Enabled())
            shown.push_back(panel);
    for (auto* child : o->Children()) Collect(child, shown);
}

}  // namespace

bool HandleBackKey(engine::World& world) {
    std::vector<ShowHidable*> shown;
    for (auto* root : world.RootsInDrawOrder()) Collect(root, shown);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        ShowHidable* panel = *it;
        // Already on its way out: the one below is what the player now looks at.
        if (panel->CurrentShowState() == ShowState::HideAnimation) continue;
        switch (panel->OnBackKey()) {
            case BackKey::PassesThrough:
                continue;
            case BackKey::Waits:
                return true;
            case BackKey::Closes:
                panel->Exit();
                return true;
        }
    }
    return false;
}

}  // namespace ZidoDizi

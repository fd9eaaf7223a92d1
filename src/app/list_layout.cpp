/*
 * Puts list rows in place by working out their positions anew on each LateUpdate. StackLayout
 * walks the children of one content object, while RowPager asks its rows callback for the list,
 * shows one page of it and switches the other rows off. AddPager builds the two buttons that turn
 * the page; the next LateUpdate carries the turn out.
 */
#include "app/list_layout.h"

#include "app/ui_build.h"
#include "engine/rect_transform.h"
#include "engine/world.h"

namespace app {

void StackLayout::LateUpdate() {
    auto* c = content.Get();
    if (!c) return;
    float i = 0;
    for (auto* child : c->Children()) {
        // Children about to be destroyed take no slot, so the others close up at once.
        if (child->IsDestroyPending()) continue;
        child->GetComponent<engine::RectTransform>()->Place(
            {0.5f, 0.5f}, {first.x + step.x * i, first.y + step.y * i}, size);
        ++i;
    }
}

void RowPager::LateUpdate() {
    if (!rows) return;
    const auto list = rows();
    const void* first = list.empty() ? nullptr : list.front();
    // A new first object or a new count marks a fresh list; the old pointer is just compared,
    // never dereferenced. Focus 19 at 8 per page opens page 2, counted from 0.
    if (first != _first || list.size() != _count) {
        _first = first;
        _count = list.size();
        const int f = focus ? focus() : -1;
        _page = f > 0 ? f / perPage : 0;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int slot = static_cast<int>(i) - _page * perPage;
        const bool shown = slot >= 0 && slot < perPage;
        if (list[i]->ActiveSelf() != shown) list[i]->SetActive(shown);
        if (shown)
            list[i]->GetComponent<engine::RectTransform>()->Place(
                {0.5f, 0.5f}, {0, top + step * static_cast<float>(slot)}, rowSize);
    }
    if (auto* c = controls.Get()) c->SetActive(Pages() > 1);
    if (auto* t = pageTxt.Get())
        t->SetText(std::to_string(_page + 1) + " / " + std::to_string(Pages()));
}

RowPager* AddPager(engine::World& w, engine::GameObject* box, ZidoDizi::ShowHidable* panel,
                   float y) {
    using namespace ui;
    engine::GameObject* controls = Element(w, box, "Pages", {0, y}, {300, 50});
    auto* pager = panel->GetGameObject().AddComponent<RowPager>();
    pager->controls = controls;
    pager->pageTxt = Label(Element(w, controls, "Page", {0, 0}, {120, 40}), "", 22, LIGHT);
    MakeButton(w, controls, "<", {-100, 0}, {56, 44})->OnClick.Subscribe([pager] {
        pager->Turn(-1);
    });
    MakeButton(w, controls, ">", {100, 0}, {56, 44})->OnClick.Subscribe([pager] {
        pager->Turn(1);
    });
    controls->SetActive(false);
    return pager;
}

}  // namespace app

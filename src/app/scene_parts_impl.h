/*
 * Holds the body of PopUpBox, which scene_parts.h includes at its end because a template must be
 * visible wherever a new panel type is used.
 */
#pragma once
#include "app/ui_build.h"
#include "engine/animator.h"

namespace app {

template <class T>
T* PopUpBox(engine::World& w, engine::GameObject* parent, const std::string& name,
            engine::Vec2 size, const std::string& title, engine::GameObject** box) {
    engine::GameObject* veil = parent ? ui::Cover(w, parent, name)
                                      : ui::Element(w, nullptr, name, {640, 360}, {1280, 720});
    ui::Paint(veil, ui::VEIL);
    engine::GameObject* b = ui::Element(w, veil, "Box", {0, 0}, size);
    ui::Paint(b, ui::BOX, engine::Image::Shape::Rounded);
    if (!title.empty()) {
        engine::GameObject* t =
            ui::Element(w, b, "Title", {0, -size.y / 2 + 38}, {size.x - 100, 44});
        ui::Label(t, title, 30, ui::GOLD, true);
    }
    T* panel = veil->AddComponent<T>();
    panel->SetAnimator(veil->AddComponent<engine::Animator>());
    // Hidden once the animator is set, so the caller can fill and wire the panel out of sight.
    veil->SetActive(false);
    if (box) *box = b;
    return panel;
}

}  // namespace app

#pragma once
// Pieces the two scenes share: the managers that live for the whole run (with the shared pop-up,
// busy indicator and store), and the look of a panel that pops up over a screen.
#include <string>

#include "engine/world.h"
#include "ui/show_hidable.h"

namespace app {

void BuildManagers(engine::World& w);

// A dimmed veil over the screen with a box in the middle, as a hidden panel of type T with the
// show and hide animations. `box` receives the box to fill.
template <class T>
T* PopUpBox(engine::World& w, engine::GameObject* parent, const std::string& name,
            engine::Vec2 size, const std::string& title, engine::GameObject** box);

// An "X" in the box's corner that exits the panel.
void CloseButton(engine::World& w, engine::GameObject* box, ZidoDizi::ShowHidable* panel);

}  // namespace app

#include "app/scene_parts_impl.h"

#pragma once
// Small helpers for building screens in code.
#include <array>
#include <string>

#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"
#include "engine/world.h"

namespace app::ui {

inline constexpr engine::Color GOLD{0.96f, 0.76f, 0.24f, 1};
inline constexpr engine::Color PANEL{0.05f, 0.06f, 0.07f, 0.82f};
inline constexpr engine::Color BOX{0.12f, 0.13f, 0.15f, 1};  // opaque: nothing behind shows through
inline constexpr engine::Color LIGHT{0.85f, 0.87f, 0.9f, 1};
inline constexpr engine::Color TEXT{0.95f, 0.95f, 0.92f, 1};
inline constexpr engine::Color DARK_TEXT{0.08f, 0.08f, 0.1f, 1};
inline constexpr engine::Color VEIL{0, 0, 0, 0.6f};
inline constexpr engine::Color ALERT{0.86f, 0.2f, 0.2f, 1};  // a badge's red
// A friend's presence: offline, available, playing.
inline constexpr std::array<engine::Color, 3> PRESENCE_COLORS{
    engine::Color{0.6f, 0.6f, 0.62f, 1}, engine::Color{0.45f, 0.85f, 0.45f, 1}, GOLD};

// An element with its centre at a canvas point (a child: relative to its parent's centre).
engine::GameObject* Element(engine::World& w, engine::GameObject* parent, const std::string& name,
                            engine::Vec2 at, engine::Vec2 size);
// An element covering its parent (or the canvas).
engine::GameObject* Cover(engine::World& w, engine::GameObject* parent, const std::string& name);
engine::Image* Paint(engine::GameObject* o, engine::Color c,
                     engine::Image::Shape shape = engine::Image::Shape::Rectangle,
                     engine::SpriteRef sprite = nullptr);
// A round slot for a picture that arrives later, grey until it does.
engine::Image* PictureSlot(engine::GameObject* o);
engine::Text* Label(engine::GameObject* o, const std::string& s, int size, engine::Color c,
                    bool bold = false, engine::Text::Align align = engine::Text::Align::Center);
engine::Button* MakeButton(engine::World& w, engine::GameObject* parent, const std::string& title,
                           engine::Vec2 at, engine::Vec2 size, engine::Color c = LIGHT);

}  // namespace app::ui

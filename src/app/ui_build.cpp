/*
 * Builds screen elements in code as game objects carrying engine components. Element and Cover
 * create an object and give it its RectTransform, Paint and Label add a component to an object
 * that already exists, and MakeButton chains these steps into a finished button. The builders
 * return the new object or component as a raw pointer, so the caller can go on adjusting it.
 */
#include "app/ui_build.h"

#include "engine/rect_transform.h"

namespace app::ui {

using engine::GameObject;
using engine::Vec2;

GameObject* Element(engine::World& w, GameObject* parent, const std::string& name, Vec2 at,
                    Vec2 size) {
    GameObject* o = w.CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    // A child measures `at` from the middle of its parent, so {0, 0} centres it; MakeButton relies
    // on this for its label.
    if (parent)
        rt->Place({0.5f, 0.5f}, at, size);
    else
        rt->Place({0, 0}, at, size);
    return o;
}

GameObject* Cover(engine::World& w, GameObject* parent, const std::string& name) {
    GameObject* o = w.CreateObject(name, parent);
    o->AddComponent<engine::RectTransform>()->Stretch();
    return o;
}

engine::Image* PictureSlot(GameObject* o) {
    auto* img = Paint(o, engine::WHITE, engine::Image::Shape::Ellipse);
    img->SetEmptyColor({0.3f, 0.3f, 0.32f, 1});
    return img;
}

engine::Image* Paint(GameObject* o, engine::Color c, engine::Image::Shape shape,
                     engine::SpriteRef sprite) {
    auto* img = o->AddComponent<engine::Image>();
    img->SetColor(c);
    img->SetShape(shape);
    img->SetSprite(std::move(sprite));
    return img;
}

engine::Text* Label(GameObject* o, const std::string& s, int size, engine::Color c, bool bold,
                    engine::Text::Align align) {
    auto* t = o->AddComponent<engine::Text>();
    t->SetText(s);
    t->SetFontSize(size);
    t->SetColor(c);
    t->SetBold(bold);
    t->SetAlignment(align);
    return t;
}

engine::Button* MakeButton(engine::World& w, GameObject* parent, const std::string& title, Vec2 at,
                           Vec2 size, engine::Color c) {
    GameObject* o = Element(w, parent, title, at, size);
    Paint(o, c, engine::Image::Shape::Rounded);
    auto* b = o->AddComponent<engine::Button>();
    GameObject* l = Element(w, o, "Label", {0, 0}, size);
    // The font size follows the button's height, cut to a whole number: a height of 60 gives 25.2,
    // so 25.
    Label(l, title, static_cast<int>(size.y * 0.42f), DARK_TEXT, true);
    return b;
}

}  // namespace app::ui

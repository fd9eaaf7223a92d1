/*
 * Turns the input events queued on a World into calls on its controls and text fields. For pointer
 * events, a walk over the object tree finds the topmost hit object, then a climb through its
 * parents finds the control that answers for it. The pressed control is kept per World between
 * events, so drags and the release go to it wherever the pointer has moved. Key events either edit
 * the focused field or update the held and newly pressed key sets, not both.
 */
#include "engine/ui_events.h"

#include "engine/canvas_group.h"
#include "engine/graphic.h"
#include "engine/input_field.h"
#include "engine/pointer_handler.h"
#include "engine/raycast_filter.h"
#include "engine/rect_transform.h"
#include "engine/world.h"

namespace engine {
namespace {

struct PressState {
    // A Ref, so a control destroyed between press and release reads as null and gets no further
    // calls.
    Ref<Component> pressed;
};

bool IsTarget(const GameObject& o) {
    for (const auto& c : o.Components()) {
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->RaycastTarget()) return true;
        if (dynamic_cast<const PointerHandler*>(c.get())) return true;
    }
    return false;
}

bool FiltersAllow(const GameObject& o, Vec2 p) {
    for (const auto& c : o.Components())
        if (auto* f = dynamic_cast<const RaycastFilter*>(c.get()); f && c->Enabled())
            if (!f->IsRaycastLocationValid(p)) return false;
    return true;
}

// Parents are tested before children and later siblings last, so the last match written to hit is
// the topmost. Children are tried even when the point lies outside their parent's rectangle.
void Walk(GameObject* o, Vec2 p, GameObject*& hit) {
    if (!o->ActiveInHierarchy()) return;
    if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->BlocksRaycasts()) return;
    if (auto* rt = o->GetComponent<RectTransform>();
        rt && IsTarget(*o) && rt->WorldRect().Contains(p) && FiltersAllow(*o, p))
        hit = o;
    for (auto* child : o->Children()) Walk(child, p, hit);
}

bool GroupsAllow(const GameObject* o) {
    for (; o; o = o->Parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->Interactable()) return false;
    return true;
}

// The nearest handler decides alone: if it is disabled or blocked by a group, the result is null
// and the press does not fall through to a handler further up.
Component* HandlerComponent(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->Parent())
        for (const auto& c : o->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get())) {
                if (!h->Interactable() || !c->Enabled() || !GroupsAllow(o)) return nullptr;
                return c.get();
            }
    return nullptr;
}

PointerHandler* AsHandler(Component* c) {
    return dynamic_cast<PointerHandler*>(c);
}

}  // namespace

GameObject* UiEvents::Raycast(World& world, Vec2 point) {
    GameObject* hit = nullptr;
    const auto roots = world.RootsInDrawOrder();
    for (auto* root : roots) Walk(root, point, hit);
    return hit;
}

PointerHandler* UiEvents::HandlerAt(World& world, Vec2 point) {
    return AsHandler(HandlerComponent(Raycast(world, point)));
}

void UiEvents::Process(World& world) {
    Input& input = world.GetInput();
    auto& press = world.Static<PressState>();
    using Kind = Input::Event::Kind;

    // Taken out of the queue first, so anything a handler queues meanwhile waits for the next call
    // and cannot disturb this loop.
    auto events = std::move(input._queued);
    input._queued.clear();
    for (const auto& e : events) {
        switch (e.kind) {
            case Kind::KeyDown:
                if (auto* field = FocusedInputField(world);
                    field && e.key != Key::Escape && e.key != Key::Shift) {
                    // A key typed into a field is the field's alone: the "c" of an e-mail
                    // address is no screenshot. Escape still reaches the screens (back), and
                    // Shift types nothing but is held for Shift+Tab.
                    if (e.key == Key::Backspace) field->Backspace();
                    if (e.key == Key::Return) field->Submit();
                    if (e.key == Key::Tab) field->FocusNext(input._held.contains(Key::Shift));
                    break;
                }
                // A repeated KeyDown without a KeyUp between does not count as a new press.
                if (!input._held.contains(e.key)) input._down.insert(e.key);
                input._held.insert(e.key);
                break;
            case Kind::KeyUp:
                input._held.erase(e.key);
                break;
            case Kind::Text:
                if (auto* field = FocusedInputField(world)) field->Type(e.text);
                break;
            case Kind::PointerDown: {
                Component* target = HandlerComponent(Raycast(world, e.point));
                // Focus is dropped before the new target hears of the press; pressing the focused
                // field itself keeps it.
                if (auto* focused = FocusedInputField(world); focused && focused != target)
                    focused->DeactivateInputField();
                press.pressed = target;
                if (target) AsHandler(target)->OnPointerDown(e.point);
                break;
            }
            case Kind::PointerMove:
                if (auto* c = press.pressed.Get()) AsHandler(c)->OnDrag(e.point);
                break;
            case Kind::PointerUp: {
                Component* c = press.pressed.Get();
                // Cleared before the callbacks run, so the press is already over when they are
                // called.
                press.pressed = nullptr;
                if (!c) break;
                AsHandler(c)->OnPointerUp(e.point);
                // Hit-tested again after OnPointerUp, so a control that this call hid or disabled
                // gets no click. Pressing A and releasing over B gives A its OnPointerUp, and
                // neither a click.
                if (HandlerComponent(Raycast(world, e.point)) == c)
                    AsHandler(c)->OnPointerClick(e.point);
                break;
            }
        }
    }
}

}  // namespace engine

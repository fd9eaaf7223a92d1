#pragma once
// The back key in a scene of panels: it acts on the topmost panel shown, in drawing order (what
// is drawn last is on top), as that panel's OnBackKey says.
namespace engine {
class World;
}

namespace ZidoDizi {

// Closes the topmost panel that the back key closes. True when a panel took the key (closed, or
// kept waiting for its answer); false when every panel shown let it pass, and the scene decides.
bool HandleBackKey(engine::World& world);

}  // namespace ZidoDizi

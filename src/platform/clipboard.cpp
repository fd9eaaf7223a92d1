/*
 * Keeps one clipboard per World, a MemoryClipboard until Install puts another in; that destroys
 * the old one, ending references taken from Of.
 */
#include "platform/clipboard.h"

#include "engine/world.h"

namespace platform {
namespace {

struct Installed {
    std::unique_ptr<Clipboard> clipboard = std::make_unique<MemoryClipboard>();
};

}  // namespace

Clipboard& Clipboard::Of(engine::World& world) {
    return *world.Static<Installed>().clipboard;
}

void Clipboard::Install(engine::World& world, std::unique_ptr<Clipboard> clipboard) {
    world.Static<Installed>().clipboard = std::move(clipboard);
}

}  // namespace platform

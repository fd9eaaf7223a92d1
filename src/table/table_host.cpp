/*
 * Keeps one table host in the World's static storage. Of makes a plain TableHost on first use;
 * Install destroys the one held before, so a reference from Of must not be kept across it.
 */
#include "table/table_host.h"

namespace ZidoDizi {

namespace {
struct Installed {
    std::unique_ptr<TableHost> host;
};
}  // namespace

TableHost& TableHost::Of(engine::World& world) {
    auto& installed = world.Static<Installed>();
    if (!installed.host) installed.host = std::make_unique<TableHost>();
    return *installed.host;
}

void TableHost::Install(engine::World& world, std::unique_ptr<TableHost> host) {
    world.Static<Installed>().host = std::move(host);
}

}  // namespace ZidoDizi

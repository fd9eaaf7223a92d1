/*
 * Gives each World its table client, making an offline one on first use, and supplies that offline
 * client's answers.
 */
#include "platform/table_client.h"

#include "engine/log.h"
#include "engine/world.h"

namespace platform {

namespace {
struct Installed {
    std::unique_ptr<TableClient> client;
};
}  // namespace

TableClient& TableClient::Of(engine::World& world) {
    auto& installed = world.Static<Installed>();
    if (!installed.client) installed.client = std::make_unique<OfflineTableClient>(world);
    return *installed.client;
}

void TableClient::Install(engine::World& world, std::unique_ptr<TableClient> client) {
    world.Static<Installed>().client = std::move(client);
}

void OfflineTableClient::Connect(const std::string&, const std::string&) {
    // Posted so that the listener hears of it after Connect has returned; it is looked up when the
    // task runs, so a Close in between silences it.
    _world.Post([this] {
        if (_listener) _listener->OnTableClosed("no table service on this device");
    });
}

void OfflineTableClient::Send(const std::string&) {
    engine::Log("Table frame sent with no table service; dropped");
}

}  // namespace platform

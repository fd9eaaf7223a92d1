/*
 * Runs the online tables on a relay inside the process, with one secret shared by the relay that
 * checks tokens and the issuer that signs them. Both live in a single static object made at first
 * use, which copies the chosen secret at that moment. Installing the room client or asking for a
 * token triggers that first use, so the secret has to be set earlier.
 */
#include "app/embedded_rooms.h"

#include <chrono>
#include <memory>

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "account/title_models.h"
#include "engine/log.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "services/rooms/token_verifier.h"

namespace app {
namespace {

std::string& ChosenSecret() {
    static std::string secret;
    return secret;
}

struct Embedded {
    // Must stay the first member: `issuer` and `relay` below are initialised from it.
    std::string secret =
        ChosenSecret().empty() ? platform::local::LocalRelay::RandomSecret() : ChosenSecret();
    services::rooms::TokenVerifier issuer{secret};
    platform::local::LocalRelay relay{Config(secret)};

    static services::rooms::RelayConfig Config(const std::string& secret) {
        services::rooms::RelayConfig config;
        config.tokenSecret = secret;
        config.log = [](std::string_view line) { engine::Log(line); };
        return config;
    }
};

Embedded& Services() {
    static Embedded embedded;
    return embedded;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SetEmbeddedRoomSecret(std::string secret) {
    ChosenSecret() = std::move(secret);
}

platform::local::LocalRelay& EmbeddedRelay() {
    return Services().relay;
}

std::string EmbeddedRoomToken(const std::string& userId) {
    // The expiry is in seconds since the epoch, as Now() counts: 24 * 3600 = 86400 seconds ahead.
    return Services().issuer.Issue(userId, Now() + 24 * 3600);
}

void UseEmbeddedRooms(engine::World& world) {
    auto client = std::make_unique<platform::local::LocalRoomClient>(EmbeddedRelay(), world);
    const std::string id = "device-" + world.App().DeviceUniqueIdentifier();
    client->SetAuthValues({id, id, EmbeddedRoomToken(id)});
    platform::RoomService::Install(world, std::move(client));
}

std::string EmbeddedFakeUsers() {
    static const char* const NAMES[] = {"Mira",  "Dario", "Lena", "Tomas", "Asha",
                                        "Felix", "Noor",  "Ivo",  "Sana",  "Bruno"};
    ZidoDizi::FakeUsers users;
    const auto avatars = ZidoDizi::ResourceManager::AvatarUrls();
    int i = 0;
    for (const char* name : NAMES) {
        // Avatars repeat when there are fewer than names: with 4 of them, filler-5 (i = 4) gets
        // avatar 0. The empty test also keeps the modulo from dividing by zero.
        const std::string avatar =
            avatars.empty() ? std::string() : avatars[i % static_cast<int>(avatars.size())];
        users.users.push_back({"filler-" + std::to_string(i + 1), name, avatar});
        ++i;
    }
    return users.ToJson().dump();
}

void ProvideEmbeddedFakeUsers() {
    auto* backend = ZidoDizi::PokerBackendManager::Instance();
    // Filler players already in the title data are kept.
    if (backend && backend->FakeUsers().empty())
        backend->StoreFetchedTitleData({{"FakeUsers", EmbeddedFakeUsers()}});
}

}  // namespace app

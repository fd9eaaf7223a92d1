/*
 * Resolves the per-user folders, reads the optional settings file and connects a World to its
 * online services. ConnectServices sets the device identifier first, then installs an HTTP backend
 * or the embedded one together with the matching chat, and the social SDK last. An empty server
 * string is what selects the embedded backend. A refused address or a backend that fails to open
 * returns early, with the identifier set but neither a backend nor the social SDK installed.
 */
#include "app/game_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/chat_start.h"
#include "app/embedded_rooms.h"
#include "app/game_store.h"
#include "engine/json.h"
#include "engine/log.h"
#include "platform/backend_service.h"
#include "platform/device_identity.h"
#include "platform/local/local_backend_service.h"
#include "platform/net/http_backend_service.h"
#include "platform/standin_social_sdk.h"

namespace app {
namespace {

// A variable that is set but empty counts as unset, and so does an empty HOME; with neither, the
// folder is relative to the working directory. With XDG_DATA_HOME unset and HOME=/home/me the data
// folder is /home/me/.local/share/shortstud. `fallback` must be relative, as `/` drops its left
// side when the right side is absolute.
std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
    const char* xdg = std::getenv(variable);
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg     ? std::filesystem::path(xdg)
                                 : home && *home ? std::filesystem::path(home) / fallback
                                                 : std::filesystem::path(".");
    return base / "shortstud";
}

}  // namespace

std::string DataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share").string();
}

std::string ConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config").string();
}

GameConfig ReadGameConfig(const std::string& configFile) {
    GameConfig config;
    std::ifstream in(configFile);
    if (!in) return config;
    std::stringstream text;
    text << in.rdbuf();
    auto json = engine::ParseJson(text.str());
    if (!json || !json->is_object()) {
        engine::Log("Config file " + configFile + " is not a JSON object; it is ignored");
        return config;
    }
    if (auto server = engine::JsonString(*json, "server")) config.server = *server;
    return config;
}

void ConnectServices(engine::World& world, const std::string& dataFolder,
                     const std::string& server) {
    std::string error;
    const std::string deviceId = platform::LoadOrMakeDeviceId(dataFolder, error);
    // A problem with the identifier is only logged; whatever was returned is still set and the
    // connection goes on.
    if (!error.empty()) engine::Log("Device identifier: " + error);
    world.App().SetDeviceUniqueIdentifier(deviceId);

    std::string graphBase = "https://standin.invalid/graph/";
    if (!server.empty()) {
        const std::string url = platform::net::HttpBackendService::NormalizeServerUrl(server);
        if (url.empty()) {
            engine::Log("Game server address '" + server +
                        "' is not an http:// or https:// address; online services are off");
            return;
        }
        platform::BackendService::Install(world,
                                          std::make_unique<platform::net::HttpBackendService>(
                                              world, platform::net::HttpBackendOptions{url}));
        // Built from the normalized address, so backend, chat and social SDK agree on one server.
        graphBase = url + "/standin/graph/";
        engine::Log("Game backend: the server at " + url);
        UseServerChat(world, url);
    } else {
        // The embedded backend checks receipts with the secret the stand-in store signs them with.
        auto embedded = platform::local::OpenEmbeddedBackend(world, dataFolder, error,
                                                             StandInStoreSecret(world));
        if (!embedded) {
            engine::Log("Game backend: none (" + error + ")");
            return;
        }
        // The API handle has to be taken before `embedded` is moved into Install, which leaves the
        // pointer null. For another backend type the cast gives null, and so does `api`.
        auto* local = dynamic_cast<platform::local::LocalBackendService*>(embedded.get());
        auto api = local ? local->SharedApi() : nullptr;
        platform::BackendService::Install(world, std::move(embedded));
        // Without a realtime secret the embedded backend stays installed, but its rooms and chat
        // are not set up.
        if (auto options = platform::local::EmbeddedBackendOptions(dataFolder, error);
            !options.realtimeSecret.empty()) {
            UseEmbeddedBackendForRooms(world, options.realtimeSecret, api);
            UseEmbeddedChat(world, options.realtimeSecret, std::move(api));
        }
        engine::Log("Game backend: embedded, data in " + dataFolder);
    }
    platform::SocialSdk::Install(world,
                                 std::make_unique<platform::StandInSocialSdk>(world, graphBase));
}

}  // namespace app

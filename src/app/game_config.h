#pragma once
// Where the game keeps its things and which game server it talks to. The server comes from
// `--server URL`, else from "server" in $XDG_CONFIG_HOME/shortstud/config.json; with neither, the
// backend runs embedded in the game with its data in the data folder.
#include <memory>
#include <string>

#include "engine/world.h"

namespace app {

std::string DataFolder();    // $XDG_DATA_HOME/shortstud (~/.local/share/shortstud)
std::string ConfigFolder();  // $XDG_CONFIG_HOME/shortstud (~/.config/shortstud)

struct GameConfig {
    std::string server;  // empty: embedded
};

// The config file's settings; a missing file is no error, a broken one is logged and ignored.
GameConfig ReadGameConfig(const std::string& configFile);

// Installs the backend service, the social network (its stand-in) and the device's identifier in
// a World that keeps its data in `dataFolder`. Logs which backend is in use; when none can be
// opened the game runs on without online services.
void ConnectServices(engine::World& world, const std::string& dataFolder,
                     const std::string& server);

}  // namespace app

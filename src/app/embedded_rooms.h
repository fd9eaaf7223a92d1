#pragma once
// With no server configured, the game's online tables run on a room relay inside the game: a
// newcomer's "Multiplayer" opens a table at once and plays against filler players. The relay's
// token secret is the embedded backend's (or one made at random for the run); only tokens signed
// with it get in.
#include <memory>
#include <string>

#include "engine/world.h"

namespace platform::local {
class LocalRelay;
}
namespace services::backend {
class Api;
}

namespace app {

// The relay follows the embedded backend: it checks tokens with the backend's secret, so that the
// tokens handed out at sign-in get in, asks the backend whether a token's session still holds,
// and closes a session's connections when the World's backend ends it (a sign-out). Without it
// the relay makes a random secret for the run; another secret later gets a relay of its own.
void UseEmbeddedBackendForRooms(engine::World& world, std::string secret,
                                const std::shared_ptr<services::backend::Api>& backend);
// The relay of this run, made at its first use.
platform::local::LocalRelay& EmbeddedRelay();
// A realtime token the embedded relay accepts for the account `userId`, valid for a day. The
// embedded backend hands these out at sign-in.
std::string EmbeddedRoomToken(const std::string& userId);

// Installs a room client of the embedded relay in the World. Until a sign-in hands the room
// service the account's values, and again after a sign-out, the device's identifier stands for
// the player.
void UseEmbeddedRooms(engine::World& world);

// The filler players of the embedded title data ("FakeUsers"), as its JSON text.
std::string EmbeddedFakeUsers();
// Gives the backend session the embedded filler players when it has none.
void ProvideEmbeddedFakeUsers();

}  // namespace app

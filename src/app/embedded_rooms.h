#pragma once
// With no server configured, the game's online tables run inside the game: on a room relay (a
// table run by one of its clients) and on a table service that deals them itself. On the relay a
// newcomer's "Multiplayer" opens a table at once and plays against filler players. The token
// secret of both is the embedded backend's (or one made at random for the run); only tokens signed
// with it get in.
#include <memory>
#include <string>

#include "engine/world.h"

namespace platform::local {
class LocalRelay;
class LocalTables;
}  // namespace platform::local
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
// The table service of this run, beside the relay and with its secret: the embedded game's
// online tables are dealt by it, the way the server deals them, and its players sit under their
// profile's display name (their account id when they have none).
platform::local::LocalTables& EmbeddedTables();
// Installs a client of the embedded table service in the World.
void UseEmbeddedTables(engine::World& world);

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

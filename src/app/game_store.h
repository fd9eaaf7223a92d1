#pragma once
// The desktop build's chip store: the stand-in store, whose receipts the backend checks with the
// same secret. The secret is SHORTSTUD_STORE_SECRET when set (a game pointed at a server must
// sign with the server's store_secret), else one made once for this install and kept in the
// credential store; never built in, never logged.
#include <string>

#include "engine/world.h"

namespace app {

inline constexpr const char* STORE_SECRET_CREDENTIAL = "StandInStoreSecret";
inline constexpr const char* STORE_SECRET_VARIABLE = "SHORTSTUD_STORE_SECRET";

// The store's signing secret for this World (its credential store must be installed first).
std::string StandInStoreSecret(engine::World& world);

// The player answers each purchase in the stand-in store's dialog; receipts are signed with
// `secret`, and purchases the game never confirmed wait in `dataFolder` for the next start.
void UseStandInStore(engine::World& world, const std::string& dataFolder,
                     const std::string& secret);

}  // namespace app

#pragma once
// The device's identifier for the guest sign-in: made once, at random, and kept in the data
// folder, so a guest account stays this install's.
#include <string>

namespace platform {

// The identifier kept in `dataFolder`, made now when there is none (or it is unreadable). Empty,
// with `error` set, when no identifier could be kept.
std::string LoadOrMakeDeviceId(const std::string& dataFolder, std::string& error);

}  // namespace platform

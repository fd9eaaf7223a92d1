/*
 * Names the stages of a connection, with fixed integer values.
 */
#pragma once

namespace ZidoDizi {

enum class ConnectionState : int { None = 0, Connecting = 1, Connected = 2, DisConnected = 3 };

}  // namespace ZidoDizi

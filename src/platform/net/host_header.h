#pragma once
// The Host header of a client's WebSocket upgrade: the host, in brackets when it is an IPv6
// literal, and the port, so that a proxy in front of the server can route by it.
#include <string>

namespace platform::net {

inline std::string HostHeader(const std::string& host, const std::string& port) {
    return (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + port;
}

}  // namespace platform::net

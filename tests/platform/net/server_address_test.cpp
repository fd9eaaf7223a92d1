// What the network clients make of a server address: the URL the player or a config gives, and
// the Host header the upgrade sends from it.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/host_header.h"
#include "platform/net/net_room_client.h"

namespace {

using platform::net::HostHeader;
using platform::net::ParseRoomServerUrl;

TEST(ServerAddress, UrlsGiveHostPortPathAndTlsOrNothing) {
    struct Case {
        std::string url, host, port, path;
        bool tls;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:8080", "127.0.0.1", "8080", "/rooms", false},
        {"http://example.org", "example.org", "80", "/rooms", false},
        {"https://example.org/", "example.org", "443", "/rooms", true},
        {"wss://example.org:9443/game/rooms", "example.org", "9443", "/game/rooms", true},
        {"ws://[::1]:7000/", "::1", "7000", "/rooms", false},
        {"https://[2001:db8::5]", "2001:db8::5", "443", "/rooms", true},
        // Not addresses a client can reach: no scheme it speaks, no host, a port that is not a
        // number, an unclosed IPv6 literal, something after it that is not a port.
        {"ftp://example.org", "", "", "", false},
        {"example.org:80", "", "", "", false},
        {"ws://:80", "", "", "", false},
        {"ws://example.org:http", "", "", "", false},
        {"ws://example.org:", "", "", "", false},
        {"ws://[::1:80", "", "", "", false},
        {"ws://[::1]80", "", "", "", false},
    };
    for (const Case& c : cases) {
        const auto address = ParseRoomServerUrl(c.url);
        EXPECT_EQ(address.host, c.host) << c.url;
        if (c.host.empty()) continue;
        EXPECT_EQ(address.port, c.port) << c.url;
        EXPECT_EQ(address.path, c.path) << c.url;
        EXPECT_EQ(address.tls, c.tls) << c.url;
    }
}

TEST(ServerAddress, TheHostHeaderCarriesThePortAndBracketsAnIpv6Literal) {
    EXPECT_EQ(HostHeader("example.org", "9443"), "example.org:9443");
    EXPECT_EQ(HostHeader("127.0.0.1", "80"), "127.0.0.1:80");
    EXPECT_EQ(HostHeader("::1", "7000"), "[::1]:7000");
}

}  // namespace

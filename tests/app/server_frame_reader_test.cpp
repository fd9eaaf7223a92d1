// The recording proxy's reader of what a WebSocket server sends: whole text messages however the
// bytes are cut, and a plain refusal of what it cannot read (compressed or masked frames), so that
// a test reading through it never passes on frames it did not see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/recording_proxy.h"

namespace {

using test_support::RecordedConnection;
using test_support::ServerFrameReader;

const std::string ANSWER =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: x\r\n\r\n";

// One unmasked frame: FIN and opcode in the first byte (reserved bits too), then the length.
std::string Frame(int first, const std::string& payload, bool masked = false) {
    std::string f(1, static_cast<char>(first));
    const char mask = masked ? '\x80' : '\0';
    if (payload.size() < 126) {
        f += static_cast<char>(mask | static_cast<char>(payload.size()));
    } else {
        f += static_cast<char>(mask | 126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xff);
    }
    if (masked) f += std::string(4, '\0');  // a zero mask leaves the payload as it is
    return f + payload;
}

RecordedConnection ReadBytewise(const std::string& bytes) {
    RecordedConnection into;
    ServerFrameReader reader(into);
    for (char c : bytes) reader.Feed(std::string_view(&c, 1));
    return into;
}

TEST(ServerFrameReader, WholeMessagesHoweverTheBytesCome) {
    const std::string big(300, 'x');
    const std::string bytes = ANSWER + Frame(0x81, R"({"type":"a"})") + Frame(0x89, "ping") +
                              Frame(0x01, "{\"type\":") + Frame(0x8a, "") + Frame(0x80, "\"b\"}") +
                              Frame(0x81, big) + Frame(0x88, "");
    for (const auto& into : {ReadBytewise(bytes), [&] {
                                 RecordedConnection all;
                                 ServerFrameReader(all).Feed(bytes);
                                 return all;
                             }()}) {
        EXPECT_TRUE(into.upgraded);
        EXPECT_FALSE(into.deflate);
        EXPECT_EQ(into.trouble, "");
        EXPECT_EQ(into.messages,
                  (std::vector<std::string>{R"({"type":"a"})", R"({"type":"b"})", big}));
    }
}

TEST(ServerFrameReader, WhatItCannotReadIsTroubleNotSilence) {
    struct Case {
        std::string bytes;
        const char* trouble;
    };
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "did not switch to WebSocket"},
        {"HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n",
         "permessage-deflate"},
        {ANSWER + Frame(0xc1, "compressed"), "reserved bits"},
        {ANSWER + Frame(0x81, "masked", true), "masked"},
        {ANSWER + Frame(0x80, "a continuation of nothing"), "continuation frame out of place"},
        {ANSWER + Frame(0x82, "binary"), "opcode 2"},
    };
    for (const auto& c : cases) {
        const auto into = ReadBytewise(c.bytes + Frame(0x81, "after"));
        EXPECT_NE(into.trouble.find(c.trouble), std::string::npos)
            << c.trouble << ": " << into.trouble;
        EXPECT_TRUE(into.messages.empty()) << c.trouble;
    }
}

}  // namespace

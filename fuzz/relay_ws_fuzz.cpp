// The relay as the WebSocket server drives it: the input is a run of frames separated by the
// byte 0xFF, each "<client digit><frame>" where the frame holds messages one per line, as a
// client sends them. Clients 1-4 are connected with valid tokens first, so the fuzzer reaches
// rooms, objects and calls. Each frame is split and decoded the way the server does it, and every
// frame the relay sends back is joined and split the way the server writes and the client reads
// it, which must give back the very messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/rooms/message_codec.h"
#include "services/rooms/relay.h"

namespace {

using namespace services::rooms;

constexpr const char* SECRET = "fuzzing secret, long enough for the verifier!";
constexpr std::int64_t NOW = 1'700'000'000;

void Check(bool condition) {
    if (!condition) std::abort();
}

// What the relay queued for each client since the last frame.
std::map<ConnectionId, std::vector<std::shared_ptr<const ServerMessage>>> g_outbox;

void FlushAndRead() {
    for (auto& entry : g_outbox) {
        const auto& messages = entry.second;
        std::string frame;
        for (const auto& m : messages) {
            if (!frame.empty()) frame += '\n';
            frame += EncodeMessage(*m);
        }
        std::size_t i = 0;
        ForEachFramedMessage(frame, [&](std::string_view line) {
            auto back = DecodeServerMessage(line);
            Check(i < messages.size() && back.has_value() && *back == *messages[i]);
            ++i;
            return true;
        });
        Check(i == messages.size());
    }
    g_outbox.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TokenVerifier issuer(SECRET);
    RelayConfig config;
    config.tokenSecret = SECRET;
    config.now = [] { return NOW; };
    // A still clock: the same input cuts a flooding client off at the same message every run.
    config.monotonicMillis = [] { return std::int64_t{0}; };
    config.log = [](std::string_view) {};
    config.limits.maxPlayersPerRoom = 6;
    config.limits.maxObjectsPerRoom = 16;
    config.limits.maxBufferedCallsPerRoom = 32;
    config.limits.maxBufferedBytesPerRoom = 4096;
    config.limits.maxRooms = 8;
    g_outbox.clear();
    Relay relay(config, [](ConnectionId to, const std::shared_ptr<const ServerMessage>& m) {
        g_outbox[to].push_back(m);
    });
    for (ConnectionId id = 1; id <= 4; ++id) {
        std::string user = "user" + std::to_string(id);
        relay.Handle(id,
                     Connect{"2.0", user, AuthValues{user, user, issuer.Issue(user, NOW + 60)}});
    }
    FlushAndRead();

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        auto end = input.find('\xff');
        std::string_view frame = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (frame.empty()) continue;
        char client = frame[0];
        frame.remove_prefix(1);
        if (client < '1' || client > '4') continue;
        auto from = static_cast<ConnectionId>(client - '0');
        ForEachFramedMessage(frame, [&](std::string_view line) {
            // As the server: decoded on the connection, undecodable text refused by the relay.
            if (auto message = DecodeClientMessage(line, nullptr, relay.Limits().maxMessageBytes))
                relay.Handle(from, std::move(*message));
            else
                relay.HandleText(from, line);
            return true;
        });
        FlushAndRead();
    }
    return 0;
}

// The relay against hostile clients: the input is a run of lines, each "<client digit><text>".
// Clients 1-4 are connected with valid tokens before the run, so the fuzzer reaches rooms,
// objects and calls; digit 0 disconnects client 1 and connects it again. Every message the
// relay delivers is written out as text and read back, which must give the same message.
// Memory stays bounded by the relay's limits, which are set small here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "services/rooms/message_codec.h"
#include "services/rooms/relay.h"

namespace {

using namespace services::rooms;

constexpr const char* SECRET = "fuzzing secret, long enough for the verifier!";
constexpr std::int64_t NOW = 1'700'000'000;

void Check(bool condition) {
    if (!condition) std::abort();
}

void Delivered(ConnectionId, const std::shared_ptr<const ServerMessage>& message) {
    std::string text = EncodeMessage(*message);
    auto back = DecodeServerMessage(text);
    // Everything reached the relay as valid text, so the round trip is exact.
    Check(back.has_value() && *back == *message);
}

void ConnectClient(Relay& relay, const TokenVerifier& issuer, ConnectionId id) {
    std::string user = "user" + std::to_string(id);
    relay.Handle(id, Connect{"2.0", user, AuthValues{user, user, issuer.Issue(user, NOW + 60)}});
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
    Relay relay(config, Delivered);
    for (ConnectionId id = 1; id <= 4; ++id) ConnectClient(relay, issuer, id);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        auto end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (line.empty()) continue;
        char client = line[0];
        std::string_view text = line.substr(1);
        if (client == '0') {
            relay.Disconnect(1);
            ConnectClient(relay, issuer, 1);
        } else if (client >= '1' && client <= '5') {
            // Client 5 never connected.
            relay.HandleText(static_cast<ConnectionId>(client - '0'), text);
        }
        // Whatever happened, a message that decodes must also survive its own round trip.
        if (auto message = DecodeClientMessage(text)) {
            auto again = DecodeClientMessage(EncodeMessage(*message));
            Check(again.has_value() && *again == *message);
        }
    }
    return 0;
}

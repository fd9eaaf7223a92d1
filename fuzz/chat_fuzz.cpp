// The chat service against hostile clients: the input is a run of lines, each "<digit><text>".
// Clients 1-4 are signed in with valid tokens and are each other's friends before the run, so
// the fuzzer reaches presence, private messages and topics; digit 0 disconnects client 1 and
// signs it in again, digit 9 feeds the text to a connection that never signed in. Every frame the
// service queues is read back, which must decode, and queues stay within their bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/chat/chat_service.h"

namespace {

using namespace services::chat;

constexpr const char* SECRET = "fuzzing secret, long enough for the verifier!";
constexpr std::int64_t NOW = 1'700'000'000;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct AllFriends final : FriendsSource {
    std::vector<std::string> FriendsOf(const std::string&) override {
        return {"user1", "user2", "user3", "user4"};
    }
};

struct Null final : ChatTransport {
    void Wake(ConnectionId) override {}
    void Close(ConnectionId, std::string_view) override {}
};

void SignIn(ChatService& service, const services::rooms::TokenVerifier& issuer, ConnectionId id) {
    std::string user = "user" + std::to_string(id);
    service.Handle(id, Connect{"chat", "2.0", user, {{"token", issuer.Issue(user, NOW + 60)}}});
}

void Drain(ChatService& service, ConnectionId id, std::size_t bound) {
    Check(service.QueuedFrames(id) <= bound);
    while (auto frame = service.TakeOutgoing(id)) Check(DecodeServerMessage(*frame).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const services::rooms::TokenVerifier issuer(SECRET);
    AllFriends friends;
    Null transport;
    ChatConfig config;
    config.tokenSecret = SECRET;
    config.now = [] { return NOW; };
    std::int64_t millis = 0;
    config.monotonicMillis = [&millis] { return millis += 10; };
    config.log = [](std::string_view) {};
    config.limits.maxQueuedFrames = 32;
    config.limits.maxFriends = 16;
    ChatService service(config, friends, transport);
    for (ConnectionId id = 1; id <= 4; ++id) SignIn(service, issuer, id);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    ConnectionId stranger = 100;
    while (!input.empty()) {
        auto end = input.find('\n');
        auto line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (line.empty()) continue;
        int digit = line[0] - '0';
        auto text = line.substr(1);
        if (digit == 0) {
            service.Disconnect(1);
            SignIn(service, issuer, 1);
        } else if (digit >= 1 && digit <= 4) {
            service.HandleText(static_cast<ConnectionId>(digit), text);
        } else if (digit == 9) {
            service.HandleText(stranger, text);
            Drain(service, stranger, 1);
            service.Disconnect(stranger++);
        } else if (digit == 8) {
            service.Publish(TOPIC_ALL, std::string(text));
        }
        for (ConnectionId id = 1; id <= 4; ++id) Drain(service, id, config.limits.maxQueuedFrames);
    }
    return 0;
}

#pragma once
// A relay with a recording transport: every delivered message lands in its connection's inbox,
// every log line in the log. Tests take what a client got and look at it.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/rooms/relay.h"
#include "services/rooms/token_verifier.h"

namespace rooms_test {

using namespace services::rooms;

inline constexpr const char* SECRET = "a test secret that is long enough to sign with";
inline constexpr std::int64_t NOW = 1'700'000'000;

class Harness {
  public:
    explicit Harness(RelayLimits limits = {})
        : relay(MakeConfig(limits),
                [this](ConnectionId to, const auto& m) { inbox[to].push_back(*m); }) {}

    std::string Token(const std::string& userId, std::int64_t expiresAt = NOW + 3600,
                      const std::string& session = {}) const {
        return issuer.Issue(userId, expiresAt, session);
    }

    // Connects a new client as userId (with a token of that sign-in session, when given) and
    // empties its inbox.
    ConnectionId Connect(const std::string& userId, const std::string& appVersion = "2.0",
                         const std::string& session = {}) {
        ConnectionId id = nextId++;
        relay.Handle(id, services::rooms::Connect{
                             appVersion, userId + "-nick",
                             AuthValues{userId, userId, Token(userId, NOW + 3600, session)}});
        Take(id);
        return id;
    }

    // A connected client that created a room named name (maximum 5, "k" listed).
    ConnectionId Creator(const std::string& userId, const std::string& name,
                         PropertyMap properties = {{"k", 1}}) {
        ConnectionId id = Connect(userId);
        RoomOptions options;
        options.maxPlayers = 5;
        options.customProperties = std::move(properties);
        options.listedProperties = {"k"};
        relay.Handle(id, CreateRoom{name, options});
        Take(id);
        return id;
    }

    ConnectionId Joiner(const std::string& userId, const std::string& name) {
        ConnectionId id = Connect(userId);
        relay.Handle(id, JoinRoom{name});
        return id;
    }

    std::vector<ServerMessage> Take(ConnectionId id) {
        auto messages = std::move(inbox[id]);
        inbox[id].clear();
        return messages;
    }

    template <class M>
    std::vector<M> TakeOf(ConnectionId id) {
        std::vector<M> found;
        for (auto& m : Take(id))
            if (auto* p = std::get_if<M>(&m)) found.push_back(std::move(*p));
        return found;
    }

    void ClearAll() { inbox.clear(); }

    bool NothingDelivered() const {
        for (const auto& [id, messages] : inbox)
            if (!messages.empty()) return false;
        return true;
    }

    std::vector<std::string> log;
    std::int64_t now = NOW;
    std::int64_t millis = 0;  // the message rate's clock
    std::map<ConnectionId, std::vector<ServerMessage>> inbox;
    TokenVerifier issuer{SECRET};
    // The sign-in sessions the backend would say have ended.
    std::set<std::string> endedSessions;
    Relay relay;
    ConnectionId nextId = 1;

  private:
    RelayConfig MakeConfig(const RelayLimits& limits) {
        RelayConfig config;
        config.tokenSecret = SECRET;
        config.limits = limits;
        config.now = [this] { return now; };
        config.monotonicMillis = [this] { return millis; };
        config.log = [this](std::string_view line) { log.emplace_back(line); };
        config.sessions = [this](std::string_view, std::string_view session) {
            return !endedSessions.count(std::string(session));
        };
        return config;
    }
};

}  // namespace rooms_test

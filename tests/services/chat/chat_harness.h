#pragma once
// A chat service with a fake friends list, a recording transport and a hand-driven clock. Tests
// connect accounts, send requests and read what each connection got, decoded.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/chat/chat_service.h"

namespace chat_test {

using namespace services::chat;

inline constexpr const char* SECRET = "a test secret that is long enough to sign with";
// Token expiry is compared with this fixed time in seconds. The millis counter is separate, so
// raising it does not age a token.
inline constexpr std::int64_t NOW = 1'700'000'000;

class FakeFriends final : public FriendsSource {
  public:
    // Friendships go both ways, as the backend keeps them.
    void Befriend(const std::string& a, const std::string& b) {
        friends[a].insert(b);
        friends[b].insert(a);
    }
    std::vector<std::string> FriendsOf(const std::string& accountId) override {
        // find instead of operator[], so that asking about an unknown account gives an empty list
        // without adding an entry.
        auto it = friends.find(accountId);
        if (it == friends.end()) return {};
        return {it->second.begin(), it->second.end()};
    }
    std::map<std::string, std::set<std::string>> friends;
};

class Recorder final : public ChatTransport {
  public:
    // Nothing is sent on a wake; the frames stay queued until the test takes them.
    void Wake(ConnectionId c) override { woken.insert(c); }
    void Close(ConnectionId c, std::string_view) override { closed.insert(c); }
    std::set<ConnectionId> woken;
    std::set<ConnectionId> closed;
};

class Harness {
  public:
    explicit Harness(ChatLimits limits = {}) : service(MakeConfig(limits), friends, transport) {}

    std::string Token(const std::string& userId, std::int64_t expiresAt = NOW + 3600,
                      const std::string& session = {}) const {
        return issuer.Issue(userId, expiresAt, session);
    }

    // A new connection signed in as userId (with a token of that sign-in session, when given),
    // its Connected reply taken.
    ConnectionId Connect(const std::string& userId, const std::string& session = {}) {
        ConnectionId id = nextId++;
        service.Handle(id,
                       services::chat::Connect{
                           "chat",
                           "2.0",
                           userId,
                           {{"username", userId}, {"token", Token(userId, NOW + 3600, session)}}});
        Take(id);
        return id;
    }

    // Connected, watching its friends and itself, and Available.
    ConnectionId Online(const std::string& userId) {
        auto id = Connect(userId);
        // The list is read at this moment, so Befriend has to come before Online for the friend to
        // be watched.
        auto ids = friends.FriendsOf(userId);
        ids.push_back(userId);
        service.Handle(id, AddFriends{ids});
        service.Handle(id, SetStatus{STATUS_AVAILABLE, std::nullopt});
        // Clears the replies to this setup from the own queue only. The status sent to friends who
        // watch stays in theirs.
        Take(id);
        return id;
    }

    std::vector<ServerMessage> Take(ConnectionId id) {
        std::vector<ServerMessage> got;
        while (auto frame = service.TakeOutgoing(id)) {
            auto message = DecodeServerMessage(*frame);
            if (message) got.push_back(std::move(*message));
        }
        return got;
    }

    // Empties the whole queue and drops messages of other types, so a second call for another type
    // finds nothing.
    template <class T>
    std::vector<T> TakeOf(ConnectionId id) {
        std::vector<T> out;
        for (auto& m : Take(id))
            if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
        return out;
    }

    FakeFriends friends;
    Recorder transport;
    std::int64_t millis = 0;
    std::vector<std::string> log;
    services::rooms::TokenVerifier issuer{SECRET};
    // The sign-in sessions the backend would say have ended.
    std::set<std::string> endedSessions;
    // Declared after friends, transport, millis and log: members are built in this order and
    // destroyed in reverse, so what the service uses exists before it and outlives it.
    ChatService service;
    ConnectionId nextId = 1;

  private:
    ChatConfig MakeConfig(ChatLimits limits) {
        ChatConfig config;
        config.tokenSecret = SECRET;
        config.limits = limits;
        config.now = [] { return NOW; };
        config.monotonicMillis = [this] { return millis; };
        config.log = [this](std::string_view line) { log.emplace_back(line); };
        config.sessions = [this](std::string_view, std::string_view session) {
            return !endedSessions.count(std::string(session));
        };
        return config;
    }
};

}  // namespace chat_test

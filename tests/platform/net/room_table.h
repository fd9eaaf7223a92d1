#pragma once
// Several clients, each with its own World, at tables of one relay: the relay of this process
// (LocalTable) or shortstud-server's relay in this process on a loopback port (NetTable). Each
// World has a receiver that writes down every room event it hears and a "Seat" template whose
// network view writes down every call it runs.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../server/relay_server.h"
#include "engine/world.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "platform/net/net_room_client.h"
#include "platform/room_callbacks.h"
#include "services/rooms/token_verifier.h"

namespace room_test {

using namespace platform;

inline constexpr const char* SECRET = "the secret of this test relay, long enough";

inline std::string Text(const RpcValue& v) {
    if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&v)) return std::to_string(*f);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    return std::get<std::string>(v);
}

class Recorder : public RoomCallbacks {
  public:
    std::vector<std::string> heard;
    std::vector<std::string> Take() { return std::exchange(heard, {}); }

    void OnConnectedToMaster() override { heard.push_back("ConnectedToMaster"); }
    void OnJoinedLobby() override { heard.push_back("JoinedLobby"); }
    void OnCreatedRoom() override { heard.push_back("CreatedRoom"); }
    void OnJoinedRoom() override { heard.push_back("JoinedRoom"); }
    void OnCreateRoomFailed(int code, const std::string&) override { Failed("Create", code); }
    void OnJoinRoomFailed(int code, const std::string&) override { Failed("Join", code); }
    void OnJoinRandomFailed(int code, const std::string&) override { Failed("JoinRandom", code); }
    void OnLeftRoom() override { heard.push_back("LeftRoom"); }
    void OnPlayerEnteredRoom(int actor) override { Said("PlayerEntered", actor); }
    void OnPlayerLeftRoom(int actor) override { Said("PlayerLeft", actor); }
    void OnMasterClientSwitched(int actor) override { Said("MasterChanged", actor); }
    void OnRoomPropertiesUpdate() override { heard.push_back("RoomProperties"); }
    void OnPlayerPropertiesUpdate(int actor) override { Said("PlayerProperties", actor); }
    void OnDisconnected(const std::string& cause) override {
        heard.push_back("Disconnected " + cause);
    }

  private:
    void Failed(const char* what, int code) {
        heard.push_back(std::string(what) + "Failed " + std::to_string(code));
    }
    void Said(const char* what, int actor) {
        heard.push_back(std::string(what) + " " + std::to_string(actor));
    }
};

class Seat : public engine::Component {
  public:
    std::vector<std::string> heard;
    NetworkView& View() const { return *GetComponent<NetworkView>(); }

  protected:
    void Awake() override {
        auto* view = GetComponent<NetworkView>();
        if (!view) view = GetGameObject().AddComponent<NetworkView>();
        for (std::string method : {"SetA", "SetB", "Ping"}) {
            view->RegisterRpc(method, [this, method](const RpcArgs& args) {
                std::string line = method;
                for (const auto& a : args) line += " " + Text(a);
                heard.push_back(line);
            });
        }
    }
};

struct Client {
    std::unique_ptr<engine::World> world;
    local::RelayRoomClient* rooms = nullptr;
    Recorder* recorder = nullptr;

    std::vector<Seat*> Seats() const { return world->FindObjectsOfType<Seat>(); }
    Seat* SeatOf(int owner) const {
        for (auto* s : Seats())
            if (s->View().OwnerActorNumber() == owner) return s;
        return nullptr;
    }
};

inline services::rooms::RelayConfig TestRelayConfig(std::function<void(std::string_view)> log) {
    services::rooms::RelayConfig config;
    config.tokenSecret = SECRET;
    config.now = [] { return std::int64_t{1'700'000'000}; };
    config.log = std::move(log);
    return config;
}

class Table {
  public:
    virtual ~Table() = default;

    // A World with a room client that has the account's token, not yet connected.
    Client& NewClient(const std::string& userId, const std::string& token = "") {
        auto& c = *clients.emplace_back(std::make_unique<Client>());
        c.world = std::make_unique<engine::World>(clients.size());
        c.world->RegisterTemplate("Seat", [](engine::World& w, engine::GameObject* parent) {
            auto* o = w.CreateObject("Seat", parent);
            o->AddComponent<Seat>();
            return o;
        });
        engine::World::Scope scope(*c.world);
        c.recorder = c.world->CreateObject("Receiver")->AddComponent<Recorder>();
        auto service = MakeClient(*c.world);
        c.rooms = service.get();
        RoomService::Install(*c.world, std::move(service));
        c.rooms->SetAuthValues(
            {userId, userId, token.empty() ? issuer.Issue(userId, 1'800'000'000) : token});
        return c;
    }

    // Connected and in the lobby, with nothing left to hear.
    Client& InLobby(const std::string& userId) {
        Client& c = NewClient(userId);
        c.rooms->Connect("2.0");
        Settle();
        c.recorder->Take();
        return c;
    }

    // Steps every World one frame, n times, in the order they were made.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            for (auto& c : clients) c->world->Step(1.0 / 60.0);
    }

    // Steps the Worlds until everything sent so far has been handled by the relay and by every
    // client it was meant for (at least one frame).
    virtual void Settle() = 0;
    // The backend ends a sign-in session (a sign-out): the relay closes its connections.
    virtual void EndSession(const std::string& session) = 0;
    // Steps the Worlds until `done`, at most five seconds of the clock; whether it came.
    bool Until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frames(1);
            for (auto& c : clients)
                if (c->rooms->WaitForMessages(std::chrono::milliseconds(1))) break;
        }
        return true;
    }

    std::vector<std::string> RelayLog() {
        std::lock_guard lock(_logMutex);
        return _relayLog;
    }

    services::rooms::TokenVerifier issuer{SECRET};
    std::vector<std::unique_ptr<Client>> clients;

  protected:
    virtual std::unique_ptr<local::RelayRoomClient> MakeClient(engine::World& world) = 0;
    bool AnyWaiting() const {
        for (auto& c : clients)
            if (c->rooms->HasMessages()) return true;
        return false;
    }
    void LogLine(std::string_view line) {
        std::lock_guard lock(_logMutex);
        _relayLog.emplace_back(line);
    }

  private:
    std::mutex _logMutex;
    std::vector<std::string> _relayLog;
};

class LocalTable final : public Table {
  public:
    LocalTable() : relay(TestRelayConfig([this](std::string_view l) { LogLine(l); })) {}

    void Settle() override {
        Frames(1);
        for (int i = 0; i < 100 && AnyWaiting(); ++i) Frames(1);
    }

    void EndSession(const std::string& session) override { relay.Relay().EndSession(session); }

    local::LocalRelay relay;

  private:
    std::unique_ptr<local::RelayRoomClient> MakeClient(engine::World& world) override {
        return std::make_unique<local::LocalRoomClient>(relay, world);
    }
};

class NetTable final : public Table {
  public:
    explicit NetTable(std::function<void(server::RelayServiceOptions&)> adjust = {})
        : server(TestRelayConfig([this](std::string_view l) { LogLine(l); }), std::move(adjust)) {}
    ~NetTable() override { clients.clear(); }

    void Settle() override {
        // Bounded by frames and by the clock: a lost message fails the test instead of hanging.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int frame = 0; frame < 100000; ++frame) {
            Frames(1);
            if (Balanced() && !AnyWaiting()) return;
            if (std::chrono::steady_clock::now() > deadline) break;
            for (auto& c : clients)
                if (c->rooms->WaitForMessages(std::chrono::milliseconds(1))) break;
        }
        ADD_FAILURE() << "the relay and its clients did not settle";
    }

    // Every message sent (and every hang-up) has been handled by the relay, and every message it
    // addressed to a client has been read by that client.
    bool Balanced() const {
        std::uint64_t sent = 0, received = 0;
        for (auto& c : clients) {
            auto* net = static_cast<net::NetRoomClient*>(c->rooms);
            sent += net->SentCount() - net->MergedCount();
            received += net->ReceivedCount();
        }
        return sent == server.relay->MessagesIn() + server.relay->Departures() &&
               received == server.relay->MessagesOut();
    }

    void EndSession(const std::string& session) override { server.relay->EndSession(session); }

    server::testing::TestRelayServer server;

  private:
    std::unique_ptr<local::RelayRoomClient> MakeClient(engine::World& world) override {
        return std::make_unique<net::NetRoomClient>(world, net::NetRoomOptions{server.Url()});
    }
};

}  // namespace room_test

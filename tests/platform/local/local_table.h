/*
 * Runs several game clients against one relay in a single process and turns what they hear into
 * short strings that a test can compare as a whole sequence. A test makes clients through the
 * table, acts on their room client or seats, steps the Worlds by hand and then reads the recorded
 * lines. The relay and the token issuer share one secret, and the relay's clock stands still, so
 * results do not depend on the day the test runs.
 */
#pragma once
// Several clients, each with its own World, at tables of one in-process relay. Each World has a
// receiver that writes down every room event it hears and a "Seat" template whose network view
// writes down every call it runs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/world.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "platform/room_callbacks.h"
#include "services/rooms/token_verifier.h"

namespace local_test {

using namespace platform;

inline constexpr const char* SECRET = "the secret of this test relay, long enough";

// Tries the held type of the value in turn; the last line throws std::bad_variant_access if it is
// none of the four. Floats go through std::to_string, which prints six decimals, so 1.5 becomes
// "1.500000" and expected lines must be written that way.
inline std::string Text(const RpcValue& v) {
    if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&v)) return std::to_string(*f);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    return std::get<std::string>(v);
}

class Recorder : public RoomCallbacks {
  public:
    std::vector<std::string> heard;
    // Hands out the list and leaves an empty one behind, so the next call returns just what was
    // heard since this one.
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
    // The message text is dropped and the code kept: Failed("Join", 7) records "JoinFailed 7".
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
    // Adds a view when the object has none, which is what lets View() dereference without a check
    // once Awake has run.
    void Awake() override {
        auto* view = GetComponent<NetworkView>();
        if (!view) view = GetGameObject().AddComponent<NetworkView>();
        for (std::string method : {"SetA", "SetB", "Ping"}) {
            // The method name is captured by copy because the loop variable is gone after each
            // round. A call of SetA with 3 and true is recorded as "SetA 3 true".
            view->RegisterRpc(method, [this, method](const RpcArgs& args) {
                std::string line = method;
                for (const auto& a : args) line += " " + Text(a);
                heard.push_back(line);
            });
        }
    }
};

// Owns its World; the two raw pointers are borrowed and must not be deleted here.
struct Client {
    std::unique_ptr<engine::World> world;
    local::LocalRoomClient* rooms = nullptr;
    Recorder* recorder = nullptr;

    std::vector<Seat*> Seats() const { return world->FindObjectsOfType<Seat>(); }
    // Returns the first seat whose view has this owner, or null when this World has no such seat.
    Seat* SeatOf(int owner) const {
        for (auto* s : Seats())
            if (s->View().OwnerActorNumber() == owner) return s;
        return nullptr;
    }
};

class LocalTable {
  public:
    LocalTable() : relay(Config()) {}

    // A World with a room client that has the account's token, not yet connected.
    Client& NewClient(const std::string& userId, const std::string& token = "") {
        // Clients are held by pointer, so the returned reference stays valid when the vector
        // grows. The World's number is the size after adding, so the first client gets 1.
        auto& c = *clients.emplace_back(std::make_unique<Client>());
        c.world = std::make_unique<engine::World>(clients.size());
        c.world->RegisterTemplate("Seat", [](engine::World& w, engine::GameObject* parent) {
            auto* o = w.CreateObject("Seat", parent);
            o->AddComponent<Seat>();
            return o;
        });
        engine::World::Scope scope(*c.world);
        c.recorder = c.world->CreateObject("Receiver")->AddComponent<Recorder>();
        auto service = std::make_unique<local::LocalRoomClient>(relay, *c.world);
        // The raw pointer has to be taken before the move on the next line empties the unique_ptr.
        c.rooms = service.get();
        RoomService::Install(*c.world, std::move(service));
        // An empty token means one is issued for the user; any other text is passed on as it
        // stands, so a test can present a token of its own.
        c.rooms->SetAuthValues(
            {userId, userId, token.empty() ? issuer.Issue(userId, 1'800'000'000) : token});
        return c;
    }

    // Connected and in the lobby, with nothing left to hear.
    Client& InLobby(const std::string& userId) {
        Client& c = NewClient(userId);
        c.rooms->Connect("2.0");
        Frames(1);
        c.recorder->Take();
        return c;
    }

    // Steps every World one frame, n times, in the order they were made.
    void Frames(int n) {
        // Takes turns by frame, not by client: with two clients and n = 2 the order is first,
        // second, first, second.
        for (int i = 0; i < n; ++i)
            for (auto& c : clients) c->world->Step(1.0 / 60.0);
    }

    std::vector<std::string> relayLog;
    services::rooms::TokenVerifier issuer{SECRET};
    // The order of these members matters. The relay's log callback writes to relayLog, which is
    // therefore declared first, and the clients hold references to the relay, so they come last
    // and are destroyed first.
    local::LocalRelay relay;
    std::vector<std::unique_ptr<Client>> clients;

  private:
    services::rooms::RelayConfig Config() {
        services::rooms::RelayConfig config;
        config.tokenSecret = SECRET;
        config.now = [] { return std::int64_t{1'700'000'000}; };
        config.log = [this](std::string_view line) { relayLog.emplace_back(line); };
        return config;
    }
};

}  // namespace local_test

/*
 * Builds the factories from which the messenger gets its chat clients, either over the network to
 * a server's /chat or to a chat service held in this process. Both set-up functions end by handing
 * a factory and a new session backend to the messenger's Configure, inside a scope of the given
 * World. The embedded service is owned by shared pointers in its factory and its clients, while a
 * process-wide weak pointer lets EmbeddedChatFactory find it again. UseEmbeddedChat therefore has
 * to run before EmbeddedChatFactory can give anything but null.
 */
#include "app/chat_start.h"

#include "engine/log.h"
#include "platform/local/local_backend_service.h"
#include "platform/local/local_chat.h"
#include "platform/net/net_chat_client.h"
#include "platform/net/net_room_client.h"
#include "services/backend/api.h"
#include "social/messenger_manager.h"
#include "social/session_messenger_backend.h"

namespace app {
namespace {

// The embedded chat service and its friends source, alive as long as a client of it is.
struct EmbeddedChat {
    // Members are initialised in the order they are declared, so `backend` is set before
    // `friends`, and `friends` before the hub built from it. The lambda holds `this`, so the
    // object must stay at one address; make_shared sees to that.
    EmbeddedChat(services::chat::ChatConfig config, std::shared_ptr<services::backend::Api> api)
        : backend(std::move(api)),
          friends([this](const std::string& id) { return backend->FriendIds(id); }),
          hub(std::move(config), friends) {}
    std::shared_ptr<services::backend::Api> backend;
    services::chat::FunctionFriends friends;
    platform::local::LocalChat hub;
};

// A client of the embedded chat that keeps the chat alive until it is gone itself, whichever of
// the World's objects and statics goes first.
class OwningChatClient final : public platform::ChatClient {
  public:
    // The client is made from `_chat`, not from the parameter, which is already moved from by
    // then. This relies on `_chat` being declared before `_inner`.
    OwningChatClient(std::shared_ptr<EmbeddedChat> chat, platform::IChatClientListener& listener)
        : _chat(std::move(chat)), _inner(_chat->hub.MakeClient(listener)) {}
    void SetUseBackgroundWorkerForSending(bool on) override {
        _inner->SetUseBackgroundWorkerForSending(on);
    }
    bool Connect(const std::string& appId, const std::string& appVersion,
                 const platform::ChatAuthValues& auth) override {
        return _inner->Connect(appId, appVersion, auth);
    }
    void Service() override { _inner->Service(); }
    void Disconnect() override { _inner->Disconnect(); }
    platform::ChatState State() const override { return _inner->State(); }
    platform::ChatDisconnectCause DisconnectedCause() const override {
        return _inner->DisconnectedCause();
    }
    const std::string& UserId() const override { return _inner->UserId(); }
    bool AddFriends(const std::vector<std::string>& ids) override {
        return _inner->AddFriends(ids);
    }
    bool SetOnlineStatus(int status, std::optional<std::string> message) override {
        return _inner->SetOnlineStatus(status, std::move(message));
    }
    bool SendPrivateMessage(const std::string& target, const std::string& message) override {
        return _inner->SendPrivateMessage(target, message);
    }
    bool Subscribe(const std::vector<std::string>& channels) override {
        return _inner->Subscribe(channels);
    }
    bool Unsubscribe(const std::vector<std::string>& channels) override {
        return _inner->Unsubscribe(channels);
    }

  private:
    std::shared_ptr<EmbeddedChat> _chat;  // first in, last out
    std::unique_ptr<platform::ChatClient> _inner;
};

// Weak, so that this static does not prolong the service's life: once the last factory and client
// are gone, lock() gives null.
std::weak_ptr<EmbeddedChat>& LastEmbeddedChat() {
    static std::weak_ptr<EmbeddedChat> chat;
    return chat;
}

// The lambda's own copy of the pointer keeps the service alive even while no client exists.
platform::ChatClientFactory FactoryOf(std::shared_ptr<EmbeddedChat> chat) {
    return [chat](platform::IChatClientListener& listener) -> std::unique_ptr<platform::ChatClient> {
        return std::make_unique<OwningChatClient>(chat, listener);
    };
}

}  // namespace

platform::ChatClientFactory ServerChatFactory(const std::string& serverUrl) {
    auto address = platform::net::ParseRoomServerUrl(serverUrl);
    // An empty host marks an address that could not be used; the caller gets an empty factory to
    // test for.
    if (address.host.empty()) return nullptr;
    return platform::net::NetChatClientFactory(
        {.host = address.host, .port = address.port, .path = "/chat", .tls = address.tls});
}

platform::ChatClientFactory EmbeddedChatFactory() {
    auto chat = LastEmbeddedChat().lock();
    return chat ? FactoryOf(std::move(chat)) : nullptr;
}

bool UseServerChat(engine::World& world, const std::string& serverUrl) {
    auto factory = ServerChatFactory(serverUrl);
    // Checked before Configure, so a bad address leaves the messenger's set-up as it was.
    if (!factory) {
        engine::Log("Chat: " + serverUrl + " is not an http:// or https:// address; no chat");
        return false;
    }
    engine::World::Scope scope(world);
    ZidoDizi::MessengerManager::Configure(std::move(factory),
                                          std::make_shared<ZidoDizi::SessionMessengerBackend>());
    return true;
}

void UseEmbeddedChat(engine::World& world, const std::string& tokenSecret,
                     std::shared_ptr<services::backend::Api> backend) {
    // Without a secret or a backend it returns silently, with neither the messenger nor the
    // remembered service changed.
    if (tokenSecret.empty() || !backend) return;
    services::chat::ChatConfig config;
    config.tokenSecret = tokenSecret;
    // Has to come before `backend` is moved into the chat below; after that only `chat->backend`
    // is usable.
    config.sessions = platform::local::EmbeddedSessions(backend);
    config.log = [](std::string_view line) { engine::Log("chat: " + std::string(line)); };
    auto chat = std::make_shared<EmbeddedChat>(std::move(config), std::move(backend));
    // A second call replaces the remembered service, but clients of the earlier one keep theirs.
    LastEmbeddedChat() = chat;
    // The handler holds a weak pointer, so it does not itself keep the chat alive; a session that
    // ends after the chat is gone is ignored.
    platform::local::OnEndedSessions(*chat->backend, world,
                                     [weak = std::weak_ptr(chat)](const std::string& sessionId) {
                                         if (auto alive = weak.lock())
                                             alive->hub.Service().EndSession(sessionId);
                                     });
    engine::World::Scope scope(world);
    // Gives away this function's own pointer, so it comes after the last use of `chat`.
    ZidoDizi::MessengerManager::Configure(FactoryOf(std::move(chat)),
                                          std::make_shared<ZidoDizi::SessionMessengerBackend>());
}

}  // namespace app

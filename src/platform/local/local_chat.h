#pragma once
// The chat service of this process and its clients: the embedded game's chat, and the tests' many
// clients in one process. Everything runs on the main thread: a request reaches the service at
// once, what the service sends a client waits until that client's Service().
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/chat_service.h"
#include "services/chat/chat_service.h"

namespace platform::local {

class LocalChatClient;

class LocalChat final : private services::chat::ChatTransport {
  public:
    LocalChat(services::chat::ChatConfig config, services::chat::FriendsSource& friends);
    ~LocalChat() override;

    std::unique_ptr<ChatClient> MakeClient(IChatClientListener& listener);
    ChatClientFactory Factory();

    services::chat::ChatService& Service() { return _service; }
    // Breaks the connection of this account as a lost network would; false when not connected.
    bool Drop(const std::string& userId);

  private:
    friend class LocalChatClient;
    void Wake(services::chat::ConnectionId) override {}
    void Close(services::chat::ConnectionId connection, std::string_view reason) override;

    services::chat::ConnectionId Attach(LocalChatClient& client);
    void Detach(services::chat::ConnectionId connection);

    services::chat::ChatService _service;
    services::chat::ConnectionId _nextConnection = 1;
    std::map<services::chat::ConnectionId, LocalChatClient*> _clients;
};

class LocalChatClient final : public ChatClient {
  public:
    LocalChatClient(LocalChat& chat, IChatClientListener& listener);
    ~LocalChatClient() override;

    void SetUseBackgroundWorkerForSending(bool) override {}
    bool Connect(const std::string& appId, const std::string& appVersion,
                 const ChatAuthValues& auth) override;
    void Service() override;
    void Disconnect() override;
    ChatState State() const override { return _state; }
    ChatDisconnectCause DisconnectedCause() const override { return _cause; }
    const std::string& UserId() const override { return _userId; }

    bool AddFriends(const std::vector<std::string>& userIds) override;
    bool SetOnlineStatus(int status, std::optional<std::string> message) override;
    bool SendPrivateMessage(const std::string& target, const std::string& message) override;
    bool Subscribe(const std::vector<std::string>& channels) override;
    bool Unsubscribe(const std::vector<std::string>& channels) override;

  private:
    friend class LocalChat;
    bool Request(services::chat::ClientMessage message);
    void SetState(ChatState state);
    void Ended(ChatDisconnectCause cause);
    void Deliver(const services::chat::ServerMessage& message);

    LocalChat& _chat;
    IChatClientListener& _listener;
    services::chat::ConnectionId _connection = 0;
    ChatState _state = ChatState::Disconnected;
    ChatDisconnectCause _cause = ChatDisconnectCause::None;
    std::string _userId;
    std::string _pendingUserId;
    // Set when the service closed the connection; told at the next Service().
    std::optional<ChatDisconnectCause> _closedBy;
    bool _refused = false;
};

}  // namespace platform::local

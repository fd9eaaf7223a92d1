/*
 * Joins chat clients to a chat service in the same process by direct calls, with a connection
 * number in place of a socket. A request goes straight into the service, while its answers wait
 * there until the client's Service() takes, decodes and dispatches them. A close from the
 * service's side only marks the client through `_closedBy`; the client's next Service() detaches
 * it and tells the listener. Nothing here locks, so the chat and its clients must stay on one
 * thread.
 */
#include "platform/local/local_chat.h"

#include "platform/local/chat_dispatch.h"

namespace platform::local {

namespace chat = services::chat;

LocalChat::LocalChat(chat::ChatConfig config, chat::FriendsSource& friends)
    : _service(std::move(config), friends, *this) {}

// A client may be destroyed after the chat: with its connection at 0, its destructor no longer
// calls Detach on a chat that is gone.
LocalChat::~LocalChat() {
    for (auto& [id, client] : _clients) client->_connection = 0;
}

std::unique_ptr<ChatClient> LocalChat::MakeClient(IChatClientListener& listener) {
    return std::make_unique<LocalChatClient>(*this, listener);
}

ChatClientFactory LocalChat::Factory() {
    // The factory holds a plain pointer to this chat and must not be called after it is destroyed.
    return [this](IChatClientListener& listener) { return MakeClient(listener); };
}

chat::ConnectionId LocalChat::Attach(LocalChatClient& client) {
    // Numbers start at 1 and are not reused, which leaves 0 to mean "no connection".
    auto id = _nextConnection++;
    _clients[id] = &client;
    return id;
}

void LocalChat::Detach(chat::ConnectionId connection) {
    // Out of the map before the service is told, so a Close for this connection finds no client to
    // mark.
    _clients.erase(connection);
    _service.Disconnect(connection);
}

void LocalChat::Close(chat::ConnectionId connection, std::string_view) {
    auto it = _clients.find(connection);
    if (it == _clients.end()) return;
    auto* client = it->second;
    // The client's state tells a lost session from a refused sign-in. A Disconnected message still
    // in the queue replaces this cause with its own when it is delivered.
    client->_closedBy = client->_state == ChatState::Connected
                            ? ChatDisconnectCause::ServerClosed
                            : ChatDisconnectCause::AuthenticationRefused;
}

bool LocalChat::Drop(const std::string& userId) {
    for (auto& [id, client] : _clients) {
        // Clients already marked are passed over, so with two connected as "ann" a first call
        // drops the older connection and a second call the other.
        if (client->_userId != userId || client->_closedBy) continue;
        client->_closedBy = ChatDisconnectCause::ConnectionLost;
        return true;
    }
    return false;
}

LocalChatClient::LocalChatClient(LocalChat& chat, IChatClientListener& listener)
    : _chat(chat), _listener(listener) {}

LocalChatClient::~LocalChatClient() {
    if (_connection) _chat.Detach(_connection);
}

void LocalChatClient::SetState(ChatState state) {
    if (_state == state) return;
    _state = state;
    _listener.OnChatStateChange(state);
}

bool LocalChatClient::Connect(const std::string& appId, const std::string& appVersion,
                              const ChatAuthValues& auth) {
    if (_state != ChatState::Disconnected) return false;
    _cause = ChatDisconnectCause::None;
    _closedBy.reset();
    // Attached and set to Connecting before the service handles the sign-in: a Close during that
    // call must find the client, and find it not yet connected. True means only that the request
    // was made; the outcome arrives through Service().
    _connection = _chat.Attach(*this);
    _pendingUserId = auth.UserId;
    SetState(ChatState::Connecting);
    _chat._service.Handle(_connection,
                          chat::Connect{appId, appVersion, auth.UserId, auth.Parameters});
    return true;
}

bool LocalChatClient::Request(chat::ClientMessage message) {
    // Between the close and the next Service() the state still says Connected, so `_closedBy` has
    // to be checked as well.
    if (_state != ChatState::Connected || _closedBy) return false;
    _chat._service.Handle(_connection, std::move(message));
    return true;
}

bool LocalChatClient::AddFriends(const std::vector<std::string>& userIds) {
    return Request(chat::AddFriends{userIds});
}
bool LocalChatClient::SetOnlineStatus(int status, std::optional<std::string> message) {
    return Request(chat::SetStatus{status, std::move(message)});
}
bool LocalChatClient::SendPrivateMessage(const std::string& target, const std::string& message) {
    return Request(chat::SendPrivate{target, message});
}
bool LocalChatClient::Subscribe(const std::vector<std::string>& channels) {
    return Request(chat::Subscribe{channels});
}
bool LocalChatClient::Unsubscribe(const std::vector<std::string>& channels) {
    return Request(chat::Unsubscribe{channels});
}

void LocalChatClient::Disconnect() {
    if (_state == ChatState::Disconnected) return;
    Ended(ChatDisconnectCause::DisconnectByClient);
}

// The cause is taken by value because the reset below destroys the optional it may come from. The
// fields are settled before OnDisconnected, so the listener can call Connect from there.
void LocalChatClient::Ended(ChatDisconnectCause cause) {
    if (_connection) {
        auto connection = _connection;
        _connection = 0;
        _chat.Detach(connection);
    }
    _closedBy.reset();
    _userId.clear();
    _cause = cause;
    SetState(ChatState::Disconnected);
    _listener.OnDisconnected();
}

void LocalChatClient::Service() {
    // What the service queued before it closed the connection is still delivered (a refusal says
    // why), then the end.
    while (_connection) {
        auto frame = _chat._service.TakeOutgoing(_connection);
        if (!frame) break;
        auto message = chat::DecodeServerMessage(*frame);
        if (message) Deliver(*message);
    }
    if (_closedBy) Ended(*_closedBy);
}

void LocalChatClient::Deliver(const chat::ServerMessage& message) {
    DispatchChatMessage(_listener, message, _userId,
                        {.connected =
                             [this](const std::string& userId) {
                                 // The id is stored before the state changes, so a listener can
                                 // read UserId() in OnChatStateChange.
                                 _userId = userId;
                                 SetState(ChatState::Connected);
                             },
                         .refused = nullptr,
                         .ended = [this](ChatDisconnectCause cause) { _closedBy = cause; }});
}

}  // namespace platform::local

#pragma once
// The chat client over shortstud-server's WebSocket path /chat. A worker thread owns the socket:
// it connects, sends what the game queued and reads what the server sends into an inbox, which
// Service() hands to the listener on the calling thread. Over TLS (the server behind a reverse
// proxy at an https:// address) the server's certificate is checked against the system's
// authorities and the host name, as the room client does.
#include <memory>
#include <string>

#include "platform/chat_service.h"

namespace platform::net {

struct ChatServerAddress {
    std::string host;  // "127.0.0.1", "chat.example.org"
    std::string port;  // "8080"
    std::string path = "/chat";
    bool tls = false;
    // A PEM file of certificate authorities trusted besides the system's (a server with an
    // authority of its own); empty: the system's only.
    std::string extraAuthorities = {};
};

std::unique_ptr<ChatClient> MakeNetChatClient(IChatClientListener& listener,
                                              ChatServerAddress address);
ChatClientFactory NetChatClientFactory(ChatServerAddress address);

}  // namespace platform::net

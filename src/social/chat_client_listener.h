#pragma once
// A component that receives a chat client's callbacks. Every callback does nothing except
// DebugReturn, which writes the message to the log; the messenger overrides what it needs.
#include "engine/component.h"
#include "platform/chat_service.h"

namespace ZidoDizi {

class ChatClientListener : public engine::Component, public platform::IChatClientListener {
  public:
    void DebugReturn(platform::ChatDebugLevel level, const std::string& message) override;
    void OnDisconnected() override {}
    void OnConnected() override {}
    void OnChatStateChange(platform::ChatState) override {}
    void OnGetMessages(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void OnPrivateMessage(const std::string&, const std::string&, const std::string&) override {}
    void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
    void OnUnsubscribed(const std::vector<std::string>&) override {}
    void OnStatusUpdate(const std::string&, int, bool, const std::string&) override {}
    // Not for overriding.
    void OnUserSubscribed(const std::string&, const std::string&) final {}
    void OnUserUnsubscribed(const std::string&, const std::string&) final {}
};

}  // namespace ZidoDizi

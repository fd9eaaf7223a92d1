#pragma once
// The members of each chat message, listed once, for writing the text form and for reading it.
// Each entry is (member name in the text form, member, when it is written). Internal to
// services/chat.
#include <string_view>
#include <type_traits>

#include "services/chat/chat_messages.h"

namespace services::chat::detail {

// A member is written always, or left out while it is empty (false, ""), which a reader takes
// for the same: a presence without a status message, a refusal that names no addressee. An
// absent optional is never written.
enum class Written { Always, UnlessEmpty };

template <class T>
constexpr std::string_view KIND_NAME = "";
#define SHORTSTUD_CHAT_KIND(Type, name) \
    template <>                         \
    inline constexpr std::string_view KIND_NAME<Type> = name;
SHORTSTUD_CHAT_KIND(Connect, "Connect")
SHORTSTUD_CHAT_KIND(AddFriends, "AddFriends")
SHORTSTUD_CHAT_KIND(SetStatus, "SetStatus")
SHORTSTUD_CHAT_KIND(SendPrivate, "SendPrivate")
SHORTSTUD_CHAT_KIND(Subscribe, "Subscribe")
SHORTSTUD_CHAT_KIND(Unsubscribe, "Unsubscribe")
SHORTSTUD_CHAT_KIND(Connected, "Connected")
SHORTSTUD_CHAT_KIND(Refused, "Refused")
SHORTSTUD_CHAT_KIND(StatusUpdate, "Status")
SHORTSTUD_CHAT_KIND(PrivateMessage, "PrivateMessage")
SHORTSTUD_CHAT_KIND(TopicMessage, "TopicMessage")
SHORTSTUD_CHAT_KIND(Subscribed, "Subscribed")
SHORTSTUD_CHAT_KIND(Unsubscribed, "Unsubscribed")
SHORTSTUD_CHAT_KIND(Disconnected, "Disconnected")
#undef SHORTSTUD_CHAT_KIND

template <class M, class T>
constexpr bool IS = std::is_same_v<std::remove_const_t<M>, T>;

// Calls f(name, member, written) for every member of m, in text-form order. M may be const.
template <class M, class F>
void Fields(M& m, F&& f) {
    constexpr auto ALWAYS = Written::Always;
    constexpr auto UNLESS_EMPTY = Written::UnlessEmpty;
    if constexpr (IS<M, Connect>) {
        f("appId", m.appId, ALWAYS);
        f("appVersion", m.appVersion, ALWAYS);
        f("userId", m.userId, ALWAYS);
        f("params", m.params, ALWAYS);
    } else if constexpr (IS<M, AddFriends>) {
        f("ids", m.ids, ALWAYS);
    } else if constexpr (IS<M, SetStatus>) {
        f("status", m.status, ALWAYS);
        f("message", m.message, ALWAYS);
    } else if constexpr (IS<M, SendPrivate>) {
        f("to", m.to, ALWAYS);
        f("text", m.text, ALWAYS);
    } else if constexpr (IS<M, Subscribe> || IS<M, Unsubscribe> || IS<M, Unsubscribed>) {
        f("topics", m.topics, ALWAYS);
    } else if constexpr (IS<M, Connected>) {
        f("userId", m.userId, ALWAYS);
    } else if constexpr (IS<M, Refused>) {
        f("request", m.request, ALWAYS);
        f("reason", m.reason, ALWAYS);
        f("to", m.to, UNLESS_EMPTY);
    } else if constexpr (IS<M, StatusUpdate>) {
        f("user", m.user, ALWAYS);
        f("status", m.status, ALWAYS);
        f("gotMessage", m.gotMessage, UNLESS_EMPTY);
        f("message", m.message, UNLESS_EMPTY);
    } else if constexpr (IS<M, PrivateMessage>) {
        f("sender", m.sender, ALWAYS);
        f("text", m.text, ALWAYS);
    } else if constexpr (IS<M, TopicMessage>) {
        f("topic", m.topic, ALWAYS);
        f("sender", m.sender, ALWAYS);
        f("text", m.text, ALWAYS);
    } else if constexpr (IS<M, Subscribed>) {
        f("topics", m.topics, ALWAYS);
        f("results", m.results, ALWAYS);
    } else if constexpr (IS<M, Disconnected>) {
        f("reason", m.reason, ALWAYS);
    } else {
        static_assert(!sizeof(M*), "a chat message without a member list");
    }
}

}  // namespace services::chat::detail

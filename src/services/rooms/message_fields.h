/*
 * Gives each message struct a kind name and an ordered, compile-time walk over its members as
 * (name, reference) pairs. Fields instantiates the visitor for each member's type, so a visitor
 * has to accept strings, numbers, bools, enums, property maps, lists and nested structs, and can
 * call Fields again on the nested ones. Since the references keep the constness of m, one list
 * serves both a visitor that reads members and one that fills them in. A member added to a struct
 * but not listed here still compiles and is simply not visited.
 */
#pragma once
// The members of each message, listed once, for the text form and the size estimate. Each entry
// is (member name in the text form, member). Internal to services/rooms.
#include <string_view>
#include <type_traits>

#include "services/rooms/messages.h"

namespace services::rooms::detail {

// The general template lets KIND_NAME<T> compile for a type without a specialization below, so a
// forgotten entry is not caught here, whereas Fields stops the build. AuthValues, RoomOptions,
// PlayerInfo, NetworkObject and RoomSnapshot have no entry because they only occur inside other
// messages.
template <class T>
constexpr std::string_view KIND_NAME = "";
// #Type turns the identifier itself into the name: SHORTSTUD_ROOMS_KIND(JoinRoom) makes
// KIND_NAME<JoinRoom> "JoinRoom". Renaming a struct therefore also changes its kind in the text
// form.
#define SHORTSTUD_ROOMS_KIND(Type) \
    template <>                    \
    inline constexpr std::string_view KIND_NAME<Type> = #Type;
SHORTSTUD_ROOMS_KIND(Connect)
SHORTSTUD_ROOMS_KIND(SetNickname)
SHORTSTUD_ROOMS_KIND(SetPlayerProperties)
SHORTSTUD_ROOMS_KIND(CreateRoom)
SHORTSTUD_ROOMS_KIND(JoinRoom)
SHORTSTUD_ROOMS_KIND(JoinRandomRoom)
SHORTSTUD_ROOMS_KIND(LeaveRoom)
SHORTSTUD_ROOMS_KIND(SetRoomProperties)
SHORTSTUD_ROOMS_KIND(Instantiate)
SHORTSTUD_ROOMS_KIND(Destroy)
SHORTSTUD_ROOMS_KIND(RemoteCall)
SHORTSTUD_ROOMS_KIND(Connected)
SHORTSTUD_ROOMS_KIND(JoinedLobby)
SHORTSTUD_ROOMS_KIND(Disconnected)
SHORTSTUD_ROOMS_KIND(JoinedRoom)
SHORTSTUD_ROOMS_KIND(JoinFailed)
SHORTSTUD_ROOMS_KIND(LeftRoom)
SHORTSTUD_ROOMS_KIND(PlayerEntered)
SHORTSTUD_ROOMS_KIND(PlayerLeft)
SHORTSTUD_ROOMS_KIND(MasterChanged)
SHORTSTUD_ROOMS_KIND(NicknameChanged)
SHORTSTUD_ROOMS_KIND(RoomPropertiesChanged)
SHORTSTUD_ROOMS_KIND(PlayerPropertiesChanged)
SHORTSTUD_ROOMS_KIND(Instantiated)
SHORTSTUD_ROOMS_KIND(Destroyed)
SHORTSTUD_ROOMS_KIND(RemoteCalled)
#undef SHORTSTUD_ROOMS_KIND

template <class M, class T>
constexpr bool IS = std::is_same_v<std::remove_const_t<M>, T>;

// Calls f(name, member) for every member of m, in text-form order. M may be const.
template <class M, class F>
void Fields(M& m, F&& f) {
    // The chain needs if constexpr because each branch names members that other types lack;
    // branches not taken are never instantiated. IS drops const from M, so const and mutable
    // messages share a branch.
    if constexpr (IS<M, AuthValues>) {
        f("userId", m.userId);
        f("username", m.username);
        f("token", m.token);
    } else if constexpr (IS<M, Connect>) {
        f("appVersion", m.appVersion);
        f("nickname", m.nickname);
        f("auth", m.auth);
    } else if constexpr (IS<M, SetNickname>) {
        f("nickname", m.nickname);
    } else if constexpr (IS<M, SetPlayerProperties>) {
        f("actorNumber", m.actorNumber);
        f("properties", m.properties);
    } else if constexpr (IS<M, RoomOptions>) {
        f("maxPlayers", m.maxPlayers);
        f("customProperties", m.customProperties);
        f("listedProperties", m.listedProperties);
        f("isVisible", m.isVisible);
        f("isOpen", m.isOpen);
    } else if constexpr (IS<M, CreateRoom>) {
        f("name", m.name);
        f("options", m.options);
    } else if constexpr (IS<M, JoinRoom>) {
        f("name", m.name);
    } else if constexpr (IS<M, JoinRandomRoom>) {
        f("expectedProperties", m.expectedProperties);
        f("expectedMaxPlayers", m.expectedMaxPlayers);
    } else if constexpr (IS<M, LeaveRoom> || IS<M, JoinedLobby> || IS<M, LeftRoom>) {
        // no members
    } else if constexpr (IS<M, SetRoomProperties>) {
        f("properties", m.properties);
    } else if constexpr (IS<M, Instantiate>) {
        f("viewId", m.viewId);
        f("templateName", m.templateName);
        f("roomObject", m.roomObject);
    } else if constexpr (IS<M, Destroy> || IS<M, Destroyed>) {
        f("viewId", m.viewId);
    } else if constexpr (IS<M, RemoteCall>) {
        f("viewId", m.viewId);
        f("method", m.method);
        f("args", m.args);
        // An enum, like kind in JoinFailed, so a visitor needs a case for enumerations beside the
        // one for integers.
        f("target", m.target);
    } else if constexpr (IS<M, Connected>) {
        f("userId", m.userId);
    } else if constexpr (IS<M, Disconnected>) {
        f("reason", m.reason);
    } else if constexpr (IS<M, PlayerInfo>) {
        f("actorNumber", m.actorNumber);
        f("userId", m.userId);
        f("nickname", m.nickname);
        f("properties", m.properties);
    } else if constexpr (IS<M, NetworkObject>) {
        f("viewId", m.viewId);
        f("templateName", m.templateName);
        f("owner", m.owner);
    } else if constexpr (IS<M, RoomSnapshot>) {
        f("name", m.name);
        f("maxPlayers", m.maxPlayers);
        f("isOpen", m.isOpen);
        f("isVisible", m.isVisible);
        f("listedProperties", m.listedProperties);
        f("properties", m.properties);
        f("masterActorNumber", m.masterActorNumber);
        f("players", m.players);
        f("objects", m.objects);
    } else if constexpr (IS<M, JoinedRoom>) {
        f("created", m.created);
        f("actorNumber", m.actorNumber);
        // The deepest nesting: the snapshot holds lists of PlayerInfo and NetworkObject, and each
        // PlayerInfo holds a property map, all reached by calling Fields again.
        f("room", m.room);
    } else if constexpr (IS<M, JoinFailed>) {
        f("kind", m.kind);
        f("reason", m.reason);
    } else if constexpr (IS<M, PlayerEntered>) {
        f("player", m.player);
    } else if constexpr (IS<M, PlayerLeft>) {
        f("actorNumber", m.actorNumber);
    } else if constexpr (IS<M, MasterChanged>) {
        f("masterActorNumber", m.masterActorNumber);
    } else if constexpr (IS<M, NicknameChanged>) {
        f("actorNumber", m.actorNumber);
        f("nickname", m.nickname);
    } else if constexpr (IS<M, RoomPropertiesChanged>) {
        f("sender", m.sender);
        f("properties", m.properties);
    } else if constexpr (IS<M, PlayerPropertiesChanged>) {
        f("actorNumber", m.actorNumber);
        f("properties", m.properties);
    } else if constexpr (IS<M, Instantiated>) {
        f("object", m.object);
    } else if constexpr (IS<M, RemoteCalled>) {
        f("sender", m.sender);
        f("viewId", m.viewId);
        f("method", m.method);
        f("args", m.args);
    } else {
        // The condition has to depend on M, so that it is evaluated only when this branch is
        // instantiated. sizeof(M*) is never zero, so a type that gets here stops the build.
        static_assert(!sizeof(M*), "a message type without a member list");
    }
}

}  // namespace services::rooms::detail

#pragma once
// A component that hears the room service's events for its client (room_service.h). Every
// handler does nothing unless overridden; the room client calls them at the start of a frame, on
// the main thread, on every active receiver of its World in creation order. Failure codes are
// RoomError values. A player's details are in RoomService::Of(world).CurrentRoom().
#include <string>

#include "engine/component.h"

namespace platform {

class RoomCallbacks : public engine::Component {
  public:
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnCreatedRoom() {}
    virtual void OnJoinedRoom() {}
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*reason*/) {}
    virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*reason*/) {}
    virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*reason*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(int /*actorNumber*/) {}
    virtual void OnPlayerLeftRoom(int /*actorNumber*/) {}
    virtual void OnMasterClientSwitched(int /*newMasterActorNumber*/) {}
    virtual void OnRoomPropertiesUpdate() {}
    virtual void OnPlayerPropertiesUpdate(int /*actorNumber*/) {}
    virtual void OnDisconnected(const std::string& /*cause*/) {}
};

}  // namespace platform

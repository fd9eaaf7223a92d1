#pragma once
// The network identity of an object at an online table: a view id, the actor that owns it, and
// remote calls by name. A call runs on the sending client at once, before Rpc returns, and on
// every other client of the room when their next frame starts. With no room behind it (a table on
// this device only) a view simply runs its calls here.
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/component.h"

namespace platform {

using RpcValue = std::variant<int, float, bool, std::string>;
using RpcArgs = std::vector<RpcValue>;

enum class RpcTarget {
    All,          // everybody in the room now
    AllBuffered,  // and, in send order, everybody who joins later
};

class NetworkView : public engine::Component {
  public:
    using Handler = std::function<void(const RpcArgs&)>;

    // What carries calls to the other clients; installed by the room client.
    class Link {
      public:
        virtual ~Link() = default;
        virtual void Send(NetworkView& view, const std::string& method, RpcTarget target,
                          const RpcArgs& args) = 0;
    };

    int ViewId() const { return _viewId; }
    // The owning actor's number; 0 for an object that belongs to the room.
    int OwnerActorNumber() const { return _owner; }
    bool IsRoomObject() const { return _owner == 0; }
    // This client owns the object (or, for a room object, is the master client).
    bool IsMine() const { return _isMine ? _isMine() : true; }
    bool Networked() const { return _link != nullptr; }

    void RegisterRpc(const std::string& method, Handler handler);
    void Rpc(const std::string& method, RpcTarget target, RpcArgs args);
    // A call that arrived from the room. An unknown method or arguments of the wrong kinds are
    // dropped with a log line: peers never crash a client.
    void Receive(const std::string& method, const RpcArgs& args);

    // Installed by the room client; a null link makes the view local again.
    void Connect(Link* link, int viewId, int owner, std::function<bool()> isMine);

    // An object built with its scene has a fixed view id (1 to 99999), the same on every client,
    // and belongs to the room: the master client sends its calls. Set it where the scene is
    // built; the room client connects the view when it is in a room.
    void SetSceneViewId(int id);
    int SceneViewId() const { return _sceneViewId; }

    // Typed reads of one argument, nothing when it is missing or of another kind.
    static const int* IntArg(const RpcArgs& args, std::size_t i);
    static const float* FloatArg(const RpcArgs& args, std::size_t i);
    static const bool* BoolArg(const RpcArgs& args, std::size_t i);
    static const std::string* StringArg(const RpcArgs& args, std::size_t i);

  private:
    std::map<std::string, Handler> _handlers;
    Link* _link = nullptr;
    int _viewId = 0;
    int _owner = 0;
    int _sceneViewId = 0;
    std::function<bool()> _isMine;
};

}  // namespace platform

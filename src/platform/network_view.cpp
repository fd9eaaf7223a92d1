/*
 * Keeps a table of handlers by method name and runs calls through it, whether Rpc made them here
 * or they came in through Receive. Connect sets the link that carries Rpc calls outward, and
 * SetSceneViewId hands the view to the world's room service.
 */
#include "platform/network_view.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/room_service.h"

namespace platform {

void NetworkView::RegisterRpc(const std::string& method, Handler handler) {
    _handlers[method] = std::move(handler);
}

void NetworkView::Rpc(const std::string& method, RpcTarget target, RpcArgs args) {
    // The link gets the call before the local handler runs, so calls that handler makes in turn
    // are sent after this one.
    if (_link) _link->Send(*this, method, target, args);
    Receive(method, args);
}

void NetworkView::Receive(const std::string& method, const RpcArgs& args) {
    auto it = _handlers.find(method);
    if (it == _handlers.end()) {
        engine::Log("Remote call " + method + " on view " + std::to_string(_viewId) +
                    " has no receiver; dropped");
        return;
    }
    // Copy: the handler may register or replace handlers.
    Handler handler = it->second;
    handler(args);
}

void NetworkView::Connect(Link* link, int viewId, int owner, std::function<bool()> isMine) {
    _link = link;
    _viewId = viewId;
    _owner = owner;
    _isMine = std::move(isMine);
}

void NetworkView::SetSceneViewId(int id) {
    _sceneViewId = id;
    RoomService::Of(GetGameObject().GetWorld()).AttachSceneView(*this);
}

// get_if matches the exact kind and converts nothing: an int 1 read with FloatArg gives null. The
// pointer refers into the vector, so it must not outlive it.
const int* NetworkView::IntArg(const RpcArgs& a, std::size_t i) {
    return i < a.size() ? std::get_if<int>(&a[i]) : nullptr;
}
const float* NetworkView::FloatArg(const RpcArgs& a, std::size_t i) {
    return i < a.size() ? std::get_if<float>(&a[i]) : nullptr;
}
const bool* NetworkView::BoolArg(const RpcArgs& a, std::size_t i) {
    return i < a.size() ? std::get_if<bool>(&a[i]) : nullptr;
}
const std::string* NetworkView::StringArg(const RpcArgs& a, std::size_t i) {
    return i < a.size() ? std::get_if<std::string>(&a[i]) : nullptr;
}

}  // namespace platform

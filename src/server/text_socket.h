#pragma once
// One WebSocket connection of a text-frame service (chat, tables) on the service's strand: the
// accept with its timeouts (pings at half an idle time of 30 seconds, so a dropped peer ends
// within it), the time it has to sign in, one small frame before it has, the read loop, writes in
// order, and the close once what is queued has gone out. The service behind it says what a frame
// does, what goes out next and what its going means.
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "server/http_server.h"
#include "server/unauthenticated.h"

namespace server {

class TextSocket : public std::enable_shared_from_this<TextSocket> {
  public:
    using CloseCode = boost::beast::websocket::close_code;

    TextSocket(boost::beast::tcp_stream&& stream,
               std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated);
    virtual ~TextSocket() = default;

    // Accepts the upgrade with the frame of at most MAX_UNAUTHENTICATED_FRAME_BYTES a peer may send
    // before it signs in, and closes the connection when it has not signed in by `signInTime`.
    void Start(boost::beast::flat_buffer&& buffer, Request&& request,
               std::chrono::milliseconds signInTime);
    // What is queued goes out first, then the close.
    void CloseAfterWrites(CloseCode code, std::string reason);
    void CloseNow(CloseCode code, std::string_view reason);
    // Writes what the service has for this connection, one frame after another.
    void Pump();
    bool Gone() const { return _gone; }

  protected:
    // Signed in: the frames may be as large as `maxFrameBytes`; the connection no longer counts
    // against its peer's share of those not signed in.
    void SignedIn(std::size_t maxFrameBytes);
    bool IsSignedIn() const { return _signedIn; }
    bool Closing() const { return _closing; }

    // A frame that arrived while the connection is not closing. Reading goes on while it says so.
    virtual bool OnFrame(std::string text) = 0;
    // The next frame to write, if any.
    virtual std::shared_ptr<const std::string> NextFrame() = 0;
    // The connection has ended, whichever way.
    virtual void OnGone() = 0;

  private:
    void Read();
    void End();

    boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
    boost::asio::steady_timer _signInTimer;
    std::shared_ptr<UnauthenticatedConnections::Slot> _unauthenticated;
    boost::beast::flat_buffer _buffer;
    bool _signedIn = false;
    bool _writing = false;
    bool _closing = false;
    bool _closeSent = false;
    bool _gone = false;
    CloseCode _closeCode = CloseCode::normal;
    std::string _closeReason;
};

}  // namespace server

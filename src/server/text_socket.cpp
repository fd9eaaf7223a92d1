/*
 * Carries one WebSocket connection from the handshake to its end. Reading repeats for as long as
 * OnFrame returns true, and Pump writes the frames NextFrame gives, one at a time. Each pending
 * operation holds a shared pointer to the socket, which keeps it alive until its handler has run;
 * so it must be owned by a shared_ptr before Start. Failures and finished closes meet in End.
 */
#include "server/text_socket.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

namespace server {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

TextSocket::TextSocket(beast::tcp_stream&& stream,
                       std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated)
    : _ws(std::move(stream)),
      _signInTimer(_ws.get_executor()),
      _unauthenticated(std::move(unauthenticated)) {}

void TextSocket::Start(beast::flat_buffer&& buffer, Request&& request,
                       std::chrono::milliseconds signInTime) {
    _buffer = std::move(buffer);
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(30);
    timeouts.keep_alive_pings = true;
    _ws.set_option(timeouts);
    _ws.read_message_max(MAX_UNAUTHENTICATED_FRAME_BYTES);
    _ws.text(true);
    _ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->End();
        self->Read();
    });
    // A connection that answers pings but never signs in would hold its socket for ever.
    _signInTimer.expires_after(signInTime);
    _signInTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        // Cancelling cannot recall a handler that is already queued, so the flags are checked as
        // well as the error.
        if (ec || self->_gone || self->_signedIn) return;
        self->CloseAfterWrites(CloseCode::policy_error, "no sign-in in time");
    });
}

void TextSocket::SignedIn(std::size_t maxFrameBytes) {
    _signedIn = true;
    _signInTimer.cancel();
    _unauthenticated.reset();
    _ws.read_message_max(maxFrameBytes);
}

void TextSocket::Read() {
    _ws.async_read(_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->End();
        std::string text = beast::buffers_to_string(self->_buffer.data());
        self->_buffer.consume(self->_buffer.size());
        if (self->_closing) return;
        if (self->OnFrame(std::move(text))) self->Read();
    });
}

void TextSocket::Pump() {
    // The stream allows one write at a time. A call during a write may return, because that
    // write's handler pumps again.
    if (_writing || _gone) return;
    auto frame = NextFrame();
    if (!frame) {
        if (_closing) CloseNow(_closeCode, _closeReason);
        return;
    }
    _writing = true;
    // The handler holds the frame, as its bytes must last until the write is done.
    _ws.async_write(boost::asio::buffer(*frame),
                    [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
                        self->_writing = false;
                        if (ec) return self->End();
                        self->Pump();
                    });
}

void TextSocket::CloseAfterWrites(CloseCode code, std::string reason) {
    if (_closing) return;
    // Set before Pump, which closes once NextFrame has nothing left; during a write, that happens
    // from its handler.
    _closing = true;
    _closeCode = code;
    _closeReason = std::move(reason);
    Pump();
}

void TextSocket::CloseNow(CloseCode code, std::string_view reason) {
    // A close may be asked for again while one is under way; only the first is sent.
    if (_gone || _closeSent) return;
    _closeSent = true;
    _closing = true;
    // A close frame carries at most 123 bytes of reason.
    _ws.async_close(websocket::close_reason(code, reason.substr(0, 123)),
                    [self = shared_from_this()](beast::error_code) { self->End(); });
}

void TextSocket::End() {
    // Several handlers can fail for one connection; the first one here does the work, so OnGone
    // runs once.
    if (_gone) return;
    _gone = true;
    _signInTimer.cancel();
    _unauthenticated.reset();
    beast::error_code ignored;
    beast::get_lowest_layer(_ws).socket().close(ignored);
    OnGone();
}

}  // namespace server

#pragma once
// A WebSocket service keeps every one of its connections on its own strand, so the service and
// its sockets never run at once on two threads. The HTTP server accepted the socket on another
// executor: this hands the same socket over to the strand.
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <optional>

namespace server {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

// Call on the strand. Nothing when the socket has already gone.
inline std::optional<boost::beast::tcp_stream> OnStrand(boost::asio::ip::tcp::socket&& socket,
                                                        const Strand& strand) {
    boost::system::error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return std::nullopt;
    auto handle = socket.release(ec);
    if (ec) return std::nullopt;
    return boost::beast::tcp_stream(boost::asio::ip::tcp::socket(strand, protocol, handle));
}

// Moves a stream the HTTP server accepted onto the strand and hands it to `then` there; nothing
// happens when the socket has gone meanwhile.
template <class Then>
void ToStrand(boost::beast::tcp_stream&& stream, const Strand& strand, Then then) {
    auto socket = stream.release_socket();
    boost::asio::dispatch(strand,
                          [socket = std::move(socket), strand, then = std::move(then)]() mutable {
                              if (auto onStrand = OnStrand(std::move(socket), strand))
                                  then(std::move(*onStrand));
                          });
}

}  // namespace server

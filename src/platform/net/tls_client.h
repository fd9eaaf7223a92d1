#pragma once
// The client side of TLS shared by the room and chat clients: which authorities are trusted, and
// the checks one connection makes of the server it reached.
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <memory>
#include <string>

namespace platform::net {

using TlsSocket = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// A client context that trusts the system's certificate authorities and, when named, those of one
// more PEM file (a server with an authority of its own), and checks the peer. Null, with the
// reason in `error`, when the authorities cannot be read.
std::unique_ptr<boost::asio::ssl::context> MakeTlsClientContext(const std::string& extraAuthorities,
                                                                std::string& error);

// Before the handshake: tells the server the host name asked for (SNI, one address for several
// names) and makes the handshake refuse a certificate that does not carry it. False when the name
// cannot be sent.
bool ExpectTlsPeer(TlsSocket& stream, const std::string& host);

}  // namespace platform::net

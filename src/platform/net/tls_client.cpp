/*
 * Sets up outgoing TLS in two steps: one context holds the trusted authorities, then each stream
 * is bound to one host name before its handshake.
 */
#include "platform/net/tls_client.h"

#include <boost/asio/ssl/host_name_verification.hpp>
#include <exception>

namespace platform::net {

namespace ssl = boost::asio::ssl;

std::unique_ptr<ssl::context> MakeTlsClientContext(const std::string& extraAuthorities,
                                                   std::string& error) {
    try {
        auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
        context->set_default_verify_paths();
        // Adds to the system's authorities loaded above rather than replacing them; a file that
        // cannot be read throws, and the catch turns that into null and a reason.
        if (!extraAuthorities.empty()) context->load_verify_file(extraAuthorities);
        context->set_verify_mode(ssl::verify_peer);
        return context;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

bool ExpectTlsPeer(TlsSocket& stream, const std::string& host) {
    if (!SSL_set_tlsext_host_name(stream.native_handle(), host.c_str())) return false;
    stream.set_verify_mode(ssl::verify_peer);
    stream.set_verify_callback(ssl::host_name_verification(host));
    return true;
}

}  // namespace platform::net

// The room client over wss://: the server's certificate must come from a trusted authority and
// name the host asked for. A TLS front on loopback, with a certificate made for this run, passes
// the bytes on to the relay.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ssl.hpp>
#include <filesystem>
#include <fstream>

#include "room_table.h"

namespace {

using namespace room_test;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// A self-signed certificate for "localhost" and its key, both as PEM text.
struct Certificate {
    std::string cert;
    std::string key;
};

Certificate MakeCertificate(const char* host) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(host), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::string san = std::string("DNS:") + host;
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x, key, EVP_sha256());
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return text;
    };
    Certificate made{pem([&](BIO* b) { PEM_write_bio_X509(b, x); }), pem([&](BIO* b) {
                         PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
                     })};
    X509_free(x);
    EVP_PKEY_free(key);
    return made;
}

// Takes TLS connections on a free loopback port and passes their bytes both ways to a plain
// port, as a reverse proxy in front of shortstud-server does.
class TlsFront {
  public:
    TlsFront(unsigned short backend, const Certificate& certificate)
        : _tls(ssl::context::tls_server),
          _acceptor(_io, {asio::ip::make_address("127.0.0.1"), 0}),
          _backend(backend) {
        _tls.use_certificate_chain(asio::buffer(certificate.cert));
        _tls.use_private_key(asio::buffer(certificate.key), ssl::context::pem);
        Accept();
        _thread = std::thread([this] { _io.run(); });
    }
    ~TlsFront() {
        _io.stop();
        _thread.join();
    }
    unsigned short Port() const { return _acceptor.local_endpoint().port(); }

  private:
    struct Pipe : std::enable_shared_from_this<Pipe> {
        Pipe(tcp::socket socket, ssl::context& tls)
            : front(std::move(socket), tls), back(front.get_executor()) {}
        ssl::stream<tcp::socket> front;
        tcp::socket back;
        std::array<char, 16384> up{}, down{};

        void Start(unsigned short port) {
            front.async_handshake(ssl::stream_base::server, [self = shared_from_this(),
                                                             port](boost::system::error_code ec) {
                if (ec) return;  // the client refused our certificate
                self->back.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                         [self](boost::system::error_code ec) {
                                             if (ec) return self->Stop();
                                             self->Up();
                                             self->Down();
                                         });
            });
        }
        void Up() {
            front.async_read_some(asio::buffer(up), [self = shared_from_this()](auto ec, auto n) {
                if (ec) return self->Stop();
                asio::async_write(self->back, asio::buffer(self->up, n),
                                  [self](auto ec, auto) { ec ? self->Stop() : self->Up(); });
            });
        }
        void Down() {
            back.async_read_some(asio::buffer(down), [self = shared_from_this()](auto ec, auto n) {
                if (ec) return self->Stop();
                asio::async_write(self->front, asio::buffer(self->down, n),
                                  [self](auto ec, auto) { ec ? self->Stop() : self->Down(); });
            });
        }
        void Stop() {
            boost::system::error_code ignored;
            front.lowest_layer().close(ignored);
            back.close(ignored);
        }
    };

    void Accept() {
        _acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Pipe>(std::move(socket), _tls)->Start(_backend);
            Accept();
        });
    }

    asio::io_context _io;
    ssl::context _tls;
    tcp::acceptor _acceptor;
    unsigned short _backend;
    std::thread _thread;
};

TEST(RoomClientTls, ATrustedCertificateForTheHostGetsInAnyOtherIsRefused) {
    server::testing::TestRelayServer relay(TestRelayConfig([](std::string_view) {}));
    const Certificate certificate = MakeCertificate("localhost");
    TlsFront front(relay.Port(), certificate);
    const auto authority = std::filesystem::temp_directory_path() /
                           ("shortstud-tls-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(authority) << certificate.cert;
    const std::string port = std::to_string(front.Port());
    services::rooms::TokenVerifier issuer{SECRET};

    struct Case {
        std::string url;
        bool trusted;  // the test's certificate among the authorities
        const char* heard;
    };
    const Case cases[] = {
        {"wss://localhost:" + port + "/rooms", true, "JoinedLobby"},
        {"https://localhost:" + port, true, "JoinedLobby"},
        // The system's authorities alone do not know a certificate made a moment ago.
        {"wss://localhost:" + port + "/rooms", false,
         "Disconnected no secure connection to the room server: certificate verify failed"},
        // The certificate names another host than the one asked for.
        {"wss://127.0.0.1:" + port + "/rooms", true,
         "Disconnected no secure connection to the room server: certificate verify failed"},
        // Plain WebSocket to a TLS port is no connection either.
        {"ws://localhost:" + port + "/rooms", true, "Disconnected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.trusted ? " trusted" : " untrusted"));
        engine::World world;
        engine::World::Scope scope(world);
        auto* recorder = world.CreateObject("Receiver")->AddComponent<Recorder>();
        auto client = std::make_unique<net::NetRoomClient>(
            world, net::NetRoomOptions{.url = c.url,
                                       .extraAuthorities = c.trusted ? authority.string() : ""});
        auto* rooms = client.get();
        RoomService::Install(world, std::move(client));
        rooms->SetAuthValues({"tls-user", "tls-user", issuer.Issue("tls-user", 1'800'000'000)});
        rooms->Connect("2.0");
        auto heard = [&] {
            for (const auto& line : recorder->heard)
                if (line.starts_with("JoinedLobby") || line.starts_with("Disconnected"))
                    return line;
            return std::string();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (heard().empty() && std::chrono::steady_clock::now() < deadline) {
            rooms->WaitForMessages(std::chrono::milliseconds(50));
            world.Step(1.0 / 60.0);
        }
        EXPECT_TRUE(heard().starts_with(c.heard)) << heard();
        RoomService::Install(world, nullptr);
    }
    std::filesystem::remove(authority);
}

}  // namespace

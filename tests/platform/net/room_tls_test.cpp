// The room and chat clients over wss://: the server's certificate must come from a trusted
// authority and name the host asked for. A TLS front on loopback, with a certificate made for this
// run, passes the bytes on to the relay or to the chat.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../../server/server_harness.h"
#include "engine/log.h"
#include "platform/net/net_chat_client.h"
#include "room_table.h"
#include "server/chat_endpoint.h"
#include "server/server_app.h"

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

// Builds an X509 in memory around a fresh EC key, signs it with that same key and returns both as
// PEM. For "localhost" the subject is CN=localhost and the alternative name DNS:localhost, which
// is the name a client compares with the host it asked for.
Certificate MakeCertificate(const char* host) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // X.509 versions count from zero, so 2 means v3, the version that allows the extensions added
    // below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from a minute ago until an hour from now, so a test run falls well inside the period.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    // This pointer belongs to the certificate: entries added through it change the subject in
    // place, and it must not be freed here.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(host), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. The name is copied, so this has to follow the
    // line that fills it in.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // Kept in a named string because the loop below holds only its c_str() pointer.
    const std::string san = std::string("DNS:") + host;
    // CA:TRUE lets the same certificate act as the authority that vouches for itself once a client
    // loads it from AuthorityFile.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // The certificate takes its own copy, so the extension is still ours to free; -1 appends
        // it at the end.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the name, dates, key and extensions; a later
    // change would invalidate it.
    X509_sign(x, key, EVP_sha256());
    // Runs a PEM writer against a memory BIO. The data pointer leads into the BIO's own buffer, so
    // the text is copied out before BIO_free.
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return text;
    };
    // The key is written without a cipher, so TlsFront can load it without a password callback.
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
    // Port 0 lets the system choose a free port, which Port() then reports. Accept() must come
    // before the thread starts: run() returns at once when the io_context has no work.
    TlsFront(unsigned short backend, const Certificate& certificate)
        : _tls(ssl::context::tls_server),
          _acceptor(_io, {asio::ip::make_address("127.0.0.1"), 0}),
          _backend(backend) {
        _tls.use_certificate_chain(asio::buffer(certificate.cert));
        _tls.use_private_key(asio::buffer(certificate.key), ssl::context::pem);
        Accept();
        _thread = std::thread([this] { _io.run(); });
    }
    // stop() makes run() return even with pipes still open. The join must finish before the
    // members go, since the handlers use _tls, _acceptor and _backend.
    ~TlsFront() {
        _io.stop();
        _thread.join();
    }
    unsigned short Port() const { return _acceptor.local_endpoint().port(); }

  private:
    // One client connection and its link to the backend. Each pending handler holds a shared_ptr
    // to the pipe, so it lives as long as either direction has an operation waiting and frees
    // itself after the last one.
    struct Pipe : std::enable_shared_from_this<Pipe> {
        // The back socket shares the front's executor, so the handlers of both run on the one
        // thread of TlsFront and need no lock.
        Pipe(tcp::socket socket, ssl::context& tls)
            : front(std::move(socket), tls), back(front.get_executor()) {}
        ssl::stream<tcp::socket> front;
        tcp::socket back;
        // One buffer per direction, because both directions run at the same time.
        std::array<char, 16384> up{}, down{};

        void Start(unsigned short port) {
            front.async_handshake(ssl::stream_base::server, [self = shared_from_this(),
                                                             port](boost::system::error_code ec) {
                if (ec) return;  // the client refused our certificate
                // The backend is contacted only after the handshake succeeds, so a client that
                // refuses the certificate never reaches the relay or the chat.
                self->back.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                         [self](boost::system::error_code ec) {
                                             if (ec) return self->Stop();
                                             self->Up();
                                             self->Down();
                                         });
            });
        }
        // Client to backend: the next read starts only when the write has completed, so the buffer
        // is never overwritten while in use. The repeat comes from a completion handler and does
        // not deepen the stack.
        void Up() {
            front.async_read_some(asio::buffer(up), [self = shared_from_this()](auto ec, auto n) {
                if (ec) return self->Stop();
                asio::async_write(self->back, asio::buffer(self->up, n),
                                  [self](auto ec, auto) { ec ? self->Stop() : self->Up(); });
            });
        }
        // The same loop from backend to client; the front stream encrypts what it writes.
        void Down() {
            back.async_read_some(asio::buffer(down), [self = shared_from_this()](auto ec, auto n) {
                if (ec) return self->Stop();
                asio::async_write(self->front, asio::buffer(self->down, n),
                                  [self](auto ec, auto) { ec ? self->Stop() : self->Down(); });
            });
        }
        // Closing both sockets makes the other direction's pending operation fail too, which
        // releases its hold on the pipe. That direction then calls Stop() again, so errors from
        // closing a closed socket are ignored.
        void Stop() {
            boost::system::error_code ignored;
            front.lowest_layer().close(ignored);
            back.close(ignored);
        }
    };

    // Each accepted connection arms the next accept, so one front serves every case of a test; an
    // accept error ends the chain.
    void Accept() {
        _acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Pipe>(std::move(socket), _tls)->Start(_backend);
            Accept();
        });
    }

    // Declared first because the acceptor is constructed from it, and so destroyed after the
    // acceptor.
    asio::io_context _io;
    ssl::context _tls;
    tcp::acceptor _acceptor;
    unsigned short _backend;
    std::thread _thread;
};

// The certificate as a file of authorities to trust, for as long as the test needs it.
struct AuthorityFile {
    // The process id keeps test processes running side by side from sharing a file. Within one
    // process the name is always the same, so only one of these may live at a time. The temporary
    // stream closes at the end of its statement, so the file is complete before a client reads it.
    explicit AuthorityFile(const Certificate& certificate)
        : path(std::filesystem::temp_directory_path() /
               ("shortstud-tls-" + std::to_string(::getpid()) + ".pem")) {
        std::ofstream(path) << certificate.cert;
    }
    ~AuthorityFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
};

// One plain relay behind one TLS front serves all cases; each case gets its own World and client,
// and passes when the first deciding event begins with the expected text.
TEST(RoomClientTls, ATrustedCertificateForTheHostGetsInAnyOtherIsRefused) {
    server::testing::TestRelayServer relay(TestRelayConfig([](std::string_view) {}));
    const Certificate certificate = MakeCertificate("localhost");
    TlsFront front(relay.Port(), certificate);
    const AuthorityFile authority(certificate);
    const std::string port = std::to_string(front.Port());
    services::rooms::TokenVerifier issuer{SECRET};

    struct Case {
        std::string url;
        bool trusted;  // the test's certificate among the authorities
        // A prefix of the expected event: a bare "Disconnected" accepts any cause.
        const char* heard;
    };
    // The second case gives no path and relies on the /rooms default of the room client's URL
    // parsing.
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
            world, net::NetRoomOptions{
                       .url = c.url, .extraAuthorities = c.trusted ? authority.path.string() : ""});
        // Taken before ownership moves into Install; the pointer is used for the rest of the case.
        auto* rooms = client.get();
        RoomService::Install(world, std::move(client));
        // The relay's clock is pinned at 1,700,000,000 by TestRelayConfig, so the time given here
        // lies ahead of it on whatever day the test runs.
        rooms->SetAuthValues({"tls-user", "tls-user", issuer.Issue("tls-user", 1'800'000'000)});
        rooms->Connect("2.0");
        // The first event that decides the case, skipping steps on the way such as
        // ConnectedToMaster; empty means still undecided.
        auto heard = [&] {
            for (const auto& line : recorder->heard)
                if (line.starts_with("JoinedLobby") || line.starts_with("Disconnected"))
                    return line;
            return std::string();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits up to 50 ms for messages, then steps the World so they can reach the recorder.
        // After 20 seconds heard() is still empty, and the check below fails instead of the test
        // hanging.
        while (heard().empty() && std::chrono::steady_clock::now() < deadline) {
            rooms->WaitForMessages(std::chrono::milliseconds(50));
            world.Step(1.0 / 60.0);
        }
        EXPECT_TRUE(heard().starts_with(c.heard)) << heard();
        // Takes the client out while the World it was built with still exists.
        RoomService::Install(world, nullptr);
    }
}

// The chat only; the server wants a backend to open.
struct NoBackend final : services::backend::Api {
    services::backend::ApiReply Handle(const services::backend::ApiRequest&) override {
        return {404, "{}"};
    }
};

// Keeps only what the test checks: how often the disconnect callback ran, and the private messages
// as "sender|message".
struct ChatListener final : platform::IChatClientListener {
    void DebugReturn(platform::ChatDebugLevel, const std::string&) override {}
    void OnDisconnected() override { ++disconnected; }
    void OnConnected() override {}
    void OnChatStateChange(platform::ChatState) override {}
    void OnGetMessages(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void OnPrivateMessage(const std::string& sender, const std::string& message,
                          const std::string&) override {
        privates.push_back(sender + "|" + message);
    }
    void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
    void OnUnsubscribed(const std::vector<std::string>&) override {}
    void OnStatusUpdate(const std::string&, int, bool, const std::string&) override {}
    void OnUserSubscribed(const std::string&, const std::string&) override {}
    void OnUserUnsubscribed(const std::string&, const std::string&) override {}
    int disconnected = 0;
    std::vector<std::string> privates;
};

// The same trust rules for the chat client, with a ServerApp and its ChatEndpoint behind the
// front. A refusal is read from the client's state, its cause, the listener and the log.
TEST(ChatClientTls, ATrustedCertificateForTheHostGetsInAnyOtherIsRefused) {
    services::chat::ChatConfig chatConfig;
    chatConfig.tokenSecret = SECRET;
    chatConfig.log = [](std::string_view) {};
    services::chat::FunctionFriends friends({});
    server::ServerConfig config;
    config.listen = "127.0.0.1:0";
    config.threads = 1;
    // The same secret signs the tokens of the issuer below and is given to the chat as
    // tokenSecret.
    config.realtimeSecret = SECRET;
    const auto data = server::testing::TempFolder("chat-tls");
    config.data = data.string();
    server::ServerApp app(
        config,
        [](const auto&) -> std::unique_ptr<services::backend::Api> {
            return std::make_unique<NoBackend>();
        },
        [](const std::string&) {});
    server::ChatEndpoint endpoint(app, chatConfig, friends);
    app.Start();
    const Certificate certificate = MakeCertificate("localhost");
    // Built after Start(), with the port the app reports, since the configuration asked for port
    // 0.
    TlsFront front(app.Endpoint().port(), certificate);
    const AuthorityFile authority(certificate);
    const std::string port = std::to_string(front.Port());
    services::rooms::TokenVerifier issuer{SECRET};

    struct Case {
        std::string host;
        bool tls;
        bool trusted;  // the test's certificate among the authorities
        bool getsIn;
        const char* logged;  // what the refusal leaves in the log, when it says why
    };
    const Case cases[] = {
        {"localhost", true, true, true, ""},
        // The system's authorities alone do not know a certificate made a moment ago.
        {"localhost", true, false, false, "certificate verify failed"},
        // The certificate names another host than the one asked for.
        {"127.0.0.1", true, true, false, "certificate verify failed"},
        // Plain WebSocket to a TLS port is no connection either.
        {"localhost", false, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + (c.tls ? " tls" : " plain") + (c.trusted ? " trusted" : ""));
        // Fresh for each case and made before the client, so a line logged by an earlier refusal
        // cannot satisfy this one.
        engine::LogCapture log;
        // Declared before the client, so it outlives the client that calls it.
        ChatListener listener;
        auto client = platform::net::MakeNetChatClient(
            listener, {.host = c.host,
                       .port = port,
                       .tls = c.tls,
                       .extraAuthorities = c.trusted ? authority.path.string() : ""});
        platform::ChatAuthValues auth;
        auth.UserId = "tls-user";
        auth.AddAuthParameter("username", "tls-user");
        auth.AddAuthParameter("token", issuer.Issue("tls-user", 4'000'000'000));
        // True is expected even for the cases refused later: the outcome shows only in the state,
        // once Service() has been run.
        ASSERT_TRUE(client->Connect("chat", "2.0", auth));
        // Drives the client by calling Service() until the condition holds or 20 seconds pass. The
        // condition is evaluated once more at the end, so the result reflects the latest state.
        auto until = [&](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < end) {
                client->Service();
                std::this_thread::yield();
            }
            return done();
        };
        ASSERT_TRUE(until([&] { return client->State() != platform::ChatState::Connecting; }));
        if (c.getsIn) {
            ASSERT_EQ(client->State(), platform::ChatState::Connected);
            // Both ways through the front: a message to oneself comes back.
            ASSERT_TRUE(client->SendPrivateMessage("tls-user", "over tls"));
            EXPECT_TRUE(until([&] { return !listener.privates.empty(); }));
            EXPECT_EQ(listener.privates, std::vector<std::string>{"tls-user|over tls"});
            client->Disconnect();
        } else {
            EXPECT_EQ(client->State(), platform::ChatState::Disconnected);
            EXPECT_EQ(client->DisconnectedCause(), platform::ChatDisconnectCause::ConnectionLost);
            // Exactly one callback: a refusal reported twice fails as well as one not reported.
            EXPECT_EQ(listener.disconnected, 1);
            // An empty text skips the log check, as in the plain WebSocket case.
            if (*c.logged) {
                EXPECT_TRUE(log.Contains(c.logged)) << testing::PrintToString(log.Lines());
            }
        }
    }
    // Each case's client was destroyed at the end of its loop pass, so none is left when the
    // server stops.
    app.Stop();
    app.Wait();
}

}  // namespace

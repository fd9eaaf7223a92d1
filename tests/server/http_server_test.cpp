// The listener and the backend's routes, over real loopback sockets.
#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <set>

#include "server_harness.h"

namespace server::testing {
namespace {

using boost::beast::http::verb;

// Drives a running server over loopback connections and judges it by its replies, its log lines
// and the calls a fake backend has recorded. The fixture tests get a server that is already open;
// the later ones build their own, to change the configuration, delay or break the backend, or add
// an upgrade route. A typical test sends through a Client, reads the Reply, then looks at the
// fake's calls to prove what did or did not get past the HTTP layer. ErrorCode reduces an error
// body to its code so that case tables can compare it, with a fixed marker for other bodies.
std::string ErrorCode(const Reply& reply) {
    // The false turns off parse exceptions: bad JSON comes back as a discarded value, so a wrong
    // body shows as a failed comparison, not as an exception.
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_discarded() || !json.contains("error")) return "(not an error reply)";
    return json["error"].value("code", "");
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own server and
// its own fake backend. That is why the tests can compare exact call counts and metric values.
class ServerTest : public ::testing::Test {
  protected:
    // Has to stay above the server: members are initialised in the order they are declared, and
    // TestConfig reads this path.
    std::filesystem::path data = TempFolder("http");
    TestServer server{TestConfig(data)};
    // A fatal failure here keeps the test body from running, so the bodies can take an open
    // database as given.
    void SetUp() override { ASSERT_TRUE(server.WaitUntilOpen()); }
};

// Sends the whole table over a single connection, so an error reply that closed it would fail the
// next case too.
TEST_F(ServerTest, RoutesByPathAndMethod) {
    struct Case {
        verb method;
        std::string target;
        int status;
        std::string code;  // error code, empty for a success
    };
    // The query string plays no part in routing. A known path with the wrong method is 405, while
    // an unknown path is 404 whatever the method. "/api" and "/apix/login" show that the prefix
    // counts only with its slash.
    const Case cases[] = {
        {verb::post, "/api/login/device", 200, ""},
        {verb::post, "/api/player/info?x=1", 200, ""},
        {verb::get, "/api/login/device", 405, "MethodNotAllowed"},
        {verb::get, "/healthz", 200, ""},
        {verb::post, "/healthz", 405, "MethodNotAllowed"},
        {verb::get, "/metrics", 200, ""},
        {verb::get, "/", 404, "NotFound"},
        {verb::get, "/api", 404, "NotFound"},
        {verb::post, "/apix/login", 404, "NotFound"},
        {verb::delete_, "/nothing/here", 404, "NotFound"},
    };
    Client client(server.port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = client.Request1(c.method, c.target, "{}");
        // Stops at a missing reply, since the lines below dereference it and the next cases need
        // the same connection.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (!c.code.empty()) {
            EXPECT_EQ(ErrorCode(*reply), c.code);
            EXPECT_EQ(reply->headers["content-type"], "application/json");
        }
        EXPECT_TRUE(reply->keepAlive);  // every one on the same connection
    }
    // A 405 also has to name the method that would work, which the table does not check.
    auto wrongMethod = client.Request1(verb::put, "/api/login/device");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->headers["allow"], "POST");
    // Only the two API calls reached the backend, with the operation after "/api/".
    auto calls = server.fake->Calls();
    // Fatal, because the next lines index the list. The 405 and 404 cases, and the PUT above, must
    // have added nothing to it.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "login/device");
    // The request was for "player/info?x=1": the query is cut off before the operation reaches the
    // backend.
    EXPECT_EQ(calls[1].operation, "player/info");
}

// Checks both directions of an API call: what the HTTP layer hands to the backend, and that the
// backend's status and body come back unchanged.
TEST_F(ServerTest, ApiPassesBodyTicketAndPeerAndReturnsTheReply) {
    // A refusal rather than a 200, so the test can tell the backend's own status from one the HTTP
    // layer might fill in.
    server.fake->reply = {401, R"({"error":{"code":"NotAuthenticated","message":"no"}})"};
    struct Case {
        std::string authorization;
        std::string ticket;
    };
    // The scheme is matched without regard to case and the spaces around the ticket are dropped.
    // Another scheme, a scheme with nothing after it and a missing header all give an empty
    // ticket, and the call still goes through: refusing it is left to the backend.
    const Case cases[] = {
        {"Bearer t0k3n", "t0k3n"},
        {"bearer  abc ", "abc"},
        {"Basic dXNlcg==", ""},
        {"Bearer", ""},
        {"", ""},
    };
    Client client(server.port);
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        // An empty string stands for no header at all, not for a header with an empty value.
        if (!c.authorization.empty()) headers.push_back({"Authorization", c.authorization});
        auto reply = client.Request1(verb::post, "/api/player/info", R"({"a":1})", headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401);
        EXPECT_EQ(reply->body, server.fake->reply.body);
        // Keeps caches between client and server from storing an answer that belongs to one
        // player.
        EXPECT_EQ(reply->headers["cache-control"], "no-store");
    }
    auto calls = server.fake->Calls();
    // All five requests arrive, those without a ticket included. Each was answered before the next
    // was sent, so call i belongs to case i.
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].ticket, cases[i].ticket) << cases[i].authorization;
        EXPECT_EQ(calls[i].body, R"({"a":1})");
        EXPECT_EQ(calls[i].peer, "127.0.0.1");
    }
}

// An exception in the backend must end as a plain 500 for that one request, with its text kept
// from the client and the connection still usable.
TEST_F(ServerTest, ABackendThatThrowsGivesAnInternalErrorWithoutDetails) {
    Client client(server.port);
    auto reply = client.Request1(verb::post, "/api/throw", "{}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(ErrorCode(*reply), "Internal");
    // This is the text of the exception; finding it in the body would mean that internal details
    // reach the client.
    EXPECT_EQ(reply->body.find("should not escape"), std::string::npos);
    // The connection still serves.
    auto next = client.Request1(verb::get, "/healthz");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// Covers the life of a connection: it stays open by default, closes when the client asks, and
// keeps its order when requests overlap.
TEST_F(ServerTest, KeepAliveUntilTheClientAsksToClose) {
    Client client(server.port);
    for (int i = 0; i < 3; ++i) {
        auto reply = client.Request1(verb::get, "/healthz");
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->keepAlive);
    }
    // The last argument asks the server to close after this reply. The reply must still come
    // whole, say that it is the last, and be followed by the close.
    client.Send(verb::get, "/healthz", {}, {}, false);
    auto last = client.Read();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->keepAlive);
    EXPECT_TRUE(client.ClosedByServer());

    // Two requests sent at once are answered in order.
    Client pipelined(server.port);
    // Both requests go out in one write, so the server may hold the second one's bytes already
    // while it answers the first. Dropping what is left in its read buffer between requests would
    // lose the second reply. The two paths give different statuses, so a swapped order would show.
    pipelined.SendRaw(
        "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /nope HTTP/1.1\r\nHost: x\r\n\r\n");
    auto first = pipelined.Read();
    auto second = pipelined.Read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(second->status, 404);
}

// With "Expect: 100-continue" the client holds the body back until the server agrees. The server
// has to answer from the headers alone, with 100 to go on or with a final refusal.
TEST_F(ServerTest, AClientThatExpectsAGoAheadGetsOneBeforeItSendsTheBody) {
    Client client(server.port);
    // As long as the Content-Length sent below; a shorter body would leave the server waiting for
    // the rest.
    const std::string body(2000, 'b');
    client.SendRaw(
        "POST /api/player/data HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
        "Content-Length: 2000\r\n\r\n");
    auto goAhead = client.Read();  // the interim reply, well before the read timeout
    ASSERT_TRUE(goAhead);
    EXPECT_EQ(goAhead->status, 100);
    // The body leaves only after the 100 has been read, so a server that waited for the body first
    // would have failed the check above.
    client.SendRaw(body);
    auto reply = client.Read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    auto calls = server.fake->Calls();
    // The interim reply and the final one belong to a single request, so the backend sees one
    // call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, body);

    // Too large by its length: refused at once, the body never asked for.
    Client big(server.port);
    // 70000 is over the limit of 65536 bytes. No body byte is ever sent, so the refusal can rest
    // on the length alone, and the first reply must be the 413 and not a 100.
    big.SendRaw(
        "POST /api/player/data HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
        "Content-Length: 70000\r\n\r\n");
    auto refused = big.Read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(big.ClosedByServer());
    // A request refused before its body was read still gets its line in the log.
    auto log = server.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("POST /api/player/data 413 ");
    }));
}

// Pins the limits from both sides, then sends requests that break one rule each. Each refusal
// needs the right status and code, and has to end the connection.
TEST_F(ServerTest, OversizeMalformedAndSlowRequestsAreRefused) {
    // 64 * 1024 is 65536 bytes, the largest body that is accepted. The cases below use 65537, one
    // byte more.
    const std::string within(64 * 1024, 'x');
    {
        Client client(server.port);
        auto reply = client.Request1(verb::post, "/api/player/data", within);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);  // exactly the limit is fine
    }
    struct Case {
        std::string name;
        std::string raw;
        int status;
        std::string code;
    };
    // A chunked body gives no total ahead, so its limit has to be noticed while reading; the chunk
    // size is in hex, and 10001 is 65537. Headers that are too long share the code RequestTooLarge
    // but have the status 431. The last two cases are not wrong, just unfinished: one lacks the
    // blank line that ends the headers, the other sends 3 of 10 bytes, and both end in 408 when
    // the read timeout runs out.
    const Case cases[] = {
        {"body over the limit by its length",
         "POST /api/player/data HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n" +
             std::string(65537, 'x'),
         413, "RequestTooLarge"},
        {"chunked body over the limit",
         "POST /api/player/data HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "10001\r\n" +
             std::string(0x10001, 'x') + "\r\n0\r\n\r\n",
         413, "RequestTooLarge"},
        {"headers over the limit",
         "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'y') + "\r\n\r\n", 431,
         "RequestTooLarge"},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, "InvalidRequest"},
        {"bad content length", "POST /api/x HTTP/1.1\r\nHost: x\r\nContent-Length: banana\r\n\r\n",
         400, "InvalidRequest"},
        {"headers that never end", "GET /healthz HTTP/1.1\r\nHost: x\r\n", 408, "RequestTimeout"},
        {"body shorter than its length",
         "POST /api/x HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", 408, "RequestTimeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, because the server closes it after the refusal.
        Client client(server.port);
        client.SendRaw(c.raw);
        auto reply = client.Read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(ErrorCode(*reply), c.code);
        // After a broken or half-read request the server can't tell where the next one would
        // begin, so it must not offer the connection again.
        EXPECT_FALSE(reply->keepAlive);
        EXPECT_TRUE(client.ClosedByServer());
    }
    // None of the refused ones reached the backend.
    EXPECT_EQ(server.fake->Calls().size(), 1u);
}

// Covers two different waits: for the first byte of a connection, and for the next request after a
// reply. In both the server closes by itself, so the test takes as long as the configured
// timeouts.
TEST_F(ServerTest, SilentAndIdleConnectionsAreClosed) {
    Client silent(server.port);
    EXPECT_TRUE(silent.ClosedByServer());  // never sent a byte: closed without a reply

    Client idle(server.port);
    ASSERT_TRUE(idle.Request1(verb::get, "/healthz"));
    EXPECT_TRUE(idle.ClosedByServer());  // the idle timeout after a reply
}

// Puts a secret in each place a request can carry one here: the query, the body and the
// Authorization header. None may show up in the log.
TEST_F(ServerTest, LogsOneLinePerRequestWithoutSecrets) {
    Client client(server.port);
    ASSERT_TRUE(client.Request1(verb::post, "/api/login/email?ticket=QUERYSECRET",
                                R"({"password":"BODYSECRET"})",
                                {{"Authorization", "Bearer HEADERSECRET"}}));
    ASSERT_TRUE(client.Request1(verb::get, "/nowhere"));
    client.Send(verb::get, "/healthz", {}, {}, false);
    ASSERT_TRUE(client.Read());
    // Waiting for the close lets the server finish with the connection before its log is read.
    ASSERT_TRUE(client.ClosedByServer());

    std::vector<std::string> requestLines;
    // The secrets are looked for in all the lines, not just in those for requests. A request's
    // line is known by its end, the peer's address, which sets it apart from the lines of the
    // server's start.
    for (const auto& line : server.Log()) {
        for (const char* secret : {"QUERYSECRET", "BODYSECRET", "HEADERSECRET"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        if (line.ends_with(" 127.0.0.1")) requestLines.push_back(line);
    }
    ASSERT_EQ(requestLines.size(), 3u);
    // The status follows the path directly, so the query string was cut off and not merely masked.
    EXPECT_NE(requestLines[0].find("POST /api/login/email 200 "), std::string::npos)
        << requestLines[0];
    EXPECT_NE(requestLines[1].find("GET /nowhere 404 "), std::string::npos) << requestLines[1];
    EXPECT_NE(requestLines[2].find("ms 127.0.0.1"), std::string::npos) << requestLines[2];
}

// Builds up known counts over one connection, then looks for the exact lines in the metrics text.
TEST_F(ServerTest, MetricsCountRequestsSignInsAndLatency) {
    Client client(server.port);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Request1(verb::post, "/api/login/device", "{}"));
    // The fake answers this with 200 although it is no operation of the backend, so it must be
    // counted under the shared route "api/other".
    ASSERT_TRUE(client.Request1(verb::post, "/api/made/up", "{}"));
    // Changed between requests, so the four calls before it keep their 200 and the email sign-in
    // counts as refused.
    server.fake->reply = {401, "{}"};
    ASSERT_TRUE(client.Request1(verb::post, "/api/login/email", "{}"));
    ASSERT_TRUE(client.Request1(verb::get, "/nothing"));
    auto reply = client.Request1(verb::get, "/metrics");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->headers["content-type"], MetricsRegistry::CONTENT_TYPE);
    const auto& text = reply->body;
    // The newline at the end of each line pins the whole value: "3\n" does not match 30. The
    // "+Inf" bucket holds every observation, so it has to equal the histogram's count, here 3. The
    // one open connection is the client that is asking.
    for (const char* expected : {
             "# TYPE shortstud_http_requests_total counter\n",
             "shortstud_http_requests_total{route=\"api/login/device\",status=\"200\"} 3\n",
             "shortstud_http_requests_total{route=\"api/other\",status=\"200\"} 1\n",
             "shortstud_http_requests_total{route=\"api/login/email\",status=\"401\"} 1\n",
             "shortstud_http_requests_total{route=\"unknown\",status=\"404\"} 1\n",
             "shortstud_signins_total{method=\"device\",result=\"ok\"} 3\n",
             "shortstud_signins_total{method=\"email\",result=\"refused\"} 1\n",
             "# TYPE shortstud_http_request_duration_seconds histogram\n",
             "shortstud_http_request_duration_seconds_bucket{route=\"api/login/"
             "device\",le=\"+Inf\"} "
             "3\n",
             "shortstud_http_request_duration_seconds_count{route=\"api/login/device\"} 3\n",
             "shortstud_http_connections 1\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    EXPECT_EQ(text.find("made/up"), std::string::npos);  // a client cannot invent series
}

// Guards the link between the backend's list of operations and the metrics: an operation in the
// list must get its own series, and a sign-in must be counted under its method.
TEST_F(ServerTest, EachOperationOfTheBackendsListHasASeriesAndEachSignInItsMethod) {
    Client client(server.port);
    std::set<std::string> methods;
    for (const auto& op : services::backend::Operations()) {
        ASSERT_TRUE(client.Request1(verb::post, "/api/" + std::string(op.name), "{}"));
        // Each operation is called once, so the value 1 checked below for a method also proves
        // that no two operations share that method.
        if (!op.signInMethod.empty()) methods.insert(std::string(op.signInMethod));
    }
    // Written out on purpose: a new sign-in method in the backend's list fails here until it is
    // added.
    EXPECT_EQ(methods, (std::set<std::string>{"device", "email", "register", "social"}));
    auto text = client.Request1(verb::get, "/metrics")->body;
    for (const auto& op : services::backend::Operations())
        EXPECT_NE(text.find("shortstud_http_requests_total{route=\"api/" + std::string(op.name) +
                            "\",status=\"200\"} 1\n"),
                  std::string::npos)
            << op.name;
    for (const auto& method : methods)
        EXPECT_NE(text.find("shortstud_signins_total{method=\"" + method + "\",result=\"ok\"} 1\n"),
                  std::string::npos)
            << method;
    // One listed operation without a series of its own would have been counted here.
    EXPECT_EQ(text.find("route=\"api/other\""), std::string::npos);
}

// With metricsListen set there are two ports with separate routes: the public one no longer knows
// "/metrics", and the other one knows nothing else of what is tried here.
TEST(MetricsListenTest, WithAnAddressOfTheirOwnTheMetricsLeaveThePublicPort) {
    auto data = TempFolder("metrics-listen");
    auto config = TestConfig(data);
    // Port 0 lets the system choose a free port, so the real one has to be asked for after the
    // start.
    config.metricsListen = "127.0.0.1:0";
    TestServer server(config);
    ASSERT_TRUE(server.WaitUntilOpen());
    auto metricsAddress = server.app->MetricsEndpoint();
    ASSERT_TRUE(metricsAddress);
    ASSERT_NE(metricsAddress->port(), server.port);
    // Both connections are open before the metrics are read, which gives the 2 in the connection
    // count below.
    Client open(server.port), inside(metricsAddress->port());
    struct Case {
        Client* client;
        verb method;
        std::string target;
        int status;
    };
    // The inside "/metrics" case has to stay last, because text keeps the body of the last reply.
    // The three 404s all count as "unknown": "/metrics" on the public port, and the login and
    // "/healthz" on the inside one. That is why "healthz" is 1 and not 2.
    const Case cases[] = {
        {&open, verb::get, "/metrics", 404},
        {&open, verb::get, "/healthz", 200},
        {&open, verb::post, "/api/login/device", 200},
        {&inside, verb::post, "/api/login/device", 404},
        {&inside, verb::get, "/healthz", 404},
        {&inside, verb::get, "/metrics", 200},
    };
    std::string text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = c.client->Request1(c.method, c.target, "{}");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        text = reply->body;
    }
    // One registry: the public port's requests are counted there.
    for (const char* expected : {
             "shortstud_http_requests_total{route=\"api/login/device\",status=\"200\"} 1\n",
             "shortstud_http_requests_total{route=\"healthz\",status=\"200\"} 1\n",
             "shortstud_http_requests_total{route=\"unknown\",status=\"404\"} 3\n",
             "shortstud_http_connections 2\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    bool said = false;
    for (const auto& line : server.Log())
        said = said || line == "metrics on 127.0.0.1:" + std::to_string(metricsAddress->port()) +
                                   "/metrics";
    EXPECT_TRUE(said);
}

// The port answers before the database is open. Until then both health and API calls get 503, so a
// load balancer or a client can tell "starting" from "gone".
TEST(ServerStartTest, HealthAndApiAreUnavailableUntilTheDatabaseIsOpen) {
    auto data = TempFolder("starting");
    // The false leaves the backend closed until OpenBackend is called below.
    TestServer server(TestConfig(data), false);
    Client client(server.port);
    auto health = client.Request1(verb::get, "/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    auto api = client.Request1(verb::post, "/api/login/device", "{}");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 503);
    EXPECT_EQ(ErrorCode(*api), "Unavailable");

    // The client made its connection while the server was starting; the same connection has to see
    // the change to 200.
    server.OpenBackend();
    ASSERT_TRUE(server.WaitUntilOpen());
    health = client.Request1(verb::get, "/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    // The generated realtime secret reached the backend and stays in the data folder.
    EXPECT_TRUE(std::filesystem::exists(data / "realtime.secret"));
}

// Builds the ServerApp directly, because the factory that opens the backend must throw.
TEST(ServerStartTest, ABackendThatCannotOpenStopsTheServerWithAnError) {
    auto data = TempFolder("failing");
    std::vector<std::string> log;
    std::mutex logMutex;
    ServerApp app(
        TestConfig(data),
        [](const services::backend::BackendOptions&) -> std::unique_ptr<services::backend::Api> {
            throw std::runtime_error("database is locked");
        },
        [&](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        });
    app.Start();
    // Wait gives the exit status: 1 here, against 0 after an ordinary Stop in the tests below.
    EXPECT_EQ(app.Wait(), 1);
    bool said = false;
    for (const auto& line : log)
        said = said || line.find("database is locked") != std::string::npos;
    EXPECT_TRUE(said);
}

// Holds one request inside the backend while the server stops, next to a connection that is only
// idle. The idle one is closed at once and the busy one still gets its answer.
TEST(ServerStopTest, StopFinishesTheRequestInFlightAndClosesTheRest) {
    auto data = TempFolder("stop");
    TestServer server(TestConfig(data));
    ASSERT_TRUE(server.WaitUntilOpen());
    Client idle(server.port);
    ASSERT_TRUE(idle.Request1(verb::get, "/healthz"));

    // From here a call stays in the fake until Release. Waiting for the call to be recorded
    // matters: if Stop came before the request had reached the backend, the test would not cover a
    // request in flight.
    server.fake->Hold();
    Client busy(server.port);
    busy.Send(verb::post, "/api/player/statistics", R"({"statistics":[]})");
    ASSERT_TRUE(server.fake->WaitForCalls(1));

    // Must return while the request is still held, since Release comes later in this same thread.
    server.app->Stop();
    EXPECT_TRUE(idle.ClosedByServer());
    // No new connections once stopping.
    boost::asio::io_context io;
    tcp::socket late(io);
    boost::system::error_code ec;
    // The overload with an error code reports the failure in ec instead of throwing; here an error
    // is the result wanted.
    late.connect({asio::ip::make_address("127.0.0.1"), server.port}, ec);
    EXPECT_TRUE(ec);

    server.fake->Release();
    auto reply = busy.Read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // The client did not ask to close; the server says so itself because it is stopping.
    EXPECT_FALSE(reply->keepAlive);
    EXPECT_TRUE(busy.ClosedByServer());
    EXPECT_EQ(server.app->Wait(), 0);
}

// The opposite of the test above: a request that has not fully arrived does not hold up the stop
// for longer than stopTimeout.
TEST(ServerStopTest, ARequestStillArrivingIsCutOffAfterTheStopTimeout) {
    auto config = TestConfig(TempFolder("stop-timeout"));
    // Set far apart, so that the close can come from the 200 ms stop timeout and not from the read
    // timeout.
    config.limits.readTimeout = std::chrono::seconds(30);
    config.limits.stopTimeout = std::chrono::milliseconds(200);
    TestServer server(config);
    ASSERT_TRUE(server.WaitUntilOpen());
    Client slow(server.port);
    slow.SendRaw(
        "POST /api/player/data HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
        "Content-Length: 100\r\n\r\n");
    // Reading the 100 also serves as a signal: without it, Stop might run before the server had
    // even seen the headers.
    auto goAhead = slow.Read();  // now the server is reading the body, which never comes whole
    ASSERT_TRUE(goAhead);
    ASSERT_EQ(goAhead->status, 100);
    slow.SendRaw("{");
    server.app->Stop();
    EXPECT_TRUE(slow.ClosedByServer());  // well before its 30-second read timeout
    EXPECT_EQ(server.app->Wait(), 0);
    // Only 1 of the 100 bytes came, so the backend must not see the request, and the exit status
    // is still 0.
    EXPECT_TRUE(server.fake->Calls().empty());
}

TEST(ServerProxyTest, ForwardedAddressIsBelievedFromATrustedProxyOnly) {
    struct Case {
        std::vector<std::string> trusted;
        std::string forwarded;
        std::string peer;
    };
    // With no proxy listed, or a different one, the header is ignored and the socket's own address
    // counts. In a list the last entry wins, because the earlier ones may be whatever the client
    // sent. Text that is no address falls back to the socket's address.
    const Case cases[] = {
        {{}, "203.0.113.9", "127.0.0.1"},
        {{"127.0.0.1"}, "203.0.113.9", "203.0.113.9"},
        {{"127.0.0.1"}, "1.2.3.4, 203.0.113.9", "203.0.113.9"},  // the proxy's own entry is last
        {{"127.0.0.1"}, "not-an-address", "127.0.0.1"},
        {{"10.0.0.1"}, "203.0.113.9", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forwarded);
        auto config = TestConfig(TempFolder("proxy"));
        config.trustedProxies = c.trusted;
        // The proxies are part of the configuration, so each case needs a server of its own.
        TestServer server(config);
        ASSERT_TRUE(server.WaitUntilOpen());
        Client client(server.port);
        ASSERT_TRUE(client.Request1(verb::post, "/api/login/device", "{}",
                                    {{"X-Forwarded-For", c.forwarded}}));
        auto calls = server.fake->Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].peer, c.peer);
    }
}

// Checks that an upgrade request hands the whole connection to the route's handler, that a plain
// request to the same path doesn't, and that the stop hook runs once.
TEST(ServerUpgradeTest, AWebSocketPathTakesOverItsConnection) {
    namespace websocket = boost::beast::websocket;
    // This and the counter are declared above the server, so they outlive the hooks that hold
    // references to them.
    std::promise<std::string> heard;
    std::atomic<int> stopHooks{0};
    auto data = TempFolder("upgrade");
    TestServer server(TestConfig(data), true, [&](ServerApp& app) {
        app.OnStop([&stopHooks] { ++stopHooks; });
        app.Routes().AddUpgrade(
            "/rooms", "rooms",
            [&heard](boost::beast::tcp_stream&& stream, boost::beast::flat_buffer&&,
                     Request&& request, const RequestContext& context) {
                // A blocking echo of one message is enough to show who owns the socket.
                websocket::stream<boost::beast::tcp_stream> ws(std::move(stream));
                // Clears a deadline the stream may still carry from the HTTP side, which would
                // otherwise cut into the WebSocket session.
                ws.next_layer().expires_never();
                boost::beast::error_code ec;
                // The server has already read the upgrade request from the socket, so accept is
                // given that request instead of reading one.
                ws.accept(request, ec);
                boost::beast::flat_buffer buffer;
                if (!ec) ws.read(buffer, ec);
                // Set on failure too, with the error's text, so that the test's wait for the
                // future ends with a readable mismatch.
                heard.set_value(ec ? ec.message()
                                   : boost::beast::buffers_to_string(buffer.data()) + " from " +
                                         context.peer);
                if (!ec) ws.write(buffer.data(), ec);
                // This read takes in the client's close frame and answers it; without it the
                // client's close below would wait for a reply that doesn't come.
                if (!ec) ws.read(buffer, ec);  // until the client closes
            });
    });
    boost::asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), server.port});
    ws.handshake("127.0.0.1", "/rooms");
    ws.write(asio::buffer(std::string("hello")));
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    EXPECT_EQ(boost::beast::buffers_to_string(buffer.data()), "hello");
    EXPECT_EQ(heard.get_future().get(), "hello from 127.0.0.1");
    ws.close(websocket::close_code::normal);

    // A plain request to the upgrade path is not taken over.
    Client client(server.port);
    // Without the upgrade headers the path is as unknown as any other.
    auto reply = client.Request1(verb::get, "/rooms");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);

    // The owner of upgraded connections hears of the stop once.
    EXPECT_EQ(stopHooks, 0);
    server.app->Stop();
    // A second Stop must do no harm: the hook has run once and stays at 1.
    server.app->Stop();
    EXPECT_EQ(stopHooks, 1);
}

}  // namespace
}  // namespace server::testing

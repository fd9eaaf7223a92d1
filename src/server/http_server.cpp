/*
 * Serves HTTP/1.1 on one listening socket and passes each request to a Router, or the whole
 * connection to an upgrade handler when it asks for a WebSocket. HttpServer accepts on its own
 * strand and gives each connection a Session on another, which loops through waiting, reading,
 * answering and writing until one side ends it. A Session lives as long as a pending operation
 * holds it; the server keeps only weak references, under a mutex, to reach sessions when it stops.
 * Stop closes the acceptor first, then idle sessions, and after a time limit those that remain.
 * The server must outlive its sessions, which refer back to it.
 */
#include "server/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The one shape of error reply: {"error": {"code", "message"}}, with the ordered JSON type keeping
// code first. It is marked no-store so that no cache repeats a passing failure.
Response JsonError(http::status status, std::string_view code, std::string_view message,
                   unsigned version) {
    nlohmann::ordered_json body;
    body["error"]["code"] = code;
    body["error"]["message"] = message;
    Response response{status, version};
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, "no-store");
    response.body() = body.dump();
    // Sets Content-Length from the body, so it has to come after the body is filled in.
    response.prepare_payload();
    return response;
}

Response TextReply(http::status status, std::string body, unsigned version) {
    Response response{status, version};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

// Cuts at the first '?' or '#', so "/chat?x=1" is routed as "/chat". The result is a view into
// target and lives no longer than it does.
std::string_view TargetPath(std::string_view target) {
    auto query = target.find_first_of("?#");
    return query == std::string_view::npos ? target : target.substr(0, query);
}

// A second method for a known path joins the existing route, which keeps its first metric label;
// the same method again replaces the handler. Path and prefix must both match, so an exact route
// and a prefix route can share one path. Add everything before serving: Find hands out pointers
// into _routes, and growth would move them.
void Router::Add(http::verb method, std::string path, std::string metricLabel, Handler handler,
                 bool prefix) {
    for (auto& route : _routes) {
        if (route.path == path && route.prefix == prefix) {
            route.handlers[method] = std::move(handler);
            return;
        }
    }
    Route route{std::move(path), prefix, std::move(metricLabel), {}};
    route.handlers[method] = std::move(handler);
    _routes.push_back(std::move(route));
}

void Router::AddUpgrade(std::string path, std::string metricLabel, UpgradeHandler handler) {
    _upgrades[std::move(path)] = {std::move(metricLabel), std::move(handler)};
}

// An exact route wins at once, wherever it stands in the list; otherwise the longest matching
// prefix does. With prefixes "/a/" and "/a/b/", the path "/a/b/c" goes to the second. Prefixes are
// compared as plain text, so "/a" would also take "/ab".
const Router::Route* Router::Find(std::string_view path) const {
    const Route* best = nullptr;
    for (const auto& route : _routes) {
        if (!route.prefix) {
            if (route.path == path) return &route;
        } else if (path.starts_with(route.path) &&
                   (!best || best->path.size() < route.path.size())) {
            best = &route;
        }
    }
    return best;
}

// Always comes back with a reply and sets the metric label before anything can fail: 404 for an
// unknown path, 405 for a known path with another method, 500 when the handler throws.
Response Router::Dispatch(const Request& request, RequestContext& context) const {
    const Route* route = Find(TargetPath(request.target()));
    if (!route) {
        // One shared label for all unknown paths; using the path itself would let clients create
        // metric series without end.
        context.metricLabel = "unknown";
        return JsonError(http::status::not_found, "NotFound", "There is nothing at this address.",
                         request.version());
    }
    context.metricLabel = route->metricLabel;
    auto handler = route->handlers.find(request.method());
    if (handler == route->handlers.end()) {
        std::string allow;
        for (const auto& [method, _] : route->handlers) {
            if (!allow.empty()) allow += ", ";
            allow += std::string(http::to_string(method));
        }
        auto response = JsonError(http::status::method_not_allowed, "MethodNotAllowed",
                                  "This address does not take that method.", request.version());
        // HTTP requires a 405 to list the methods the address does take.
        response.set(http::field::allow, allow);
        return response;
    }
    try {
        return handler->second(request, context);
    } catch (...) {
        // The details stay out of the reply and the log: they might carry what the request held.
        return JsonError(http::status::internal_server_error, "Internal",
                         "The server failed to answer.", request.version());
    }
}

// Paths must match exactly here; there are no prefixes. On a miss metricLabel is left untouched,
// and OnRead goes on to treat the request as an ordinary one.
const UpgradeHandler* Router::FindUpgrade(std::string_view path, std::string& metricLabel) const {
    auto it = _upgrades.find(path);
    if (it == _upgrades.end()) return nullptr;
    metricLabel = it->second.first;
    return &it->second.second;
}

namespace {

// Text for the log: printable ASCII only and bounded, so a request cannot forge log lines.
std::string LoggableText(std::string_view text, std::size_t max) {
    std::string out;
    // The space is replaced as well, so the text stays one word in the space-separated log line.
    // Bytes above 0x7f fail one of the two tests whether char is signed or not.
    for (char c : text.substr(0, max)) out += (c > 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > max) out += "...";
    // A dash stands in for nothing, which keeps the columns of the log line in place.
    return out.empty() ? "-" : out;
}

// Drops the query string before logging, since a query can carry tokens or personal data.
std::string LoggablePath(std::string_view target) {
    return LoggableText(TargetPath(target), 200);
}

}  // namespace

// One connection: read a request (bounded), answer it, then wait for the next one or close.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(HttpServer& server, tcp::socket socket)
        : _server(server), _stream(std::move(socket)), _deadline(_stream.get_executor()) {
        beast::error_code ec;
        // Asked once at the start, because a socket cannot name its peer after the connection is
        // gone. On an error the endpoint stays at its default value.
        _remote = _stream.socket().remote_endpoint(ec);
    }
    ~Session() { _server.Forget(this); }

    void Start() {
        // The acceptor's strand calls this, so the work moves to the session's own strand, where
        // all its handlers run without a lock. The first wait uses the read timeout and not the
        // idle one: a new connection that sends nothing is closed after it without a reply.
        asio::dispatch(_stream.get_executor(), [self = shared_from_this()] {
            self->WaitForRequest(self->_server._options.limits.readTimeout);
        });
    }

    // On the session's strand.
    void OnServerStop() {
        // Only a connection between requests is closed at once. One that is being read or answered
        // carries on, and closes itself when it next checks Stopping().
        if (_state == State::Idle) Close();
    }
    void ForceClose() { Close(); }
    boost::asio::any_io_executor Executor() { return _stream.get_executor(); }

  private:
    // Idle means no byte of a next request has been seen. Reading also covers the drain after a
    // refusal, Busy runs from a request's end to its reply's, and Closed is final.
    enum class State { Idle, Reading, Busy, Closed };

    // Starts the one deadline of the session and replaces any earlier one. On expiry it does not
    // close anything: it sets _timedOut and cancels the socket's operations, so the pending
    // handler runs with an error and decides what to do.
    void ArmDeadline(std::chrono::milliseconds timeout) {
        auto generation = ++_deadlineGeneration;
        _timedOut = false;
        _deadline.expires_after(timeout);
        _deadline.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
            // Cancelling a timer cannot call back a handler that is already queued with success.
            // The generation number catches that case: both arming and disarming raise it, so a
            // late handler sees a different number and does nothing.
            if (ec || generation != self->_deadlineGeneration) return;
            self->_timedOut = true;
            beast::error_code ignored;
            self->_stream.socket().cancel(ignored);
        });
    }
    void DisarmDeadline() {
        ++_deadlineGeneration;
        _deadline.cancel();
    }

    void WaitForRequest(std::chrono::milliseconds timeout) {
        if (_server.Stopping()) return Close();
        if (_buffer.size() > 0) return ReadRequest();  // a pipelined request is already here
        _state = State::Idle;
        ArmDeadline(timeout);
        // Waits for the socket to become readable without reading, so the session counts as Idle
        // until the first byte arrives and can be closed on a stop without losing a request. A
        // timeout here ends in Close, with no reply, since no request was begun.
        _stream.socket().async_wait(tcp::socket::wait_read,
                                    [self = shared_from_this()](beast::error_code ec) {
                                        self->DisarmDeadline();
                                        if (ec || self->_state == State::Closed)
                                            return self->Close();
                                        self->ReadRequest();
                                    });
    }

    void ReadRequest() {
        const auto& limits = _server._options.limits;
        _state = State::Reading;
        // A Beast parser handles one message, so each request gets a new one. Bytes read beyond
        // the previous request stay in _buffer and are used first.
        _parser.emplace();
        _parser->body_limit(limits.maxBodyBytes);
        _parser->header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
        // Covers the header, the go-ahead for the body and the body together, as it is disarmed
        // only in OnRead. A client sending slowly therefore cannot extend its time with each byte.
        ArmDeadline(limits.readTimeout);
        http::async_read_header(
            _stream, _buffer, *_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    // A client that asks "Expect: 100-continue" (libcurl does for bodies over 1 KiB) waits for
    // a go-ahead before it sends the body; without one it stalls for a second on every call.
    // A body over the limit by its length has already been refused with the header.
    void OnHeader(beast::error_code ec) {
        // A request without a body is complete with its header, and errors go the same way, so
        // OnRead is the one place where reading ends.
        if (ec || _state == State::Closed || _parser->is_done()) return OnRead(ec);
        const auto& header = _parser->get();
        auto expect = header.find(http::field::expect);
        // The version test is there because HTTP/1.0 has no interim replies; such a client would
        // take the 100 for the answer.
        if (expect != header.end() && beast::iequals(expect->value(), "100-continue") &&
            header.version() >= 11) {
            // Static because the asynchronous write reads from it after this function has
            // returned.
            static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
            return asio::async_write(
                _stream, asio::buffer(CONTINUE),
                [self = shared_from_this()](beast::error_code writeEc, std::size_t) {
                    if (writeEc) return self->Close();
                    self->ReadBody();
                });
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(
            _stream, _buffer, *_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    // Decides what becomes of the connection: a refusal for a bad or late request, a handover for
    // an upgrade, or a reply from the router. It runs once per request, and _started is set here,
    // so the latency metric leaves out the time the client took to send.
    void OnRead(beast::error_code ec) {
        // A timeout arrives as an ordinary cancelled operation; only this flag tells it from other
        // errors and gets the client a 408.
        bool timedOut = _timedOut;
        DisarmDeadline();
        _started = Clock::now();
        if (_state == State::Closed) return;
        if (ec) {
            // From here a reply is under way, and leaving Reading behind marks the session as one
            // that a stop lets finish.
            _state = State::Busy;
            _label = "invalid";
            if (timedOut) {
                CountError("timeout");
                return ReplyAndClose(JsonError(http::status::request_timeout, "RequestTimeout",
                                               "The request did not arrive in time."));
            }
            // The peer went away, cleanly or not: nobody is left to answer.
            if (ec.category() != http::make_error_code(http::error::body_limit).category() ||
                ec == http::error::end_of_stream || ec == http::error::partial_message)
                return Close();
            if (ec == http::error::body_limit) {
                CountError("too_large");
                return ReplyAndClose(JsonError(http::status::payload_too_large, "RequestTooLarge",
                                               "The request is larger than the server takes."));
            }
            if (ec == http::error::header_limit) {
                CountError("too_large");
                return ReplyAndClose(
                    JsonError(http::status::request_header_fields_too_large, "RequestTooLarge",
                              "The request's headers are larger than the server takes."));
            }
            CountError("malformed");
            return ReplyAndClose(JsonError(http::status::bad_request, "InvalidRequest",
                                           "The request is not well-formed HTTP."));
        }
        _state = State::Busy;
        _request = _parser->release();
        _parser.reset();
        RequestContext context{_server.PeerOf(_remote, &_request), "", nullptr};

        // An upgrade request to a path without an upgrade handler falls through to Dispatch and is
        // answered like any other request.
        if (beast::websocket::is_upgrade(_request)) {
            if (auto* upgrade = _server._router.FindUpgrade(TargetPath(_request.target()),
                                                            context.metricLabel)) {
                _label = context.metricLabel;
                // Claims a place among the peer's connections that have not signed in. It goes to
                // the handler with the context; no place means 429 and the handler is not called.
                context.unauthenticated = _server._unauthenticated.Take(context.peer);
                if (!context.unauthenticated) {
                    CountError("unauthenticated");
                    _peer = context.peer;
                    _response = JsonError(http::status::too_many_requests, "TooManyConnections",
                                          "Too many connections from this address have not "
                                          "signed in yet; try again in a moment.",
                                          _request.version());
                    // The request was read whole, so a plain close after the reply is enough and
                    // Linger is not needed.
                    _response.keep_alive(false);
                    return Write();
                }
                // Recorded before the handover because Record reads the method and path from
                // _request, which is moved away below.
                Record(101, context.peer);
                // The stream is about to belong to the handler, so nothing in this session may use
                // it again. No new operation is started, and the session ends once this handler
                // returns.
                _state = State::Closed;
                try {
                    (*upgrade)(std::move(_stream), std::move(_buffer), std::move(_request),
                               context);
                } catch (...) {
                    // The handler owns the stream now; whatever it left is closed with it.
                    CountError("server");
                }
                return;
            }
        }
        _response = _server._router.Dispatch(_request, context);
        _label = context.metricLabel;
        _peer = context.peer;
        // The connection stays open only if the client wants it and the server is not stopping;
        // this is how a busy session learns of a stop.
        _response.keep_alive(_request.keep_alive() && !_server.Stopping());
        Write();
    }

    // For requests that failed while being read. The client may still be sending, which is why
    // _refused sends OnWrite into Linger and not straight to Close.
    void ReplyAndClose(Response response) {
        _refused = true;
        // What the log can say of a refused request: its method and path, once they were read.
        if (_parser && _parser->got_some()) {
            // The request was never released from the parser, so _request is still empty; without
            // these lines the log would show dashes.
            _request.method_string(_parser->get().method_string());
            _request.target(_parser->get().target());
        }
        _response = std::move(response);
        _response.keep_alive(false);
        // Passing null keeps PeerOf from using a forwarded address out of headers that may be
        // incomplete.
        _peer = _server.PeerOf(_remote, nullptr);
        Write();
    }

    void Write() {
        // Writing uses the stream's own timeout, not _deadline. When it expires, the write fails
        // and OnWrite closes the connection.
        _stream.expires_after(_server._options.limits.writeTimeout);
        http::async_write(
            _stream, _response,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
    }

    // Counts and logs the request whether or not the write succeeded, then picks one of three ways
    // on: drain a refused request, close, or wait for the next.
    void OnWrite(beast::error_code ec) {
        _stream.expires_never();
        Record(_response.result_int(), _peer);
        if (ec) return Close();
        if (_refused) return Linger();
        if (!_response.keep_alive()) return Close();
        // Frees the bodies before a wait that may be long, and keeps this request's method and
        // path from showing up in the log line of a later refusal.
        _response = {};
        _request = {};
        WaitForRequest(_server._options.limits.idleTimeout);
    }

    // Closing at once while the client is still sending (an oversize body) resets the connection
    // and may lose the reply on its way; so stop sending, read and drop what still comes for a
    // short bounded time, then close.
    void Linger() {
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Reading and not Idle, so that a stop does not cut the drain short and lose the reply.
        _state = State::Reading;
        // Armed once for the whole drain, at 2 seconds or the read timeout if that is shorter; the
        // reads in Drain do not renew it.
        ArmDeadline(std::min(_server._options.limits.readTimeout, std::chrono::milliseconds(2000)));
        Drain();
    }
    void Drain() {
        // Nothing is ever committed to the buffer, so each round writes over the same 16 KiB and
        // the data is dropped.
        _buffer.consume(_buffer.size());
        _stream.socket().async_read_some(
            _buffer.prepare(16 * 1024),
            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                // Stops at the end of the stream, on the deadline's cancel, or once the total
                // would pass 1 MiB, whichever is first.
                if (ec || self->_drained + n > 1024 * 1024) return self->Close();
                self->_drained += n;
                self->Drain();
            });
    }

    // May be called more than once, as errors from a socket already shut or closed are ignored.
    // Pending operations then finish with an error, and their handlers let go of the session.
    void Close() {
        _state = State::Closed;
        DisarmDeadline();
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        _stream.socket().close(ignored);
    }

    void CountError(const char* kind) { _server._metrics->errors.With({kind}).Add(); }

    // One call per answered request or upgrade. The metrics use the route's label and not the
    // path, which keeps the number of series bounded; the path appears in the log only. A 5xx
    // status also counts as a "server" error here, so Dispatch need not count its own.
    void Record(int status, const std::string& peer) {
        double seconds = std::chrono::duration<double>(Clock::now() - _started).count();
        auto statusText = std::to_string(status);
        _server._metrics->requests.With({_label, statusText}).Add();
        _server._metrics->latency.With({_label}).Observe(seconds);
        if (status >= 500) _server._metrics->errors.With({"server"}).Add();
        if (_server._options.log) {
            char duration[32];
            std::snprintf(duration, sizeof duration, "%.2fms", seconds * 1000);
            std::string method = LoggableText(_request.method_string(), 16);
            _server._options.log(method + ' ' + LoggablePath(_request.target()) + ' ' + statusText +
                                 ' ' + duration + ' ' + peer);
        }
    }

    HttpServer& _server;
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    asio::steady_timer _deadline;
    // Raised by each arm and disarm; a timer handler acts only if it still holds the current
    // number.
    std::uint64_t _deadlineGeneration = 0;
    bool _timedOut = false;
    State _state = State::Idle;
    tcp::endpoint _remote;
    // Holds a value only while a request is being read; empty again once the request has been
    // released from it.
    std::optional<http::request_parser<http::string_body>> _parser;
    Request _request;
    Response _response;
    Clock::time_point _started = Clock::now();
    std::string _label;
    std::string _peer;
    // Bytes thrown away by Drain so far, across all its reads.
    std::size_t _drained = 0;
    bool _refused = false;  // replied before the request was read whole
};

// Registers the four metrics. The connections gauge has no labels, so its single series is looked
// up once here, and OnAccept and Forget change it directly.
HttpMetrics::HttpMetrics(MetricsRegistry& registry)
    : requests(registry.AddCounter("shortstud_http_requests_total",
                                   "HTTP requests answered, by route or API operation and status",
                                   {"route", "status"})),
      latency(registry.AddHistogram("shortstud_http_request_duration_seconds",
                                    "Time from a whole request to its reply written",
                                    DefaultLatencyBounds(), {"route"})),
      errors(registry.AddCounter(
          "shortstud_http_errors_total",
          "Requests refused before a handler (malformed, too_large, timeout, unauthenticated: "
          "too many WebSocket connections of one address not signed in) and 5xx replies",
          {"kind"})),
      connections(
          registry.AddGauge("shortstud_http_connections", "Open HTTP connections").With({})) {}

// For a server that has the registry to itself: registers a new set of metrics and passes it on.
HttpServer::HttpServer(asio::io_context& io, Router router, MetricsRegistry& metrics,
                       HttpServerOptions options)
    : HttpServer(io, std::move(router), std::make_shared<HttpMetrics>(metrics),
                 std::move(options)) {}

// Takes metrics that are already registered, so several servers can count into one set. The
// acceptor and both timers share one strand and need no lock among themselves; _mutex guards the
// session map and the stop hooks, which other threads reach.
HttpServer::HttpServer(asio::io_context& io, Router router, std::shared_ptr<HttpMetrics> metrics,
                       HttpServerOptions options)
    : _io(io),
      _router(std::move(router)),
      _options(std::move(options)),
      _strand(asio::make_strand(io)),
      _acceptor(_strand),
      _stopTimer(_strand),
      _retryTimer(_strand),
      _metrics(std::move(metrics)),
      _unauthenticated(_options.limits.maxUnauthenticatedPerPeer) {}

HttpServer::~HttpServer() = default;

// Throws when the address cannot be opened or bound, for instance because the port is taken. The
// endpoint is read back after binding because port 0 lets the system choose, and only then is the
// real port known.
void HttpServer::Listen(const tcp::endpoint& endpoint) {
    _acceptor.open(endpoint.protocol());
    _acceptor.set_option(asio::socket_base::reuse_address(true));
    _acceptor.bind(endpoint);
    _acceptor.listen(asio::socket_base::max_listen_connections);
    _endpoint = _acceptor.local_endpoint();
    asio::dispatch(_strand, [this] { Accept(); });
}

// One accept is pending at a time; OnAccept starts the next. The strand passed here becomes the
// new socket's executor, which gives each connection a strand of its own.
void HttpServer::Accept() {
    _acceptor.async_accept(
        asio::make_strand(_io),
        [this](beast::error_code ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpServer::OnAccept(beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor completes the pending accept with an error; this keeps that from being
    // logged and retried.
    if (!_acceptor.is_open() || _stopping) return;
    if (ec) {
        // Out of descriptors and the like: keep serving the connections we have and try again.
        if (_options.log) _options.log("accept failed: " + ec.message());
        // The pause matters because a lack of descriptors would make the next accept fail at once,
        // and the loop would spin.
        _retryTimer.expires_after(std::chrono::milliseconds(50));
        _retryTimer.async_wait([this](beast::error_code waitEc) {
            if (!waitEc && !_stopping) Accept();
        });
        return;
    }
    beast::error_code ignored;
    // Sends small replies without waiting to fill a packet. A failure is ignored, as the
    // connection works without it.
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(*this, std::move(socket));
    {
        std::lock_guard lock(_mutex);
        // Entered before Start, so the session is in the map before any of its handlers can run.
        // The reference is weak: the session's own pending operations keep it alive.
        _sessions[session.get()] = session;
    }
    _metrics->connections.Add(1);
    session->Start();
    Accept();
}

// Called by a session's destructor on whatever thread drops the last reference, hence the lock and
// the raw pointer as key. The last session to go during a stop cancels the timer, and does so
// through a post because the timer may be touched only on _strand.
void HttpServer::Forget(Session* session) {
    _metrics->connections.Add(-1);
    std::lock_guard lock(_mutex);
    _sessions.erase(session);
    if (_stopping && _sessions.empty()) asio::post(_strand, [this] { _stopTimer.cancel(); });
}

// Counts sessions that still exist. An upgraded connection drops out once its session has ended,
// though its stream lives on with the handler.
std::size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(_mutex);
    return _sessions.size();
}

// Hooks must be added before Stop, which takes the list once and does not look at it again.
void HttpServer::OnStop(std::function<void()> hook) {
    std::lock_guard lock(_mutex);
    _stopHooks.push_back(std::move(hook));
}

// Can be called from any thread and more than once; only the first call does anything. It returns
// without waiting for the sessions to end.
void HttpServer::Stop() {
    if (_stopping.exchange(true)) return;
    std::vector<std::function<void()>> hooks;
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(_mutex);
        hooks.swap(_stopHooks);
        // A session whose destructor has begun no longer locks and is skipped.
        for (auto& [_, weak] : _sessions)
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
    }
    // The acceptor closes before any session hears of the stop, so a client that sees its idle
    // connection closed can no longer get a new one.
    asio::dispatch(_strand, [this, sessions = std::move(sessions)] {
        beast::error_code ignored;
        _acceptor.close(ignored);
        _retryTimer.cancel();
        // Each session is told on its own strand, since its state is not protected by a lock. The
        // list held by this lambda keeps the sessions alive until the timer below is armed, so the
        // cancel posted by Forget cannot arrive too early.
        for (auto& session : sessions)
            asio::post(session->Executor(), [session] { session->OnServerStop(); });
        if (sessions.empty()) return;
        _stopTimer.expires_after(_options.limits.stopTimeout);
        _stopTimer.async_wait([this](beast::error_code ec) {
            // Cancelled means the last session has already gone, so nothing is left to force.
            if (ec) return;
            // The sessions are gathered under the lock and told outside it: the last reference
            // to one may go here, and its destructor takes the lock too.
            std::vector<std::shared_ptr<Session>> remaining;
            {
                std::lock_guard lock(_mutex);
                for (auto& [_, weak] : _sessions)
                    if (auto session = weak.lock()) remaining.push_back(std::move(session));
            }
            for (auto& session : remaining)
                asio::post(session->Executor(), [session] { session->ForceClose(); });
        });
    });
    // Run on the caller's thread and outside the lock, so a hook may itself call OnStop or
    // OpenConnections without blocking on _mutex.
    for (auto& hook : hooks) hook();
}

// The address that limits and logs go by. It is the socket's own unless that one is a listed
// proxy, because any client can write a forwarding header. Proxies are compared as text, so an
// entry must be spelled as to_string writes it, and a range does not match.
std::string HttpServer::PeerOf(const tcp::endpoint& remote, const Request* request) const {
    std::string direct = remote.address().to_string();
    if (!request || _options.trustedProxies.empty()) return direct;
    bool trusted = false;
    for (const auto& proxy : _options.trustedProxies) trusted = trusted || proxy == direct;
    if (!trusted) return direct;
    auto forwarded = request->find("X-Forwarded-For");
    if (forwarded == request->end()) return direct;
    // The proxy appends the address it saw last; anything before it the client could have written.
    std::string_view value = forwarded->value();
    // With "A, B" in the header this takes B; a single address without a comma is taken whole.
    auto comma = value.rfind(',');
    auto last = comma == std::string_view::npos ? value : value.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    beast::error_code ec;
    // Text that is not an address falls back to the proxy's own. Writing the parsed address out
    // again gives one spelling to each, so a peer cannot be counted under several.
    auto address = asio::ip::make_address(std::string(last), ec);
    return ec ? direct : address.to_string();
}

}  // namespace server

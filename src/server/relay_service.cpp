#include "server/relay_service.h"

#include <unistd.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <vector>

#include "services/rooms/message_codec.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace rooms = services::rooms;
using Clock = std::chrono::steady_clock;

// One client's WebSocket. Everything but Enqueue and Flush runs on the connection's strand, which
// is the relay's or its own (RelayServiceOptions::strandPerConnection); the outgoing queue is
// shared between the two under a lock.
class RelayPeer : public std::enable_shared_from_this<RelayPeer> {
  public:
    using Strand = RelayService::Strand;
    // Bound to the strand's own type: no type-erased executor on every operation.
    using Socket = asio::basic_stream_socket<asio::ip::tcp, Strand>;
    using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Strand>;

    RelayPeer(RelayService& service, rooms::ConnectionId id, Socket&& socket, std::string peer,
              std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated)
        : _service(service),
          _id(id),
          _onRelayStrand(socket.get_executor() == service._strand),
          _ws(std::move(socket)),
          _authTimer(_ws.get_executor()),
          _peer(std::move(peer)),
          _unauthenticated(std::move(unauthenticated)) {}

    rooms::ConnectionId Id() const { return _id; }
    bool OnRelayStrand() const { return _onRelayStrand; }
    // Runs f on the connection's strand; at once when that is the relay's, which calls this.
    template <class F>
    void Run(F&& f) {
        if (_onRelayStrand)
            f();
        else
            asio::post(_ws.get_executor(), std::forward<F>(f));
    }

    void Start(Request&& request) {
        const auto& o = _service._options;
        // Beast's own idle timer would be re-armed by every read; the service's sweep keeps the
        // connection alive instead (Sweep). The handshake limit also bounds the close.
        _ws.set_option(websocket::stream_base::timeout{o.handshakeTimeout,
                                                       websocket::stream_base::none(), false});
        _ws.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "shortstud-server");
        }));
        _ws.control_callback([this](websocket::frame_type, beast::string_view) { _heard = true; });
        _ws.read_message_max(std::min(o.maxFrameBytes, MAX_UNAUTHENTICATED_FRAME_BYTES));
        _ws.auto_fragment(false);
        _ws.binary(true);
        _request = std::move(request);
        _ws.async_accept(_request, [self = shared_from_this()](beast::error_code ec) {
            self->_request = {};
            if (ec || self->_finished) return self->Finish();
            self->_accepted = true;
            self->ArmAuthTimer();
            self->Read();
        });
    }

    // From the relay: queue one message. True when the service is to write this client's queue
    // out (it was idle); false when a write under way takes it along, or the client takes
    // nothing more (it is over its queue bound and being dropped, or refused).
    bool Enqueue(std::shared_ptr<const std::string> text, bool last) {
        auto lock = LockOut();
        if (_refusing) return false;
        if (_queuedBytes + text->size() > _service._options.maxQueuedBytes) {
            // Dropped on its own strand, by the flush.
            _refusing = _overflowed = true;
            _queue.clear();
        } else {
            _queuedBytes += text->size() + 1;
            _queue.push_back(std::move(text));
            if (last) _refusing = _closeAfterFlush = true;
        }
        // An overflow is acted on even while a write hangs: that write may never end.
        if (_marked || (_writing && !_overflowed)) return false;
        _marked = true;
        return true;
    }

    // On the connection's strand: what is queued goes out, one frame with several messages in
    // it when several wait.
    void Flush() {
        auto lock = LockOut();
        _marked = false;
        if (_overflowed) {
            _overflowed = false;
            if (lock) lock.unlock();
            return Drop("slow", websocket::close_code::policy_error, "not reading");
        }
        if (_writing || _closing || _finished) return;
        if (_queue.empty()) {
            const bool close = _closeAfterFlush;
            if (lock) lock.unlock();
            if (close) Shutdown(websocket::close_code::policy_error, "refused");
            return;
        }
        const auto batch = _service._options.batchBytes;
        std::size_t take = 1;
        std::size_t bytes = _queue[0]->size();
        while (take < _queue.size() && bytes + 1 + _queue[take]->size() < batch)
            bytes += 1 + _queue[take++]->size();
        _inFlight = bytes + 1;
        _writing = true;
        auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
            {
                auto lock = self->LockOut();
                self->_writing = false;
                self->_queuedBytes -= std::min(self->_queuedBytes, self->_inFlight);
            }
            self->_sending.reset();
            if (ec) return self->Finish();
            self->Flush();
        };
        if (take == 1) {
            // The common case: one message, written from the text all its recipients share.
            _sending = std::move(_queue[0]);
            _queue.erase(_queue.begin());
            if (lock) lock.unlock();
            _ws.async_write(asio::buffer(*_sending), std::move(done));
            return;
        }
        _frame.clear();
        for (std::size_t i = 0; i < take; ++i) {
            if (i > 0) _frame.push_back('\n');
            _frame += *_queue[i];
        }
        _queue.erase(_queue.begin(), _queue.begin() + static_cast<std::ptrdiff_t>(take));
        if (lock) lock.unlock();
        _ws.async_write(asio::buffer(_frame), std::move(done));
    }

    // The relay accepted the Connect: the connection may send full-size frames from now on.
    void Authenticated() {
        _authenticated = true;
        _authTimer.cancel();
        _unauthenticated.reset();
        _ws.read_message_max(_service._options.maxFrameBytes);
    }

    void Shutdown(websocket::close_code code, const char* why) {
        if (_closing || _finished) return;
        if (!_accepted) return Finish();
        _closing = true;
        _authTimer.cancel();
        _ws.async_close(websocket::close_reason(code, why),
                        [self = shared_from_this()](beast::error_code) { self->Finish(); });
    }

    // Every quarter of the idle limit: a connection quiet for half of it is pinged, one quiet
    // for all of it is dropped.
    void Sweep(std::chrono::milliseconds period) {
        if (!_accepted || _closing || _finished) return;
        if (_heard) {
            _heard = false;
            _quiet = {};
            return;
        }
        _quiet += period;
        const auto idle = _service._options.idleTimeout;
        if (_quiet >= idle) {
            _service.CountDrop("timeout");
            return Finish();
        }
        if (_quiet * 2 >= idle && !_pinging) {
            _pinging = true;
            _ws.async_ping(
                {}, [self = shared_from_this()](beast::error_code) { self->_pinging = false; });
        }
    }

  private:
    // The outgoing side's lock: needed only when the relay's strand is not this connection's.
    std::unique_lock<std::mutex> LockOut() {
        return _onRelayStrand ? std::unique_lock<std::mutex>(_outMutex, std::defer_lock)
                              : std::unique_lock<std::mutex>(_outMutex);
    }

    void ArmAuthTimer() {
        _authTimer.expires_after(_service._options.handshakeTimeout);
        _authTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->_authenticated) return;
            self->Drop("timeout", websocket::close_code::policy_error, "no Connect in time");
        });
    }

    void Read() {
        _ws.async_read(_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (!_closing && ec == websocket::error::message_too_big)
                _service.CountDrop("oversize");
            return Finish();
        }
        if (_closing) return;
        _heard = true;
        auto data = _in.cdata();
        std::string_view frame(static_cast<const char*>(data.data()), data.size());
        const auto maxBytes = _service._relay->Limits().maxMessageBytes;
        bool garbage = false;
        rooms::ForEachFramedMessage(frame, [&](std::string_view line) {
            auto message = rooms::DecodeClientMessage(line, nullptr, maxBytes);
            if (!_connectSeen) {
                // A connection must open with Connect: anything else is not one of our clients.
                if (!message || !std::holds_alternative<rooms::Connect>(*message)) {
                    garbage = true;
                    return false;
                }
                _connectSeen = true;
            }
            // The relay refuses (and counts against the sender's rate) what does not decode.
            if (message)
                _messages.push_back(std::move(*message));
            else
                _undecodable.emplace_back(line.substr(0, std::min(line.size(), maxBytes + 1)));
            return true;
        });
        _in.consume(_in.size());
        if (garbage || !_connectSeen) {
            // Nothing of the frame reaches the relay.
            _messages.clear();
            _undecodable.clear();
            return Drop("garbage", websocket::close_code::policy_error,
                        "the first message must be Connect");
        }
        if (_in.capacity() > 64 * 1024) _in.shrink_to_fit();
        if (_messages.empty() && _undecodable.empty()) return ReadNext();
        if (_onRelayStrand) {
            _service.Arrived(_id, _messages, _undecodable);
            _messages.clear();
            _undecodable.clear();
            return ReadNext();
        }
        // The next frame is read once the relay has taken this one: a client cannot pile its
        // frames up in the server faster than the relay works through them.
        asio::post(_service._strand, [self = shared_from_this(), messages = std::move(_messages),
                                      undecodable = std::move(_undecodable)]() mutable {
            self->_service.Arrived(self->_id, messages, undecodable);
            asio::post(self->_ws.get_executor(), [self] { self->ReadNext(); });
        });
        _messages.clear();
        _undecodable.clear();
    }

    // Until the relay has accepted its Connect a connection gets nothing more read: the one
    // small first frame is all it may hold on the server unauthenticated.
    void ReadNext() {
        if (_closing || _finished || !_authenticated) return;
        Read();
    }

    void Drop(const char* reason, websocket::close_code code, const char* why) {
        if (_closing || _finished) return;
        _service.CountDrop(reason);
        _service.Log("relay: dropped connection " + std::to_string(_id) + " from " + _peer + ": " +
                     why);
        {
            auto lock = LockOut();
            _refusing = true;
            _queue.clear();
        }
        // The relay forgets the client at once (after whatever it is doing now): its room hears
        // that it left, not what it sent.
        asio::post(_service._strand, [service = &_service, id = _id] { service->Gone(id); });
        Shutdown(code, why);
    }

    void Finish() {
        if (_finished) return;
        _finished = true;
        _authTimer.cancel();
        _unauthenticated.reset();
        beast::error_code ignored;
        _ws.next_layer().close(ignored);
        asio::post(_service._strand, [service = &_service, id = _id] { service->Gone(id); });
    }

    RelayService& _service;
    rooms::ConnectionId _id;
    const bool _onRelayStrand;
    websocket::stream<Socket> _ws;
    Timer _authTimer;
    std::string _peer;
    Request _request;
    beast::flat_buffer _in;
    std::vector<rooms::ClientMessage> _messages;  // of the frame being read, for the relay
    std::vector<std::string> _undecodable;
    // Counts against the peer's share of connections not signed in, until Authenticated.
    std::shared_ptr<UnauthenticatedConnections::Slot> _unauthenticated;
    bool _accepted = false;
    bool _connectSeen = false;    // the first frame opened with Connect
    bool _authenticated = false;  // the relay answered it Connected
    bool _closing = false;
    bool _finished = false;
    // Liveness, for the sweep.
    bool _heard = false;
    bool _pinging = false;
    std::chrono::milliseconds _quiet{0};

    // The outgoing side. The relay's strand queues, the connection's strand writes: under the
    // lock when they are two (LockOut).
    std::mutex _outMutex;
    std::vector<std::shared_ptr<const std::string>> _queue;
    std::size_t _queuedBytes = 0;
    std::size_t _inFlight = 0;
    bool _writing = false;
    bool _marked = false;  // in the service's list of peers to write
    bool _refusing = false;
    bool _overflowed = false;
    bool _closeAfterFlush = false;
    // Only the connection's strand.
    std::shared_ptr<const std::string> _sending;  // the one message being written, if alone
    std::string _frame;                           // several messages being written
};

RelayService::RelayService(asio::io_context& io, MetricsRegistry& metrics,
                           RelayServiceOptions options)
    : _io(io),
      _options(std::move(options)),
      _strand(asio::make_strand(io)),
      _sweepTimer(_strand),
      _messagesIn(metrics
                      .AddCounter("shortstud_relay_messages_in_total",
                                  "Messages from clients handed to the room relay")
                      .With({})),
      _messagesOut(metrics
                       .AddCounter("shortstud_relay_messages_out_total",
                                   "Messages the room relay addressed to clients, each copy")
                       .With({})),
      _refused(metrics
                   .AddCounter("shortstud_relay_refused_total",
                               "Client messages the room relay refused (dropped and logged)")
                   .With({})),
      _drops(metrics.AddCounter(
          "shortstud_relay_drops_total",
          "Clients dropped: slow (stopped reading), rate, oversize, garbage, timeout",
          {"reason"})) {
    metrics.AddGaugeReader("shortstud_relay_rooms", "Rooms open on the relay",
                           [this] { return static_cast<double>(_rooms.load()); });
    metrics.AddGaugeReader("shortstud_relay_clients", "WebSocket clients of the relay",
                           [this] { return static_cast<double>(_clients.load()); });
    for (const char* reason : {"slow", "rate", "oversize", "garbage", "timeout"})
        _drops.With({reason});
    _rateDrops = &_drops.With({"rate"});
    auto config = std::move(_options.relay);
    auto relayLog = std::move(config.log);
    config.log = [this, relayLog](std::string_view line) {
        _refused.Add();
        if (relayLog)
            relayLog(line);
        else
            Log(std::string(line));
    };
    _relay = std::make_unique<rooms::Relay>(
        std::move(config),
        [this](rooms::ConnectionId to, const std::shared_ptr<const rooms::ServerMessage>& m) {
            Deliver(to, m);
        });
}

RelayService::~RelayService() = default;

void RelayService::Install(Router& router, const std::string& path) {
    router.AddUpgrade(path, "relay",
                      [this](beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                             Request&& request, const RequestContext& context) {
                          Accept(std::move(stream), std::move(buffer), std::move(request), context);
                      });
}

void RelayService::Accept(beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                          Request&& request, const RequestContext& context) {
    auto& source = stream.socket();
    beast::error_code ec;
    // A client waits for the upgrade's answer before it sends a frame; bytes already here mean
    // it is not a WebSocket client of ours.
    if (_stopping || buffer.size() > 0) {
        source.close(ec);
        return;
    }
    // The connection moves onto the relay's strand.
    auto protocol = source.local_endpoint(ec).protocol();
    if (ec) return source.close(ec);
    auto handle = source.release(ec);
    if (ec) return source.close(ec);
    RelayPeer::Socket socket(_options.strandPerConnection ? asio::make_strand(_io) : _strand);
    socket.assign(protocol, handle, ec);
    if (ec) {
        ::close(handle);
        return;
    }
    auto id = _nextId.fetch_add(1);
    auto peer = std::make_shared<RelayPeer>(*this, id, std::move(socket), context.peer,
                                            context.unauthenticated);
    ++_clients;
    asio::post(_strand, [this, peer, request = std::move(request)]() mutable {
        if (_stopping) {
            --_clients;
            return;  // the socket closes with the peer
        }
        _peers.emplace(peer->Id(), peer);
        if (!_sweeping && _options.idleTimeout.count() > 0) {
            _sweeping = true;
            Sweep();
        }
        peer->Run(
            [peer, request = std::move(request)]() mutable { peer->Start(std::move(request)); });
    });
}

void RelayService::Stop() {
    if (_stopping.exchange(true)) return;
    asio::post(_strand, [this] {
        _sweepTimer.cancel();
        for (auto& [id, peer] : _peers)
            peer->Run([peer = peer] {
                peer->Shutdown(websocket::close_code::going_away, "server stopping");
            });
    });
}

void RelayService::Post(std::function<void(rooms::Relay&)> f) {
    asio::post(_strand, [this, f = std::move(f)] {
        f(*_relay);
        EndBatch();
    });
}

void RelayService::EndSession(std::string sessionId) {
    Post([sessionId = std::move(sessionId)](rooms::Relay& relay) { relay.EndSession(sessionId); });
}

void RelayService::Deliver(rooms::ConnectionId to,
                           const std::shared_ptr<const rooms::ServerMessage>& message) {
    auto it = _peers.find(to);
    if (it == _peers.end()) return;
    // The relay hands the same message to every client of a room in a row: write it out once.
    if (message != _lastMessage) {
        _lastMessage = message;
        _lastText = std::make_shared<const std::string>(rooms::EncodeMessage(*message));
    }
    ++_deliveredInBatch;
    if (std::holds_alternative<rooms::Connected>(*message))
        it->second->Run([peer = it->second] { peer->Authenticated(); });
    if (it->second->Enqueue(_lastText, std::holds_alternative<rooms::Disconnected>(*message)))
        _queued.push_back(it->second);
}

void RelayService::Arrived(rooms::ConnectionId from, std::vector<rooms::ClientMessage>& messages,
                           std::vector<std::string>& undecodable) {
    if (!_peers.contains(from)) return;  // dropped meanwhile: what it sent goes nowhere
    const std::size_t count = messages.size() + undecodable.size();
    for (auto& text : undecodable) _relay->HandleText(from, text);
    for (auto& message : messages) _relay->Handle(from, std::move(message));
    EndBatch();
    _messagesIn.Add(count);
    _handled += count;
}

void RelayService::Gone(rooms::ConnectionId id) {
    auto it = _peers.find(id);
    if (it == _peers.end()) return;
    _peers.erase(it);
    --_clients;
    _relay->Disconnect(id);
    ++_departures;
    EndBatch();
}

void RelayService::EndBatch() {
    // Before anything of the batch leaves: whoever hears of a room or a message can read it in
    // the metrics.
    _rooms.store(_relay->RoomCount(), std::memory_order_relaxed);
    if (auto cutOffs = _relay->RateCutOffs(); cutOffs != _rateCutOffsCounted) {
        _rateDrops->Add(cutOffs - _rateCutOffsCounted);
        _rateCutOffsCounted = cutOffs;
    }
    if (_deliveredInBatch > 0) {
        _messagesOut.Add(_deliveredInBatch);
        _delivered += _deliveredInBatch;
        _deliveredInBatch = 0;
    }
    _lastMessage.reset();
    _lastText.reset();
    if (!_queued.empty() && !_writePosted) {
        // Behind the input already waiting: what it makes for the same clients joins them.
        _writePosted = true;
        asio::post(_strand, [this] { WriteQueued(); });
    }
}

void RelayService::WriteQueued() {
    _writePosted = false;
    auto peers = std::move(_queued);
    _queued.clear();
    for (auto& peer : peers) peer->Run([peer] { peer->Flush(); });
    // The list keeps its room for the next round.
    peers.clear();
    if (_queued.empty()) _queued.swap(peers);
}

void RelayService::Sweep() {
    if (_stopping) return;
    auto period = std::max(std::chrono::milliseconds(1), _options.idleTimeout / 4);
    for (auto& [id, peer] : _peers) peer->Run([peer = peer, period] { peer->Sweep(period); });
    _sweepTimer.expires_after(period);
    _sweepTimer.async_wait([this](beast::error_code ec) {
        if (!ec) Sweep();
    });
}

void RelayService::CountDrop(const char* reason) {
    _drops.With({reason}).Add();
}

void RelayService::Log(const std::string& line) {
    if (!_options.log) return;
    std::string summary;
    bool write = true;
    {
        std::lock_guard lock(_logMutex);
        auto now = Clock::now();
        if (now - _logWindow >= std::chrono::seconds(1)) {
            if (_logSuppressed > 0)
                summary = "relay: " + std::to_string(_logSuppressed) + " more lines not logged";
            _logWindow = now;
            _logLines = 0;
            _logSuppressed = 0;
        }
        write = _logLines < _options.logLinesPerSecond;
        if (write)
            ++_logLines;
        else
            ++_logSuppressed;
    }
    if (!summary.empty()) _options.log(summary);
    if (write) _options.log(line);
}

}  // namespace server

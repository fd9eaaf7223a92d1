#include "server/relay_service.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <cstring>
#include <deque>
#include <vector>

#include "services/rooms/message_codec.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace rooms = services::rooms;
using Clock = std::chrono::steady_clock;

// One client's WebSocket. Everything but Enqueue runs on the connection's own strand.
class RelayPeer : public std::enable_shared_from_this<RelayPeer> {
  public:
    RelayPeer(RelayService& service, rooms::ConnectionId id, beast::tcp_stream&& stream,
              std::string peer)
        : _service(service),
          _id(id),
          // The bare socket: the WebSocket keeps its own timers, and the stream's per-operation
          // timer bookkeeping costs more than the write itself at a table's message rate.
          _ws(stream.release_socket()),
          _authTimer(_ws.get_executor()),
          _peer(std::move(peer)),
          _tokens(service._options.messageBurst),
          _refilled(Clock::now()) {}

    rooms::ConnectionId Id() const { return _id; }
    asio::any_io_executor Executor() { return _ws.get_executor(); }

    void Start(Request&& request) {
        const auto& o = _service._options;
        _ws.set_option(websocket::stream_base::timeout{o.handshakeTimeout, o.idleTimeout, true});
        _ws.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "shortstud-server");
        }));
        _ws.read_message_max(o.maxFrameBytes);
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

    // From the relay's strand: queue one message. False when the client is over its queue bound
    // (it is being dropped and takes nothing more).
    void Enqueue(std::shared_ptr<const std::string> text, bool last) {
        bool post = false;
        {
            std::lock_guard lock(_outMutex);
            if (_refusing) return;
            if (_queuedBytes + text->size() > _service._options.maxQueuedBytes) {
                _refusing = true;
                _outbox.clear();
                _overflowed = true;
            } else {
                _queuedBytes += text->size() + 1;
                _outbox.push_back(std::move(text));
                if (last) _refusing = _closeAfterFlush = true;
            }
            post = !_flushPosted;
            _flushPosted = true;
        }
        // Posted rather than written at once: what arrives for this client while the relay works
        // through its other input goes out in one frame.
        if (post) asio::post(_ws.get_executor(), [self = shared_from_this()] { self->Flush(); });
    }

    void Shutdown(websocket::close_code code, const char* why) {
        if (_closing || _finished) return;
        if (!_accepted) return Finish();
        _closing = true;
        _authTimer.cancel();
        _ws.async_close(websocket::close_reason(code, why),
                        [self = shared_from_this()](beast::error_code) { self->Finish(); });
    }

  private:
    void ArmAuthTimer() {
        _authTimer.expires_after(_service._options.handshakeTimeout);
        _authTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->_connectSeen) return;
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
            if (!_closing) {
                if (ec == beast::error::timeout)
                    _service.CountDrop("timeout");
                else if (ec == websocket::error::message_too_big)
                    _service.CountDrop("oversize");
            }
            return Finish();
        }
        if (_closing) return;
        auto data = _in.cdata();
        std::string_view frame(static_cast<const char*>(data.data()), data.size());
        std::vector<rooms::ClientMessage> messages;
        std::vector<std::string> undecodable;
        const auto maxBytes = _service._relay->Limits().maxMessageBytes;
        const char* dropReason = nullptr;
        rooms::ForEachFramedMessage(frame, [&](std::string_view line) {
            if (!Take()) {
                dropReason = "rate";
                return false;
            }
            auto message = rooms::DecodeClientMessage(line, nullptr, maxBytes);
            if (!_connectSeen) {
                // A connection must open with Connect: anything else is not one of our clients.
                if (!message || !std::holds_alternative<rooms::Connect>(*message)) {
                    dropReason = "garbage";
                    return false;
                }
                _connectSeen = true;
                _authTimer.cancel();
            }
            if (message)
                messages.push_back(std::move(*message));
            else if (undecodable.size() < 8)
                undecodable.emplace_back(line.substr(0, std::min(line.size(), maxBytes + 1)));
            return true;
        });
        if (dropReason) {
            _in.consume(_in.size());
            return std::strcmp(dropReason, "rate") == 0
                       ? Drop("rate", websocket::close_code::policy_error, "message rate")
                       : Drop("garbage", websocket::close_code::policy_error,
                              "the first message must be Connect");
        }
        _in.consume(_in.size());
        if (_in.capacity() > 64 * 1024) _in.shrink_to_fit();
        if (!messages.empty() || !undecodable.empty()) {
            asio::post(_service._strand,
                       [service = &_service, id = _id, messages = std::move(messages),
                        undecodable = std::move(undecodable)]() mutable {
                           service->Arrived(id, std::move(messages), std::move(undecodable));
                       });
        }
        Read();
    }

    bool Take() {
        const auto& o = _service._options;
        auto now = Clock::now();
        std::chrono::duration<double> elapsed = now - _refilled;
        _refilled = now;
        _tokens = std::min(o.messageBurst, _tokens + elapsed.count() * o.messagesPerSecond);
        if (_tokens < 1) return false;
        _tokens -= 1;
        return true;
    }

    void Flush() {
        std::size_t take = 0;
        bool overflowed = false;
        {
            std::lock_guard lock(_outMutex);
            _flushPosted = false;
            overflowed = _overflowed;
            if (!_writing && !overflowed) {
                _frame.clear();
                const auto batch = _service._options.batchBytes;
                while (take < _outbox.size() &&
                       (take == 0 || _frame.size() + _outbox[take]->size() < batch)) {
                    if (take > 0) _frame.push_back('\n');
                    _frame += *_outbox[take];
                    ++take;
                }
                _outbox.erase(_outbox.begin(), _outbox.begin() + static_cast<std::ptrdiff_t>(take));
                if (take > 0) _writing = true;
            }
        }
        if (overflowed) {
            return Drop("slow", websocket::close_code::policy_error, "not reading");
        }
        if (take == 0) {
            bool closeNow = false;
            {
                std::lock_guard lock(_outMutex);
                closeNow = !_writing && _outbox.empty() && _closeAfterFlush;
            }
            if (closeNow) Shutdown(websocket::close_code::policy_error, "refused");
            return;
        }
        if (_closing || _finished) return;
        _ws.async_write(asio::buffer(_frame),
                        [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            {
                                std::lock_guard lock(self->_outMutex);
                                self->_writing = false;
                                self->_queuedBytes -= std::min(self->_queuedBytes, n + 1);
                            }
                            if (ec) return self->Finish();
                            self->Flush();
                        });
    }

    void Drop(const char* reason, websocket::close_code code, const char* why) {
        if (_closing || _finished) return;
        _service.CountDrop(reason);
        _service.Log("relay: dropped connection " + std::to_string(_id) + " from " + _peer + ": " +
                     why);
        {
            std::lock_guard lock(_outMutex);
            _refusing = true;
            _outbox.clear();
        }
        // The relay forgets the client at once: its room hears that it left, not what it sent.
        asio::post(_service._strand, [service = &_service, id = _id] { service->Gone(id); });
        Shutdown(code, why);
    }

    void Finish() {
        if (_finished) return;
        _finished = true;
        _authTimer.cancel();
        beast::error_code ignored;
        _ws.next_layer().close(ignored);
        asio::post(_service._strand, [service = &_service, id = _id] { service->Gone(id); });
    }

    RelayService& _service;
    rooms::ConnectionId _id;
    websocket::stream<asio::ip::tcp::socket> _ws;
    asio::steady_timer _authTimer;
    std::string _peer;
    Request _request;
    beast::flat_buffer _in;
    std::string _frame;
    bool _accepted = false;
    bool _connectSeen = false;
    bool _closing = false;
    bool _finished = false;
    double _tokens;
    Clock::time_point _refilled;

    std::mutex _outMutex;  // the relay's strand queues, this strand writes
    std::deque<std::shared_ptr<const std::string>> _outbox;
    std::size_t _queuedBytes = 0;
    bool _writing = false;
    bool _flushPosted = false;
    bool _refusing = false;
    bool _overflowed = false;
    bool _closeAfterFlush = false;
};

RelayService::RelayService(asio::io_context& io, MetricsRegistry& metrics,
                           RelayServiceOptions options)
    : _io(io),
      _options(std::move(options)),
      _strand(asio::make_strand(io)),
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
    // A client waits for the upgrade's answer before it sends a frame; bytes already here mean
    // it is not a WebSocket client of ours.
    if (_stopping || buffer.size() > 0) {
        beast::error_code ignored;
        stream.socket().close(ignored);
        return;
    }
    auto id = _nextId.fetch_add(1);
    auto peer = std::make_shared<RelayPeer>(*this, id, std::move(stream), context.peer);
    ++_clients;
    // Known to the relay's strand before anything it reads is posted there.
    asio::post(_strand, [this, peer] { _peers.emplace(peer->Id(), peer); });
    peer->Start(std::move(request));
}

void RelayService::Stop() {
    if (_stopping.exchange(true)) return;
    asio::post(_strand, [this] {
        for (auto& [id, peer] : _peers)
            asio::post(peer->Executor(), [peer = peer] {
                peer->Shutdown(websocket::close_code::going_away, "server stopping");
            });
    });
}

void RelayService::Post(std::function<void(rooms::Relay&)> f) {
    asio::post(_strand, [this, f = std::move(f)] {
        f(*_relay);
        UpdateGauges();
    });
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
    // Before the message leaves: whoever hears of a room can read it in the metrics.
    _rooms.store(_relay->RoomCount(), std::memory_order_relaxed);
    _messagesOut.Add();
    ++_delivered;
    it->second->Enqueue(_lastText, std::holds_alternative<rooms::Disconnected>(*message));
}

void RelayService::Arrived(rooms::ConnectionId from, std::vector<rooms::ClientMessage> messages,
                           std::vector<std::string> undecodable) {
    if (!_peers.contains(from)) return;  // dropped meanwhile: what it sent goes nowhere
    const std::size_t count = messages.size() + undecodable.size();
    for (auto& text : undecodable) _relay->HandleText(from, text);
    for (auto& message : messages) _relay->Handle(from, std::move(message));
    _messagesIn.Add(count);
    _handled += count;
    UpdateGauges();
    _lastMessage.reset();
    _lastText.reset();
}

void RelayService::Gone(rooms::ConnectionId id) {
    auto it = _peers.find(id);
    if (it == _peers.end()) return;
    _peers.erase(it);
    --_clients;
    _relay->Disconnect(id);
    ++_departures;
    UpdateGauges();
    _lastMessage.reset();
    _lastText.reset();
}

void RelayService::UpdateGauges() {
    _rooms = _relay->RoomCount();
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

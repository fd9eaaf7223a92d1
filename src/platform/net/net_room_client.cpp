#include "platform/net/net_room_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>

#include "engine/log.h"
#include "platform/net/net_worker.h"
#include "services/rooms/message_codec.h"

namespace platform::net {

namespace asio = boost::asio;
namespace rooms = services::rooms;

namespace {

// What the server takes in one frame (RelayServiceOptions::maxFrameBytes); batches stay under.
constexpr std::size_t BATCH_BYTES = 128 * 1024;

}  // namespace

RoomServerAddress ParseRoomServerUrl(const std::string& url) {
    return ParseWebSocketUrl(url, "/rooms");
}

// The relay's side of one connection, on the worker thread only: messages wait in an outbox,
// are batched into frames at the send rate, and what arrives is decoded for the main thread.
class NetRoomClient::Link final : public std::enable_shared_from_this<NetRoomClient::Link> {
  public:
    Link(NetRoomClient& client, asio::io_context& io, std::uint64_t epoch)
        : _client(client),
          _io(io),
          _sendTimer(io),
          _sendInterval(
              std::chrono::microseconds(1'000'000 / std::max(1, client._options.sendRate))),
          _epoch(epoch) {}

    void Start(RoomServerAddress address, asio::ssl::context* tls) {
        // The link's handlers hold this only weakly: a closing link outlives the relay's side
        // of the connection, and must not keep it.
        std::weak_ptr<Link> weak = shared_from_this();
        WebSocketEvents events{
            .opened =
                [weak] {
                    if (auto self = weak.lock()) self->OnOpen();
                },
            .frame = [&client = _client, epoch = _epoch](
                         std::string_view frame) { return Deliver(client, epoch, frame); },
            .failed =
                [weak](const WebSocketFailure& failure) {
                    if (auto self = weak.lock()) self->OnFailed(failure.reason);
                }};
        _ws = WebSocketLink::Make(_io, tls, std::move(address),
                                  {.server = "room server",
                                   .connectTimeout = _client._options.connectTimeout,
                                   .idleTimeout = _client._options.idleTimeout,
                                   .maxMessageBytes = rooms::MAX_SERVER_MESSAGE_BYTES + BATCH_BYTES,
                                   .binary = true},
                                  std::move(events));
        _ws->Start();
    }

    void Queue(rooms::ClientMessage message) {
        if (_ended || _closing) return;
        if (!_outbox.empty() && Merge(_outbox.back(), message)) {
            _client._merged.fetch_add(1);
            return;
        }
        _outbox.push_back(std::move(message));
        if (_open) Pace();
    }

    // After everything queued before it.
    void Close() {
        _closing = true;
        if (!_open || (!_writing && _outbox.empty())) return End();
        if (!_writing) Write();  // what is left goes now, not at the next tick
    }

  private:
    // Every message of the frame is handed on as it is read; false at the first that cannot be.
    static bool Deliver(NetRoomClient& client, std::uint64_t epoch, std::string_view frame) {
        bool readable = true;
        rooms::ForEachFramedMessage(frame, [&](std::string_view line) {
            auto message = rooms::DecodeServerMessage(line);
            if (!message) return readable = false;
            client.Arrived(std::make_shared<const rooms::ServerMessage>(std::move(*message)),
                           epoch);
            // Counted once it waits in the inbox, so that a reader of the count finds it there.
            client._received.fetch_add(1);
            return true;
        });
        return readable;
    }

    void OnOpen() {
        _open = true;
        if (!_outbox.empty()) Write();
    }

    // Nobody is told of a connection the client has hung up.
    void OnFailed(std::string reason) {
        if (_closing) return;
        _ended = true;
        _outbox.clear();
        _sendTimer.cancel();
        _client.Arrived(
            std::make_shared<const rooms::ServerMessage>(rooms::Disconnected{std::move(reason)}),
            _epoch);
    }

    // Consecutive writes of the same properties become one: nobody else was promised the values
    // in between.
    static bool Merge(rooms::ClientMessage& into, const rooms::ClientMessage& next) {
        // True means that next is now contained in into and must not be queued as well. {a:1, b:2}
        // followed by {b:3, c:4} becomes {a:1, b:3, c:4}. Player properties are joined only for
        // the same actor.
        if (auto* a = std::get_if<rooms::SetRoomProperties>(&into)) {
            if (auto* b = std::get_if<rooms::SetRoomProperties>(&next)) {
                for (const auto& [key, value] : b->properties)
                    a->properties.insert_or_assign(key, value);
                return true;
            }
        }
        if (auto* a = std::get_if<rooms::SetPlayerProperties>(&into)) {
            if (auto* b = std::get_if<rooms::SetPlayerProperties>(&next);
                b && b->actorNumber == a->actorNumber) {
                for (const auto& [key, value] : b->properties)
                    a->properties.insert_or_assign(key, value);
                return true;
            }
        }
        return false;
    }

    // Writes now, or at the next send tick when the last frame went out less than a tick ago.
    void Pace() {
        if (_writing || _paced) return;
        auto due = _lastWrite + _sendInterval;
        if (std::chrono::steady_clock::now() >= due) return Write();
        _paced = true;
        _sendTimer.expires_at(due);
        _sendTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            self->_paced = false;
            if (ec || self->_ended || self->_outbox.empty()) return;
            if (!self->_writing) self->Write();
        });
    }

    void Write() {
        std::string frame;
        while (!_outbox.empty()) {
            std::string text = rooms::EncodeMessage(_outbox.front());
            if (!frame.empty() && frame.size() + text.size() >= BATCH_BYTES) break;
            _outbox.pop_front();
            // The server would refuse it too; over the network it would also cost the
            // connection.
            if (text.size() > rooms::MAX_MESSAGE_BYTES) {
                engine::Log("Room service: a message over the size limit; not sent");
                _client._merged.fetch_add(1);  // never reaches the server
                continue;
            }
            if (!frame.empty()) frame.push_back('\n');
            frame += text;
        }
        if (frame.empty()) {
            if (_closing) End();
            return;
        }
        _lastWrite = std::chrono::steady_clock::now();
        _writing = true;
        // The written frame's handler holds this until then, so that a closing link still
        // sends what is left.
        _ws->Send(std::move(frame), [self = shared_from_this()] {
            self->_writing = false;
            if (!self->_outbox.empty())
                self->Pace();
            else if (self->_closing)
                self->End();
        });
    }

    // The close handshake, or a stop where the connection is when it is not open.
    void End() {
        _ended = true;
        _sendTimer.cancel();
        _ws->Close();
    }

    NetRoomClient& _client;
    asio::io_context& _io;
    std::shared_ptr<WebSocketLink> _ws;
    asio::steady_timer _sendTimer;
    std::chrono::steady_clock::duration _sendInterval;
    std::uint64_t _epoch;
    std::chrono::steady_clock::time_point _lastWrite{};
    std::deque<rooms::ClientMessage> _outbox;
    bool _paced = false;
    bool _open = false;
    bool _writing = false;
    bool _closing = false;
    bool _ended = false;
};

NetRoomClient::NetRoomClient(engine::World& world, NetRoomOptions options)
    : RelayRoomClient(world), _options(std::move(options)) {}

NetRoomClient::~NetRoomClient() {
    // What was sent last (a leave, the last results a master wrote) still goes out, then the
    // connection closes; the worker gives that a moment and stops. The link goes with the
    // worker: its sockets must not outlive the worker's io_context.
    if (_link) asio::post(_worker->Io(), [link = std::move(_link)] { link->Close(); });
    _worker.reset();  // joins: nothing of the network runs past here
}

void NetRoomClient::OpenLink() {
    std::uint64_t epoch = LinkEpoch();
    RoomServerAddress address = ParseRoomServerUrl(_options.url);
    if (address.host.empty()) {
        Arrived(std::make_shared<const rooms::ServerMessage>(rooms::Disconnected{
                    "not a room server address: ws://, wss://, http:// or https:// only"}),
                epoch);
        return;
    }
    if (!_worker) _worker = std::make_unique<NetWorker>();
    asio::ssl::context* tls = nullptr;
    if (address.tls) {
        std::string error;
        tls = _worker->Tls(_options.extraAuthorities, error);
        if (!tls) {
            Arrived(std::make_shared<const rooms::ServerMessage>(rooms::Disconnected{
                        "the certificate authorities cannot be read: " + error}),
                    epoch);
            return;
        }
    }
    _link = std::make_shared<Link>(*this, _worker->Io(), epoch);
    asio::post(_worker->Io(), [link = _link, address = std::move(address), tls]() mutable {
        link->Start(std::move(address), tls);
    });
}

void NetRoomClient::CloseLink() {
    if (!_link) return;
    _sent.fetch_add(1);
    // Posts run in order on the one worker thread, so messages sent before this call are in the
    // outbox when Close runs.
    asio::post(_worker->Io(), [link = std::move(_link)] { link->Close(); });
    _link.reset();
}

void NetRoomClient::SendToRelay(rooms::ClientMessage message) {
    // Without a connection the message is dropped and not counted as sent.
    if (!_link) return;
    _sent.fetch_add(1);
    asio::post(_worker->Io(), [link = _link, message = std::move(message)]() mutable {
        link->Queue(std::move(message));
    });
}

}  // namespace platform::net

#pragma once
// The room relay (services/rooms) over WebSocket, on the HTTP server's port and io_context.
//
// Wire form: binary frames, each carrying one or more relay messages in their text form
// (message_codec.h) separated by '\n' (the text form never holds a raw newline). The first
// message of a connection must be Connect; the relay checks its token and answers Connected or
// Disconnected (and the server then closes).
//
// Threads: the relay is single-threaded logic and runs on one strand. With one server thread its
// connections run on that strand too, so that what the relay hands a client is queued and written
// without a hop between strands; with several (strandPerConnection), every connection reads,
// decodes and writes on a strand of its own, so that the writes of different clients go on in
// parallel while the relay works. What the relay answers waits in a per-connection outgoing
// queue with a bound: a client that stops reading fills its queue and is dropped, and nobody else
// waits for it. Queued messages go out once the relay has worked through the input that is
// already there, several in one frame, each encoded once for all its recipients. What a client
// sends is bounded in size per frame and per message (an oversize message inside a frame is only
// refused, a larger frame drops the client), and in rate by the relay itself (RelayLimits). A
// connection's next frame is read once the relay has taken the one before; until the relay
// accepts its Connect it may send only one small first frame (unauthenticated.h). Keep-alive
// pings find dead peers: one sweep over the connections, not a timer per message.
//
// Growing later: every call into the relay goes through Post, so a server-side actor (a master
// client that lives on the server) can be one more caller on the same strand.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/http_server.h"
#include "server/metrics.h"
#include "services/rooms/relay.h"

namespace server {

struct RelayServiceOptions {
    // The token secret, limits, clock and log of the relay itself. An empty log goes to the
    // service's log below.
    services::rooms::RelayConfig relay;
    // From the upgrade to the first message (which must be Connect), and for the close handshake.
    std::chrono::milliseconds handshakeTimeout{10'000};
    // A connection that says nothing for this long is dropped; the server pings it at half.
    // Checked by a sweep every quarter of it, so a drop comes between 1 and 1.25 times it.
    std::chrono::milliseconds idleTimeout{30'000};
    // Bytes waiting to be written to one client; past it the client is dropped.
    std::size_t maxQueuedBytes = 4 * 1024 * 1024;
    // One frame from a client (several messages may share a frame; each is bounded by the
    // relay's message limit on its own).
    std::size_t maxFrameBytes = 256 * 1024;
    // Frames the server writes batch queued messages up to this size.
    std::size_t batchBytes = 64 * 1024;
    // A strand per connection: for a server with several threads (see above).
    bool strandPerConnection = false;
    // Log lines (refusals and drops) per second; more are counted and summed up.
    int logLinesPerSecond = 50;
    std::function<void(const std::string&)> log;
};

class RelayPeer;

class RelayService {
  public:
    // Registers its metrics on the registry. Throws std::invalid_argument when the token secret
    // is too short.
    RelayService(boost::asio::io_context& io, MetricsRegistry& metrics,
                 RelayServiceOptions options);
    ~RelayService();
    RelayService(const RelayService&) = delete;
    RelayService& operator=(const RelayService&) = delete;

    // The WebSocket path ("/rooms") on the router, before the server starts.
    void Install(Router& router, const std::string& path = "/rooms");
    // Takes over an upgraded connection (the router's upgrade hook).
    void Accept(boost::beast::tcp_stream&& stream, boost::beast::flat_buffer&& buffer,
                Request&& request, const RequestContext& context);
    // Closes every connection ("going away") and takes no more. Safe from any thread.
    void Stop();

    // Runs f on the relay's strand with the relay: the one way in for anything but connections.
    void Post(std::function<void(services::rooms::Relay&)> f);
    // The session's connections are told and closed (Relay::EndSession). Safe from any thread.
    void EndSession(std::string sessionId);

    std::size_t Clients() const { return _clients.load(); }
    std::size_t Rooms() const { return _rooms.load(); }
    // Messages the relay has handled, and messages it addressed to clients (each copy counted).
    // A message's answers are counted out before the message is counted in.
    std::uint64_t MessagesIn() const { return _handled.load(); }
    std::uint64_t MessagesOut() const { return _delivered.load(); }
    // Connections the relay has let go of, whoever closed them.
    std::uint64_t Departures() const { return _departures.load(); }

  private:
    friend class RelayPeer;
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    // On the relay's strand.
    void Deliver(services::rooms::ConnectionId to,
                 const std::shared_ptr<const services::rooms::ServerMessage>& message);
    void Arrived(services::rooms::ConnectionId from,
                 std::vector<services::rooms::ClientMessage>& messages,
                 std::vector<std::string>& undecodable);
    void Gone(services::rooms::ConnectionId id);
    // After the relay has been called: the metrics first, then what it queued goes out once the
    // input already waiting on the strand is handled.
    void EndBatch();
    void WriteQueued();
    void MarkQueued(std::shared_ptr<RelayPeer> peer);
    void Sweep();

    void Log(const std::string& line);
    void CountDrop(const char* reason);

    boost::asio::io_context& _io;
    RelayServiceOptions _options;
    Strand _strand;
    std::unique_ptr<services::rooms::Relay> _relay;
    std::atomic<bool> _stopping{false};
    std::atomic<services::rooms::ConnectionId> _nextId{1};

    // On the relay's strand.
    std::unordered_map<services::rooms::ConnectionId, std::shared_ptr<RelayPeer>> _peers;
    std::shared_ptr<const services::rooms::ServerMessage> _lastMessage;
    std::shared_ptr<const std::string> _lastText;
    std::vector<std::shared_ptr<RelayPeer>> _queued;  // peers with messages to write
    bool _writePosted = false;
    std::uint64_t _deliveredInBatch = 0;
    boost::asio::steady_timer _sweepTimer;
    bool _sweeping = false;

    std::atomic<std::size_t> _clients{0};
    std::atomic<std::size_t> _rooms{0};
    std::atomic<std::uint64_t> _departures{0};
    std::atomic<std::uint64_t> _handled{0};
    std::atomic<std::uint64_t> _delivered{0};
    std::uint64_t _rateCutOffsCounted = 0;  // on the relay's strand
    Counter& _messagesIn;
    Counter& _messagesOut;
    Counter& _refused;
    Family<Counter>& _drops;
    Counter* _rateDrops = nullptr;

    std::mutex _logMutex;
    std::chrono::steady_clock::time_point _logWindow{};
    int _logLines = 0;
    std::uint64_t _logSuppressed = 0;
};

}  // namespace server

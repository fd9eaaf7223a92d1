// Presence fan-out over loopback WebSocket at full size: 10,000 connected users with 50 friends
// each (a ring: the 25 before and the 25 after), the chat endpoint on one server thread in a
// process of its own (this program started again with --serve), the clients in this process on a
// few threads. Both ends of 10,000 connections do not fit one process's descriptor limit.
//
// Every status carries its send time in its status message; each friend's frame is timed on
// arrival. Two phases: a burst (every user changes status at once: 500,000 frames, the
// throughput) and a paced run (changes spread evenly at a given rate, the delivery time at a
// sustained load). Reported per phase: frames delivered per second and the 50th and 99th
// percentile of send-to-arrival time.
//
//   chat_fanout_load [--users N] [--friends F] [--rate CHANGES_PER_S] [--seconds S]
//                    [--client-threads T]
//
// The server's friends lists come from the ring rather than the backend's storage: the backend is
// asked only when a user connects, never in the fan-out this measures.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "load_report.h"
#include "server/chat_endpoint.h"
#include "server/server_app.h"
#include "services/chat/chat_messages.h"
#include "services/rooms/token_verifier.h"

// The parent's environment, handed on unchanged to the server process.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace chat = services::chat;
using tcp = asio::ip::tcp;

// Both processes run this same program, so the tokens that Load signs with this secret pass the
// check in Serve.
constexpr const char* SECRET = "a benchmark secret that is long enough to sign";

struct Options {
    int users = 10'000;
    int friends = 50;
    int rate = 5'000;
    double seconds = 4;
    int clientThreads = 4;
};

std::string Name(int i) {
    return "u" + std::to_string(i);
}

// Friendship comes out mutual: if b is in a's list, a is in b's. With 10,000 users and 50 friends,
// user 0 gets u1, u9999, u2, u9998 and so on up to u25 and u9975. Adding o.users keeps the left
// side from going negative, since % keeps the sign in C++. The names are distinct while there are
// more users than friends, and an even number of friends gives exactly that many.
std::vector<std::string> Ring(int me, const Options& o) {
    std::vector<std::string> out;
    for (int d = 1; d <= o.friends / 2; ++d) {
        out.push_back(Name((me + d) % o.users));
        out.push_back(Name((me - d + o.users) % o.users));
    }
    return out;
}

// Answers 404 to whatever the server app might ask, as the friends come from the ring and the
// tokens are signed locally.
struct NoBackend final : services::backend::Api {
    services::backend::ApiReply Handle(const services::backend::ApiRequest&) override {
        return {404, "{}"};
    }
};

// ---- the server process ------------------------------------------------------------------------

int Serve(const Options& o) {
    bench::RaiseDescriptorLimit();
    // Turns a name back into its number by dropping the leading "u", the reverse of Name, then
    // builds the same list the client sends.
    services::chat::FunctionFriends ring(
        [&o](const std::string& id) { return Ring(std::stoi(id.substr(1)), o); });
    server::ServerConfig config;
    // Port 0 lets the system choose a free port, which is printed once the server has started.
    config.listen = "127.0.0.1:0";
    config.threads = 1;
    config.realtimeSecret = SECRET;
    // The process id in the name keeps two runs at the same time out of each other's directory.
    config.data = (std::filesystem::temp_directory_path() /
                   ("shortstud-chat-fanout-" + std::to_string(::getpid())))
                      .string();
    server::ServerApp app(
        config, [](const auto&) { return std::make_unique<NoBackend>(); },
        [](const std::string&) {});
    chat::ChatConfig chat;
    chat.tokenSecret = SECRET;
    chat.log = [](std::string_view) {};
    // A load test sends faster than any player may.
    chat.limits.requestsPerSecond = 1e9;
    chat.limits.requestBurst = 1e9;
    chat.limits.maxFriends = static_cast<std::size_t>(o.friends) + 1;
    server::ChatEndpoint endpoint(app, chat, ring);
    app.StopOnSignals();
    app.Start();
    // The parent reads exactly this form with fscanf. std::endl matters: output to a pipe is
    // buffered, and without the flush the parent would wait while the server sat in Wait.
    std::cout << "port " << app.Endpoint().port() << std::endl;
    const int code = app.Wait();
    std::error_code ec;
    // The overload with an error code, so that a failed removal does not throw and replace the
    // exit code.
    std::filesystem::remove_all(config.data, ec);
    return code;
}

// ---- the clients -------------------------------------------------------------------------------

double NowMicros() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Lane;

// One simulated user. Once the lane's thread runs, the peer is touched from that thread alone,
// through handlers and posted work, so its queue and flag need no lock.
struct Peer : std::enable_shared_from_this<Peer> {
    Peer(asio::io_context& io, Lane& lane) : ws(io), lane(lane) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool writing = false;
    Lane& lane;

    void Send(std::string text) {
        outbox.push_back(std::move(text));
        Flush();
    }
    // Beast allows one write at a time on a stream, so further messages wait in the outbox. The
    // front string stays in place until the write completes, because the buffer points into it;
    // adding to the back of a deque does not move it. The handler then removes it and starts the
    // next.
    void Flush() {
        if (writing || outbox.empty()) return;
        writing = true;
        ws.async_write(asio::buffer(outbox.front()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
                           if (ec) return;
                           self->outbox.pop_front();
                           self->Flush();
                       });
    }
    void Read();
};

// One client thread and the peers it runs.
struct Lane {
    // Declared before the peers, so it is destroyed after that vector, whose sockets belong to it.
    asio::io_context io;
    std::vector<std::shared_ptr<Peer>> peers;
    // The two counters are atomic because the main thread polls them while the lane's thread
    // increments them.
    std::atomic<std::size_t> connected{0};
    std::atomic<std::size_t> frames{0};
    // Guards the latencies, which the lane's thread appends to and the main thread clears,
    // reserves and copies.
    std::mutex mutex;
    std::vector<double> latencies;  // of the phase running
    std::thread thread;
};

// Handles one frame and then starts the next read, so one read is pending at a time. An error,
// such as a closed connection, ends the chain.
void Peer::Read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        auto text = beast::buffers_to_string(self->buffer.data());
        // The buffer has to be emptied, or the next frame would be appended to this one and
        // decoded together with it.
        self->buffer.consume(self->buffer.size());
        if (auto message = chat::DecodeServerMessage(text)) {
            if (std::holds_alternative<chat::Connected>(*message)) {
                ++self->lane.connected;
            } else if (auto* s = std::get_if<chat::StatusUpdate>(&*message);
                       s && s->gotMessage && !s->message.empty()) {
                // The message text is the sender's NowMicros value. Statuses without a text, like
                // those from before the phases, are filtered out above and add neither a latency
                // nor a frame.
                const double latency = NowMicros() - std::stod(s->message);
                {
                    std::lock_guard lock(self->lane.mutex);
                    self->lane.latencies.push_back(latency);
                }
                // Counted after the latency is stored, so once the main thread sees the expected
                // number of frames, their latencies are in the vectors too.
                ++self->lane.frames;
            }
        }
        self->Read();
    });
}

// The percentiles are in milliseconds, while the lanes collect microseconds.
struct Result {
    double framesPerSecond = 0, p50 = 0, p99 = 0;
    std::size_t frames = 0;
};

int Load(const Options& o, unsigned short port) {
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int t = 0; t < o.clientThreads; ++t) lanes.push_back(std::make_unique<Lane>());
    std::vector<std::shared_ptr<Peer>> all;
    services::rooms::TokenVerifier issuer(SECRET);
    // One hour ahead in wall-clock seconds, well beyond the length of a default run.
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() +
                        3600;
    tcp::endpoint target(asio::ip::make_address("127.0.0.1"), port);
    const auto connectStart = std::chrono::steady_clock::now();
    for (int i = 0; i < o.users; ++i) {
        // Users are dealt out in turn: with four lanes, user 5 goes to lane 1.
        Lane& lane = *lanes[static_cast<std::size_t>(i % o.clientThreads)];
        auto peer = std::make_shared<Peer>(lane.io, lane);
        beast::error_code ec;
        // Connecting and the handshake are blocking calls made one after another before a lane
        // thread exists. The Connect message and the first read are started here too, but their
        // handlers run once the threads below do.
        beast::get_lowest_layer(peer->ws).socket().connect(target, ec);
        if (!ec) peer->ws.handshake("127.0.0.1", "/chat", ec);
        if (ec) {
            std::cerr << "client " << i << ": " << ec.message() << "\n";
            return 1;
        }
        peer->ws.text(true);
        peer->Send(chat::EncodeMessage(chat::ClientMessage{
            chat::Connect{"chat", "2.0", Name(i), {{"token", issuer.Issue(Name(i), expiry)}}}}));
        peer->Read();
        lane.peers.push_back(peer);
        all.push_back(peer);
    }
    for (auto& lane : lanes) {
        auto* l = lane.get();
        l->thread = std::thread([l] {
            // Without the guard run() would return whenever a lane had nothing pending; with it
            // the thread lasts until the stop at the end.
            auto guard = asio::make_work_guard(l->io);
            l->io.run();
        });
    }
    // Polls every 5 ms and checks once more after the deadline, so the result reflects the final
    // state.
    auto waitFor = [](auto done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    auto connected = [&] {
        std::size_t n = 0;
        for (auto& l : lanes) n += l->connected;
        return n;
    };
    if (!waitFor([&] { return connected() == static_cast<std::size_t>(o.users); }, 120)) {
        std::cerr << "only " << connected() << " of " << o.users << " signed in\n";
        return 1;
    }
    const double connectSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - connectStart).count();
    for (int i = 0; i < o.users; ++i) {
        auto peer = all[static_cast<std::size_t>(i)];
        auto friends = Ring(i, o);
        // Posted to the peer's own thread, because Send uses the outbox without a lock.
        asio::post(peer->lane.io, [peer, friends] {
            peer->Send(chat::EncodeMessage(chat::ClientMessage{chat::AddFriends{friends}}));
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the first statuses settle
    auto frames = [&] {
        std::size_t n = 0;
        for (auto& l : lanes) n += l->frames;
        return n;
    };
    // Runs one measurement: clears the latencies, sends the changes, waits for their frames and
    // computes the figures. A rate of 0 posts the changes without a pause.
    auto phase = [&](int changes, int rate) {
        for (auto& l : lanes) {
            std::lock_guard lock(l->mutex);
            l->latencies.clear();
            // Reserves an even share for a lane, so the vectors rarely grow during the run: 10,000
            // changes times 50 friends over 4 lanes, plus 16, is 125,016.
            l->latencies.reserve(static_cast<std::size_t>(changes) * o.friends / lanes.size() + 16);
        }
        // The frame counters run on across phases, so a phase's count is the difference from this
        // value.
        const std::size_t before = frames();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < changes; ++k) {
            // Change k is due k / rate seconds after the start: at 5,000 a second, change 2,500 at
            // 0.5 s. Fixed due times keep one late wake-up from delaying all that follow. The
            // product is computed as long long, since k times a million soon exceeds an int.
            if (rate > 0)
                std::this_thread::sleep_until(
                    start +
                    std::chrono::microseconds(static_cast<long long>(k) * 1'000'000 / rate));
            // Scatters the senders over the ring: k = 0, 1, 2 pick users 0, 7919, 5838 of 10,000.
            // 7919 is prime, so unless the number of users is a multiple of it, one round of k
            // reaches every user once.
            auto peer = all[static_cast<std::size_t>((k * 7919) % o.users)];
            const int status = k % 2 ? chat::STATUS_AVAILABLE : chat::STATUS_PLAYING;
            asio::post(peer->lane.io, [peer, status] {
                // The time is taken on the lane's thread as the message is built. The wait before
                // the posted work runs is therefore left out, while a wait in the outbox is
                // included.
                peer->Send(chat::EncodeMessage(
                    chat::ClientMessage{chat::SetStatus{status, std::to_string(NowMicros())}}));
            });
        }
        const std::size_t expected = before + static_cast<std::size_t>(changes) * o.friends;
        waitFor([&] { return frames() >= expected; }, 120);
        // Covers the sending as well as the wait for the last frames, so in the paced run frames
        // per second cannot go far above the offered load.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<double> latencies;
        for (auto& l : lanes) {
            std::lock_guard lock(l->mutex);
            latencies.insert(latencies.end(), l->latencies.begin(), l->latencies.end());
        }
        std::sort(latencies.begin(), latencies.end());
        Result r;
        r.frames = frames() - before;
        r.framesPerSecond = static_cast<double>(r.frames) / seconds;
        if (!latencies.empty()) {
            // Indexes into the sorted values: of 500,000, number 250,000 gives the median and
            // number 495,000 the 99th percentile. Dividing by 1000 turns microseconds into
            // milliseconds.
            r.p50 = latencies[latencies.size() / 2] / 1000;
            r.p99 = latencies[latencies.size() * 99 / 100] / 1000;
        }
        return r;
    };
    std::printf("%d users, %d friends each, chat on one server thread, %d client threads\n",
                o.users, o.friends, o.clientThreads);
    std::printf("signed in: %.1f s\n", connectSeconds);
    auto print = [&](const char* what, const Result& r, std::size_t expected) {
        std::printf("%-28s frames %zu/%zu  %9.0f frames/s  p50 %7.2f ms  p99 %7.2f ms\n", what,
                    r.frames, expected, r.framesPerSecond, r.p50, r.p99);
    };
    const Result burst = phase(o.users, 0);
    print("burst (every user at once)", burst, static_cast<std::size_t>(o.users) * o.friends);
    // By default 5,000 changes a second for 4 seconds, so 20,000 changes and 1,000,000 frames
    // expected.
    const int paced = static_cast<int>(o.rate * o.seconds);
    const Result steady = phase(paced, o.rate);
    char label[64];
    std::snprintf(label, sizeof label, "paced (%d changes/s)", o.rate);
    print(label, steady, static_cast<std::size_t>(paced) * o.friends);

    // The work guards keep the loops running, so each must be stopped before its thread can be
    // joined.
    for (auto& l : lanes) l->io.stop();
    for (auto& l : lanes) l->thread.join();
    // The exit code depends on the burst being complete; the paced run is just reported.
    return burst.frames == static_cast<std::size_t>(o.users) * o.friends ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool serve = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it; at the end of the line it yields "0".
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--serve")
            serve = true;
        else if (a == "--users")
            o.users = std::stoi(next());
        else if (a == "--friends")
            o.friends = std::stoi(next());
        else if (a == "--rate")
            o.rate = std::stoi(next());
        else if (a == "--seconds")
            o.seconds = std::stod(next());
        else if (a == "--client-threads")
            o.clientThreads = std::max(1, std::stoi(next()));
    }
    // Checked after the loop, because the parent puts --users and --friends behind --serve and the
    // server needs both for its ring.
    if (serve) return Serve(o);
    bench::RaiseDescriptorLimit();

    // The server: this program again, its port read from a pipe.
    int out[2];
    // Close-on-exec keeps the pipe's own two descriptors out of the server. The copy that dup2
    // makes as its standard output does not carry the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The ring's two numbers are passed on, as Serve must build the same lists as the clients; it
    // does not use the rate, the duration or the client threads.
    std::vector<std::string> args{"/proc/self/exe",        "--serve",   "--users",
                                  std::to_string(o.users), "--friends", std::to_string(o.friends)};
    std::vector<char*> argvServer;
    // The pointers refer into the strings of args, which must stay unchanged until the spawn has
    // returned.
    for (auto& a : args) argvServer.push_back(a.data());
    argvServer.push_back(nullptr);
    pid_t pid = 0;
    const int rc =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argvServer.data(), environ);
    // The parent's write end is closed right after this. If it stayed open, a server that died
    // before printing its port would leave the read below waiting without an end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) return 1;
    FILE* in = ::fdopen(out[0], "r");
    unsigned port = 0;
    // Blocks until the server has printed its port, so the clients do not connect before it has
    // started.
    if (!in || std::fscanf(in, "port %u", &port) != 1) {
        ::kill(pid, SIGKILL);
        return 1;
    }
    const int code = Load(o, static_cast<unsigned short>(port));
    ::kill(pid, SIGTERM);
    // Waiting for the server reaps it and gives it time to remove its data directory. Its status
    // is not used; the program returns the result of Load.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return code;
}

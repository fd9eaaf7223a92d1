/*
 * Relays loopback TCP connections byte for byte while a side parser turns the server's bytes into
 * whole WebSocket messages. One acceptor thread pairs each client with a new server socket and
 * starts a forwarding thread for the pair. When the client's first bytes match the request line,
 * that thread creates a record and a frame reader, and later server bytes go through the reader
 * before they are passed on. Records are shared with the test's thread, so they are touched only
 * under the mutex, and each change is announced through the condition variable.
 */
#include "recording_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace test_support {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 0x7f would give where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return, where SIGPIPE would by default end the whole test
        // process.
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ConnectTo(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Without this, small chunks could be held back waiting for acknowledgements, and the proxy would
// add delays of its own.
void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// ---- the server's half of a WebSocket connection ---------------------------------------------

void ServerFrameReader::Feed(std::string_view bytes) {
    // After trouble, later bytes are ignored, but messages already completed stay in the record.
    if (!_into.trouble.empty()) return;
    _pending.append(bytes);
    // Bytes that arrived along with the end of the HTTP answer stay in _pending, so the loop below
    // reads them as frames in the same call.
    if (!_answered && !ReadAnswer()) return;
    while (_into.trouble.empty() && ReadFrame()) {
    }
}

void ServerFrameReader::Trouble(std::string why) {
    // The first reason wins.
    if (_into.trouble.empty()) _into.trouble = std::move(why);
    _pending.clear();
}

bool ServerFrameReader::ReadAnswer() {
    const auto end = _pending.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    // Keeps the CRLF that ends the last header, so every header line is closed by one. The text is
    // lowered because header names may come in any case; a refusal is therefore quoted in lower
    // case too.
    const std::string head = Lower(std::string_view(_pending).substr(0, end + 2));
    _pending.erase(0, end + 4);
    _answered = true;
    if (!head.starts_with("http/1.1 101")) {
        Trouble("the server did not switch to WebSocket: " + head.substr(0, head.find('\r')));
        return false;
    }
    _into.upgraded = true;
    // Starts at the end of the status line. The last CRLF found is the one closing the head; what
    // follows it is an empty view, which matches nothing, and the search then ends.
    for (std::size_t line = head.find("\r\n"); line != std::string::npos;
         line = head.find("\r\n", line + 2)) {
        const std::string_view header = std::string_view(head).substr(line + 2);
        if (header.starts_with("sec-websocket-extensions:") &&
            header.substr(0, header.find('\r')).find("permessage-deflate") != std::string::npos)
            _into.deflate = true;
    }
    // Compressed messages cannot be read from the wire as they are: the recorder says so rather
    // than let through what it cannot see.
    if (_into.deflate) Trouble("the server compresses its messages (permessage-deflate)");
    return _into.trouble.empty();
}

// Takes one frame off the front of _pending. False means either that the frame is incomplete, with
// nothing consumed so the next Feed parses it again from its first byte, or that trouble was
// noted.
bool ServerFrameReader::ReadFrame() {
    if (_pending.size() < 2) return false;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(_pending[i]); };
    const bool fin = byte(0) & 0x80;
    const int reserved = byte(0) & 0x70;
    const int opcode = byte(0) & 0x0f;
    const bool masked = byte(1) & 0x80;
    std::uint64_t length = byte(1) & 0x7f;
    std::size_t header = 2;
    if (length == 126) {
        if (_pending.size() < 4) return false;
        // Lengths are big-endian: bytes 0x01 0x00 give 256.
        length = (std::uint64_t{byte(2)} << 8) | byte(3);
        header = 4;
    } else if (length == 127) {
        if (_pending.size() < 10) return false;
        length = 0;
        for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
        header = 10;
    }
    if (masked) {
        Trouble("a masked frame from the server");
        return false;
    }
    if (reserved != 0) {
        Trouble("a frame with reserved bits set (compressed?)");
        return false;
    }
    if (_pending.size() < header + length) return false;
    std::string payload = _pending.substr(header, static_cast<std::size_t>(length));
    _pending.erase(0, header + static_cast<std::size_t>(length));
    switch (opcode) {
        case 0x1:  // text
        case 0x0:  // its continuation
            // True in both wrong cases: a new text frame while a message is still open, or a
            // continuation when none is.
            if ((opcode == 0x1) == _inText) {
                Trouble("a continuation frame out of place");
                return false;
            }
            _message += payload;
            _inText = !fin;
            // The exchange leaves _message empty for the next message.
            if (fin) _into.messages.push_back(std::exchange(_message, {}));
            return true;
        case 0x8:  // close
        case 0x9:  // ping
        case 0xa:  // pong
            // Control frames may come between the fragments of a message, so _message and _inText
            // are left alone.
            return true;
        default:
            Trouble("a frame of opcode " + std::to_string(opcode) + " on a text connection");
            return false;
    }
}

// ---- the proxy -------------------------------------------------------------------------------

struct RecordingProxy::Link {
    int client = -1;
    int server = -1;
    std::string request;  // the client's first bytes, until its request line is whole
    // Points into the proxy's _recorded; stays null unless the request matches the recorded path.
    RecordedConnection* recorded = nullptr;
    std::unique_ptr<ServerFrameReader> reader;
    std::thread thread;
};

RecordingProxy::RecordingProxy(unsigned short serverPort, std::string path)
    : _serverPort(serverPort), _requestLine("GET " + path + " ") {
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at zero, so the system picks a free one; getsockname then writes it into
    // address.
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(_listener, 64) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(_stop, O_CLOEXEC) != 0) {
        if (_listener >= 0) ::close(_listener);
        throw std::runtime_error("the proxy cannot listen");
    }
    _port = ntohs(address.sin_port);
    _acceptor = std::thread([this] { Accept(); });
}

RecordingProxy::~RecordingProxy() {
    // Nobody reads this byte, so the pipe stays readable and wakes every polling thread, not just
    // the first.
    [[maybe_unused]] auto n = ::write(_stop[1], "x", 1);
    // Joined first: once the acceptor has ended, _links can no longer grow and each link's thread
    // has been assigned.
    _acceptor.join();
    for (auto& link : _links) {
        // Forward only shuts its sockets down; closing waits for the join, so a descriptor number
        // cannot be reused while the thread still uses it.
        link->thread.join();
        ::close(link->client);
        ::close(link->server);
    }
    ::close(_listener);
    ::close(_stop[0]);
    ::close(_stop[1]);
}

void RecordingProxy::Accept() {
    while (true) {
        pollfd fds[2] = {{_listener, POLLIN, 0}, {_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (fds[1].revents) return;
        const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ConnectTo(_serverPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        // The Link lives on the heap, so this reference holds even when _links reallocates.
        Link& started = *link;
        {
            std::lock_guard lock(_mutex);
            _links.push_back(std::move(link));
        }
        started.thread = std::thread([this, &started] { Forward(started); });
    }
}

void RecordingProxy::Forward(Link& link) {
    bool fromClient = true, fromServer = true;
    char buffer[16384];
    while (fromClient || fromServer) {
        // poll skips negative descriptors, so a side that has ended is not reported again and
        // again while the other still runs.
        pollfd fds[3] = {{fromClient ? link.client : -1, POLLIN, 0},
                         {fromServer ? link.server : -1, POLLIN, 0},
                         {_stop[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents) break;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents) continue;
            const int from = side == 0 ? link.client : link.server;
            const int to = side == 0 ? link.server : link.client;
            const auto n = ::recv(from, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            // A failed read counts as zero bytes, the same as an orderly end.
            const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
            // Recorded before it is passed on: a test that waits for a message acts before the
            // client could have answered it.
            if (side == 0 && link.request.size() < _requestLine.size() && got > 0) {
                // The request line may arrive in pieces. For "GET /ws " (8 bytes), a first chunk
                // "GET /w" does not match yet; adding "s HTTP" makes 12 bytes that do. The
                // trailing space keeps "/ws2" from matching.
                link.request.append(buffer, got);
                if (link.request.starts_with(_requestLine)) {
                    std::lock_guard lock(_mutex);
                    // Growing a deque at its end leaves references to its elements valid, so both
                    // the pointer and the reader's reference last.
                    link.recorded = &_recorded.emplace_back();
                    link.reader = std::make_unique<ServerFrameReader>(*link.recorded);
                }
            }
            if (side == 1 && link.reader && got > 0) {
                std::lock_guard lock(_mutex);
                link.reader->Feed(std::string_view(buffer, got));
                _changed.notify_all();
            }
            if (got == 0 || !WriteAll(to, buffer, got)) {
                // That side is done: the other hears of it as the end of what it reads.
                ::shutdown(to, SHUT_WR);
                (side == 0 ? fromClient : fromServer) = false;
            }
        }
    }
    // Both ways have ended (or the proxy stops).
    ::shutdown(link.client, SHUT_RDWR);
    ::shutdown(link.server, SHUT_RDWR);
    std::lock_guard lock(_mutex);
    if (link.recorded) link.recorded->ended = true;
    _changed.notify_all();
}

bool RecordingProxy::WaitUntil(
    const std::function<bool(const std::deque<RecordedConnection>&)>& done,
    std::chrono::milliseconds wait) {
    std::unique_lock lock(_mutex);
    // `done` runs with the mutex held, so it must not call Connections(), which locks it again. On
    // timeout the result is one last check of `done`.
    return _changed.wait_for(lock, wait, [&] { return done(_recorded); });
}

std::deque<RecordedConnection> RecordingProxy::Connections() {
    std::lock_guard lock(_mutex);
    // The copy is made before the lock is released, so the caller gets a snapshot that later
    // traffic does not change.
    return _recorded;
}

}  // namespace test_support

/*
 * Turns HTTP requests on loopback into calls of a backend handler, and also provides two ports for
 * tests of failed connections. One thread accepts a connection and serves it until the client
 * closes or the server stops, and just then accepts the next. Within a connection each round cuts
 * one request out of a buffer, fills an ApiRequest from its head and body, and writes the
 * handler's reply back.
 */
#include "api_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

// Returns a listening socket that the caller must close, and stores the port the system chose, in
// host byte order.
int ListenLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0)
        throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        default:
            return "Status";
    }
}

}  // namespace

ApiHttpServer::ApiHttpServer(std::shared_ptr<services::backend::Api> api) : _api(std::move(api)) {
    // The socket listens before the thread starts, so Serve finds it ready and Url() is usable as
    // soon as the constructor returns.
    _listen = ListenLoopback(_port);
    _thread = std::thread([this] { Serve(); });
}

ApiHttpServer::~ApiHttpServer() {
    _stop = true;
    // Joined before the close because the thread polls _listen until it ends.
    _thread.join();
    close(_listen);
}

void ApiHttpServer::Serve() {
    while (!_stop) {
        pollfd p{_listen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept(_listen, nullptr, nullptr);
        if (fd < 0) continue;
        Connection(fd);
        close(fd);
    }
}

void ApiHttpServer::Connection(int fd) {
    // Kept across requests: bytes that arrive beyond the end of one request are the start of the
    // next.
    std::string buffer;
    char chunk[4096];
    while (!_stop) {
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (_stop) return;
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string head = buffer.substr(0, headEnd);
        buffer.erase(0, headEnd + 4);
        services::backend::ApiRequest request;
        request.peer = "127.0.0.1";
        std::size_t length = 0;
        const auto lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // For "POST /api/player/info HTTP/1.1" the spaces are at 4 and 21, so the path is the 16
        // characters from 5 on.
        const auto s1 = first.find(' ');
        const auto s2 = first.find(' ', s1 + 1);
        const std::string path = first.substr(s1 + 1, s2 - s1 - 1);
        // A head without header lines skips the loop below.
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            auto e = head.find("\r\n", pos);
            // The last header line has no line end of its own, since the head was cut off at the
            // blank line.
            if (e == std::string::npos) e = head.size();
            const std::string line = head.substr(pos, e - pos);
            pos = e + 2;
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            // Header names are compared in lower case because HTTP ignores their case.
            const std::string name = Lower(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            if (name == "content-length") length = std::stoul(value);
            // rfind with position 0 tests for a prefix; the ticket is what follows its 7
            // characters. Without this header the ticket keeps its default.
            if (name == "authorization" && value.rfind("Bearer ", 0) == 0)
                request.ticket = value.substr(7);
        }
        // Part or all of the body may have come in with the head, so this reads just what is still
        // lacking.
        while (buffer.size() < length) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
        services::backend::ApiReply reply;
        if (path.rfind("/api/", 0) == 0) {
            // Drops the 5 characters of "/api/", so "/api/player/info" calls the operation
            // "player/info".
            request.operation = path.substr(5);
            reply = _api->Handle(request);
        } else {
            reply = {404, R"({"error":{"code":"NotFound","message":"no such path"}})"};
        }
        // The connection stays open after the reply, so Content-Length is what tells the client
        // where the body ends.
        const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                                Reason(reply.status) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) return;
    }
}

RefusingPort::RefusingPort() {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listen() added here would let connections succeed and turn the refusal these tests expect
    // into a wait.
    if (_fd < 0 || bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    close(_fd);
}

SilentPort::SilentPort() {
    _fd = ListenLoopback(_port);
}

SilentPort::~SilentPort() {
    close(_fd);
}

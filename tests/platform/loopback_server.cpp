/*
 * Accepts connections on one thread and answers each on a worker thread of its own, so a request
 * left hanging does not hold up the others. Each worker reads one request head, looks its path up
 * in the routes, sends the stored answer and closes. The mutex guards the routes and the list of
 * open sockets, which the destructor uses to wake workers that are blocked in a read.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LoopbackServer::LoopbackServer() {
    _listen = socket(AF_INET, SOCK_STREAM, 0);
    if (_listen < 0) throw std::runtime_error("socket");
    int one = 1;
    setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads back which.
    addr.sin_port = 0;
    if (bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(_listen, 16) != 0)
        throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    // The accepting thread is joined first, so no socket or worker can be added afterwards. The
    // shutdown then wakes blocked reads, and the lock is released before the joins because each
    // worker needs it to finish.
    _stop = true;
    _thread.join();
    {
        std::lock_guard lock(_mutex);
        for (int fd : _open) shutdown(fd, SHUT_RDWR);
    }
    for (auto& w : _workers) w.join();
    close(_listen);
}

void LoopbackServer::Route(const std::string& path, Answer answer) {
    std::lock_guard lock(_mutex);
    _routes[path] = std::move(answer);
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void LoopbackServer::Serve() {
    while (!_stop) {
        pollfd p{_listen, POLLIN, 0};
        // Waits at most 50 ms at a time so that _stop is noticed without a new connection.
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept(_listen, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard lock(_mutex);
        _open.push_back(fd);
        _workers.emplace_back([this, fd] { Handle(fd); });
    }
}

void LoopbackServer::Handle(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    ++_requests;
    // The path lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, which
    // gives "/a".
    const auto space = request.find(' ');
    const auto end = request.find(' ', space + 1);
    const std::string path =
        space == std::string::npos ? "" : request.substr(space + 1, end - space - 1);
    Answer answer;
    {
        std::lock_guard lock(_mutex);
        auto it = _routes.find(path);
        answer = it != _routes.end()
                     ? it->second
                     : Answer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", "", false};
    }
    if (answer.silent) {
        // Holds the connection open until the server goes away.
        while (!_stop && recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    } else {
        const std::string out = answer.head + "\r\nConnection: close\r\n\r\n" + answer.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // Ends the sending side, then reads until the client closes; closing with unread input
        // could reset the connection and lose the answer.
        shutdown(fd, SHUT_WR);
        while (recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    std::lock_guard lock(_mutex);
    // Removed and closed under one lock, so the destructor cannot shut down a number the system
    // has already given to another socket.
    std::erase(_open, fd);
    close(fd);
}

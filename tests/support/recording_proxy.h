#pragma once
// A loopback TCP proxy in front of a server: a client given its address instead of the server's
// talks to the server through it unchanged, and what the server sends back on WebSocket
// connections of one path is kept as whole messages, read from the bytes on the wire. Nothing in
// the client or the server knows it is there, so a test sees exactly what reached the client.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// What the server sent on one connection of the recorded path.
struct RecordedConnection {
    bool upgraded = false;              // the server answered 101 Switching Protocols
    bool deflate = false;               // and agreed to compress its messages (permessage-deflate)
    std::vector<std::string> messages;  // whole text messages, in the order they came
    // What made the rest unreadable (a compressed, masked or malformed frame); empty when all read.
    std::string trouble;
    bool ended = false;  // either side hung up
};

// The server's half of a WebSocket connection, read as it comes: the HTTP answer, then frames.
class ServerFrameReader {
  public:
    explicit ServerFrameReader(RecordedConnection& into) : _into(into) {}
    void Feed(std::string_view bytes);

  private:
    bool ReadAnswer();
    bool ReadFrame();
    void Trouble(std::string why);

    RecordedConnection& _into;
    std::string _pending;
    bool _answered = false;
    std::string _message;  // a text message whose last fragment has not come yet
    bool _inText = false;
};

class RecordingProxy {
  public:
    // Forwards every connection to 127.0.0.1:`serverPort`; records those whose request asks for
    // `path`. Throws when it cannot listen.
    RecordingProxy(unsigned short serverPort, std::string path);
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

    // Waits at most `wait` for the connections so far to satisfy `done`; whether they did.
    bool WaitUntil(const std::function<bool(const std::deque<RecordedConnection>&)>& done,
                   std::chrono::milliseconds wait);
    std::deque<RecordedConnection> Connections();

  private:
    struct Link;
    void Accept();
    void Forward(Link& link);

    unsigned short _serverPort;
    std::string _requestLine;  // "GET <path> " as a client's request starts
    int _listener = -1;
    unsigned short _port = 0;
    int _stop[2] = {-1, -1};  // a pipe whose read end wakes every thread to end
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<RecordedConnection> _recorded;  // stays where it is as more come
    std::vector<std::unique_ptr<Link>> _links;
    std::thread _acceptor;
};

}  // namespace test_support

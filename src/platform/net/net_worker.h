#pragma once
// The network thread of one room or chat client: an io_context that runs on a thread of its
// own, and the TLS client context its secure connections share.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace platform::net {

class NetWorker {
  public:
    NetWorker();
    ~NetWorker();
    NetWorker(const NetWorker&) = delete;
    NetWorker& operator=(const NetWorker&) = delete;

    boost::asio::io_context& Io() { return _io; }

    // Made at the first secure connection (MakeTlsClientContext), on the thread that asks
    // first; null with the reason when the authorities cannot be read.
    boost::asio::ssl::context* Tls(const std::string& extraAuthorities, std::string& error);

    // What is left (a close handshake) gets a moment, then the thread is stopped and joined:
    // nothing of the network runs afterwards, while the connections' sockets may still be
    // destroyed. Called by the destructor too.
    void Stop();

  private:
    // Outlives the io_context, whose handlers hold the connections.
    std::unique_ptr<boost::asio::ssl::context> _tls;
    boost::asio::io_context _io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _guard;
    std::promise<void> _done;
    std::future<void> _finished = _done.get_future();
    std::thread _thread;
};

}  // namespace platform::net

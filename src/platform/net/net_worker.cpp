#include "platform/net/net_worker.h"

#include "platform/net/tls_client.h"

namespace platform::net {

namespace {

// How long the last words of a closing client (a leave, a close handshake) may take.
constexpr std::chrono::seconds CLOSING_GRACE{2};

}  // namespace

NetWorker::NetWorker()
    : _guard(boost::asio::make_work_guard(_io)), _thread([this] {
          _io.run();
          _done.set_value();
      }) {}

NetWorker::~NetWorker() {
    Stop();
}

boost::asio::ssl::context* NetWorker::Tls(const std::string& extraAuthorities, std::string& error) {
    if (!_tls) _tls = MakeTlsClientContext(extraAuthorities, error);
    return _tls.get();
}

void NetWorker::Stop() {
    if (!_thread.joinable()) return;
    _guard.reset();
    if (_finished.wait_for(CLOSING_GRACE) != std::future_status::ready) _io.stop();
    _thread.join();
}

}  // namespace platform::net

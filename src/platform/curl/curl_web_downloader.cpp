/*
 * Runs web requests on one background thread that drives a libcurl multi handle. Get queues a
 * request and wakes the thread. The thread turns it into an easy handle, collects the body through
 * Write, vets each address in OpenSocket and settles the outcome in Complete. Callers poll the
 * shared request object, whose result fields are guarded by its mutex. The queue has a mutex of
 * its own, while the map of running transfers belongs to the worker thread until that thread is
 * joined.
 */
#include "platform/curl/curl_web_downloader.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/log.h"

namespace platform::curl {
namespace {

// Shared between the caller, who polls and may cancel, and the worker, which fills it in. The lock
// covers the published result; options and url are set before the request is queued and are only
// read afterwards, so they need none.
class CurlRequest final : public WebRequest {
  public:
    bool IsDone() const override {
        std::lock_guard lock(_mutex);
        // A cancelled request never reports done, even when its transfer had already finished, so
        // a caller that polls this must stop polling after Cancel.
        return _done && !_cancelled;
    }
    std::string Error() const override {
        std::lock_guard lock(_mutex);
        return _error;
    }
    std::vector<std::uint8_t> Body() const override {
        std::lock_guard lock(_mutex);
        return _error.empty() ? _body : std::vector<std::uint8_t>{};
    }
    long Status() const override {
        std::lock_guard lock(_mutex);
        return _status;
    }
    void Cancel() override {
        // Mark the request first and raise the shared flag second. In the other order the worker
        // could consume the flag, find nothing marked and leave the transfer running.
        _cancelled = true;
        if (auto wake = _wake.lock()) wake->store(true);
    }

    // Worker side.
    bool Cancelled() const { return _cancelled; }
    // Setting _done under the same lock as the error and status means a caller who sees the
    // request done also sees its final result. Status 0 stands for no HTTP answer.
    void Finish(std::string error, long status) {
        std::lock_guard lock(_mutex);
        _error = std::move(error);
        _status = status;
        if (!_error.empty()) _body.clear();
        _done = true;
    }

    WebRequestOptions options;
    std::string url;
    std::vector<std::uint8_t> incoming;  // only the worker touches it until Finish
    bool tooLarge = false;
    bool refusedAddress = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Weak because a caller may keep the request after the downloader is gone; Cancel then only
    // marks the request.
    std::weak_ptr<std::atomic<bool>> _wake;

    // Has to run before Finish, or a caller could see a finished request with an empty body. It
    // hands over the received bytes without copying them.
    void MoveBody() {
        std::lock_guard lock(_mutex);
        _body = std::move(incoming);
    }

  private:
    mutable std::mutex _mutex;
    bool _done = false;
    std::atomic<bool> _cancelled{false};
    std::string _error;
    std::vector<std::uint8_t> _body;
    long _status = 0;
};

bool IsLocalAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        const std::uint32_t a = ntohl(in->sin_addr.s_addr);
        return (a >> 24) == 0 || (a >> 24) == 10 || (a >> 24) == 127 ||
               (a >> 16) == 0xA9FE /* 169.254 */ || (a >> 20) == 0xAC1 /* 172.16/12 */ ||
               (a >> 16) == 0xC0A8 /* 192.168 */ || (a >> 22) == 0x191 /* 100.64/10 */ ||
               (a >> 28) >= 0xE /* multicast and reserved */;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        const std::uint8_t* b = in6->sin6_addr.s6_addr;
        static const std::uint8_t ZERO[15] = {};
        if (std::memcmp(b, ZERO, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
        if ((b[0] & 0xFE) == 0xFC) return true;                                        // fc00::/7
        if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;                        // fe80::/10
        if (b[0] == 0xFF) return true;                                                 // multicast
        static const std::uint8_t MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(b, MAPPED, 12) == 0) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            std::memcpy(&v4.sin_addr, b + 12, 4);
            return IsLocalAddress(reinterpret_cast<const sockaddr*>(&v4));
        }
        return false;
    }
    return true;  // anything else is not the web
}

// libcurl calls this with the resolved address before it opens a connection, including one made
// for a redirect to another host. The flag is needed because libcurl itself reports only a failed
// connection; Complete turns it into a clear message.
curl_socket_t OpenSocket(void* clientp, curlsocktype, curl_sockaddr* address) {
    auto* request = static_cast<CurlRequest*>(clientp);
    if (!request->options.allowLocalNetwork && IsLocalAddress(&address->addr)) {
        request->refusedAddress = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

std::size_t Write(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* request = static_cast<CurlRequest*>(userdata);
    const std::size_t n = size * count;
    if (request->Cancelled()) return 0;
    // The sum is tested before anything is appended, so the buffer never passes the limit. With
    // maxBytes 1000 and 900 bytes held, a block of 100 is kept and one of 200 ends the transfer.
    if (request->incoming.size() + n > request->options.maxBytes) {
        request->tooLarge = true;
        return 0;  // aborts the transfer
    }
    request->incoming.insert(request->incoming.end(), data, data + n);
    return n;
}

}  // namespace

struct CurlWebDownloader::Worker {
    std::mutex mutex;
    std::vector<std::shared_ptr<CurlRequest>> queued;
    std::map<CURL*, std::shared_ptr<CurlRequest>> running;
    std::shared_ptr<std::atomic<bool>> cancelSeen = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> stop{false};
    CURLM* multi = nullptr;
    std::thread thread;

    // The global setup runs once per process, however many downloaders there are. The thread
    // starts last because Loop uses the multi handle at once.
    Worker() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        thread = std::thread([this] { Loop(); });
    }
    // The join comes before the cleanup because running and the multi handle are used by the
    // thread without a lock. Requests that had not ended are finished with an error, so their
    // callers do not wait forever.
    ~Worker() {
        stop = true;
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& [easy, request] : running) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            request->Finish("Canceled", 0);
        }
        for (auto& request : queued) request->Finish("Canceled", 0);
        curl_multi_cleanup(multi);
    }

    void Add(std::shared_ptr<CurlRequest> request) {
        {
            std::lock_guard lock(mutex);
            queued.push_back(std::move(request));
        }
        // curl_multi_wakeup may be called from another thread; it ends the wait in Loop, so a new
        // request starts without sitting out the poll interval.
        curl_multi_wakeup(multi);
    }

    // The easy handle holds raw pointers to the request, including its error buffer. The entry in
    // running keeps the request alive until the handle has been cleaned up.
    void Start(const std::shared_ptr<CurlRequest>& request, const std::string& url) {
        CURL* easy = curl_easy_init();
        if (!easy) return request->Finish("Download could not start", 0);
        const WebRequestOptions& o = request->options;
        const char* protocols = o.allowPlainHttp ? "http,https" : "https";
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
        // Get looks only at the first address, so the same protocol limit is set for redirects
        // here.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, o.maxRedirects > 0 ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeoutMillis));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(o.connectTimeoutMillis));
        // This can refuse an announced size before the body arrives; Write counts the bytes of
        // answers that announce none.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "ShortStud");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
        curl_multi_add_handle(multi, easy);
        running[easy] = request;
    }

    void Complete(CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) return;
        // This copy keeps the request alive once its map entry is erased. The status must also be
        // read before the handle is cleaned up.
        auto request = it->second;
        running.erase(it);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        std::string error;
        // The request's own flags come before the curl code, which for them would only be a
        // general connection or write error. With maxRedirects 0 a 302 is not followed: the
        // transfer succeeds, and the last test reports "Unexpected answer: HTTP 302".
        if (request->refusedAddress)
            error = "Address not allowed: it points into the local network";
        else if (request->tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            error = "Too large: over " + std::to_string(request->options.maxBytes) + " bytes";
        else if (code == CURLE_OPERATION_TIMEDOUT)
            error = "Timed out";
        else if (code == CURLE_TOO_MANY_REDIRECTS)
            error = "Too many redirects";
        else if (code == CURLE_UNSUPPORTED_PROTOCOL)
            error = "Address not allowed: only https addresses are fetched";
        else if (code != CURLE_OK)
            error = request->errorBuffer[0] ? request->errorBuffer : curl_easy_strerror(code);
        else if (status >= 400)
            error = "HTTP " + std::to_string(status);
        else if (status < 200 || status >= 300)
            error = "Unexpected answer: HTTP " + std::to_string(status);
        if (error.empty()) request->MoveBody();
        request->Finish(std::move(error), status);
    }

    // Removes the transfers without calling Finish, since a cancelled request reports itself as
    // not done anyway.
    void DropCancelled() {
        for (auto it = running.begin(); it != running.end();) {
            if (it->second->Cancelled()) {
                curl_multi_remove_handle(multi, it->first);
                curl_easy_cleanup(it->first);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Loop() {
        while (!stop) {
            std::vector<std::shared_ptr<CurlRequest>> fresh;
            {
                std::lock_guard lock(mutex);
                // Taking the whole queue in one swap keeps the lock short, so Add never waits for
                // a transfer.
                fresh.swap(queued);
            }
            for (auto& request : fresh) {
                if (request->Cancelled()) continue;
                Start(request, request->url);
            }
            // Runs after the new requests are started, so one cancelled during its own start is
            // caught in this pass or, through the flag, in the next.
            if (cancelSeen->exchange(false)) DropCancelled();
            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            // The message is no longer valid once Complete removes the handle, so the handle and
            // result are passed by value and msg is not used again.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) Complete(msg->easy_handle, msg->data.result);
            // Sleeps until there is network activity, a wakeup or 100 ms have passed. Cancel does
            // not wake it, so a cancellation may be noticed only after that interval.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
};

CurlWebDownloader::CurlWebDownloader() : _worker(std::make_unique<Worker>()) {}
CurlWebDownloader::~CurlWebDownloader() = default;

std::shared_ptr<WebRequest> CurlWebDownloader::Get(const std::string& url,
                                                   const WebRequestOptions& options) {
    const bool https = url.rfind("https://", 0) == 0;
    const bool http = url.rfind("http://", 0) == 0;
    if (!https && !(http && options.allowPlainHttp))
        return FailedRequest("Address not allowed: only https addresses are fetched");
    auto request = std::make_shared<CurlRequest>();
    request->options = options;
    request->url = url;
    // Everything the worker reads must be set before Add, because the worker may start the request
    // immediately.
    request->_wake = _worker->cancelSeen;
    _worker->Add(request);
    return request;
}

}  // namespace platform::curl

/*
 * Turns each Send into a queued POST that one worker thread carries out with a blocking libcurl
 * call, and brings the answer back through the World's Post. A Job is one trip over the network; a
 * Call is the operation itself, which may take several. Submit makes a Job from a Call, Answered
 * judges the reply, then either RetryWhenDue submits the same Call again or Finish runs its
 * completion. The wait count and the held queue have no lock, so Send belongs on the thread that
 * runs the World's posted work.
 */
#include "platform/net/http_backend_service.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/log.h"
#include "engine/world.h"

namespace platform::net {
namespace {

// Carries its own copies of what the request needs, so the worker does not read the Call while it
// runs. finish is called on the worker thread, with status 0 when no HTTP answer came.
struct Job {
    std::string url;
    std::string body;
    std::string ticket;
    std::function<void(int status, std::string body, std::string transportError)> finish;
};

struct Incoming {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
};

// libcurl calls this for each piece of the body. A return value other than n makes it abort the
// transfer: with a limit of 1048576 and 1048000 bytes held, a piece of 1000 would make 1049000 and
// is refused, while a body of exactly 1048576 passes.
std::size_t Write(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* in = static_cast<Incoming*>(userdata);
    const std::size_t n = size * count;
    if (in->body.size() + n > in->limit) {
        in->tooLarge = true;
        return 0;
    }
    in->body.append(data, n);
    return n;
}

BackendResult Result(int status, const std::string& reply, const std::string& transportError,
                     std::string& ticket) {
    // A transport error outranks the status, since a transfer cut off halfway can carry a 200 with
    // only part of its reply.
    if (transportError.empty()) return InterpretAnswer(status, reply, ticket);
    return BackendResult{BackendFailure{transportError, "", 0}, {}};
}

}  // namespace

struct HttpBackendService::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stop = false;
    HttpBackendOptions options;
    std::thread thread;

    explicit Worker(HttpBackendOptions o) : options(std::move(o)) {
        static std::once_flag once;
        // Global setup has to happen once per process and before the first easy handle, so it is
        // done before the thread starts, however many services are made.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        thread = std::thread([this] { Loop(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so the worker cannot miss it between testing its condition and
            // going to sleep.
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void Add(Job job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void Loop() {
        // One handle for the whole run keeps the connection to the server open between calls.
        CURL* easy = curl_easy_init();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || !jobs.empty(); });
                // At shutdown what has not gone out yet is dropped: nobody waits for it.
                if (stop || jobs.empty()) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            Perform(easy, job);
        }
        if (easy) curl_easy_cleanup(easy);
    }

    void Perform(CURL* easy, Job& job) {
        // Without a handle each job is still finished, so its completion gets a failure and the
        // pending count goes down.
        if (!easy) return job.finish(0, "", "Cannot reach the game server at " + options.serverUrl);
        // Clears the options of the last request but keeps the open connection, so every option
        // needed has to be set again below.
        curl_easy_reset(easy);
        Incoming in;
        in.limit = options.maxReplyBytes;
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Accept: application/json");
        std::string auth;
        if (!job.ticket.empty()) {
            auth = "Authorization: Bearer " + job.ticket;
            headers = curl_slist_append(headers, auth.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl does not copy this buffer. It stays valid because the job lives in Loop until
        // Perform returns.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(job.body.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed; its 3xx status is handed on as the answer.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connectTimeoutMillis));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMillis));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "ShortStud");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &in);
        const CURLcode code = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        // The header held the ticket; wipe our copy as soon as it has gone out.
        std::fill(auth.begin(), auth.end(), '\0');
        std::string error;
        // Tested first, because a refused piece also makes libcurl report a write error, which
        // would otherwise read as an unreachable server. On a timeout, status 0 means that no
        // response header came, while a 200 means that the answer began and then stalled.
        if (in.tooLarge)
            error = "The game server at " + options.serverUrl + " sent an answer that is too large";
        else if (code == CURLE_OPERATION_TIMEDOUT && status == 0)
            error = "Cannot reach the game server at " + options.serverUrl + " (no answer in time)";
        else if (code == CURLE_OPERATION_TIMEDOUT)
            error = "The game server at " + options.serverUrl + " did not answer in time";
        else if (code != CURLE_OK)
            error = "Cannot reach the game server at " + options.serverUrl;
        if (!error.empty())
            engine::Log("Backend request failed: " + error + " (" + curl_easy_strerror(code) + ")");
        job.finish(static_cast<int>(status), std::move(in.body), std::move(error));
    }
};

std::string HttpBackendService::NormalizeServerUrl(const std::string& url) {
    std::string u = url;
    while (!u.empty() && u.back() == '/') u.pop_back();
    const bool http = u.rfind("http://", 0) == 0;
    const bool https = u.rfind("https://", 0) == 0;
    if (!http && !https) return "";
    const std::size_t hostStart = http ? 7 : 8;
    if (u.size() <= hostStart) return "";
    if (u.find_first_of(" \t\r\n") != std::string::npos) return "";
    return u;
}

struct HttpBackendService::Call {
    std::string operation;
    std::string body;
    Completion done;
    std::optional<double> firstRefusedAt;  // the first 503 answer, on the wait's clock
    double lastProgressAt = 0;
};

HttpBackendService::HttpBackendService(engine::World& world, HttpBackendOptions options)
    : _world(world), _options(std::move(options)) {
    _options.serverUrl = NormalizeServerUrl(_options.serverUrl);
    _worker = std::make_unique<Worker>(_options);
}

HttpBackendService::~HttpBackendService() {
    *_alive = false;
}

void HttpBackendService::Send(const std::string& operation, const engine::Json& body,
                              Completion done) {
    if (_options.serverUrl.empty()) {
        _world.Post([done = std::move(done)] {
            if (done)
                done(BackendResult{BackendFailure{"No game server address is set", "", 0}, {}});
        });
        return;
    }
    auto call = std::make_shared<Call>();
    call->operation = operation;
    call->body = engine::ToJsonText(body);
    call->done = std::move(done);
    // Submitting now could let this call overtake one that is waiting out a 503.
    if (_waiting > 0) {
        _held.push_back(std::move(call));
        return;
    }
    Submit(std::move(call));
}

void HttpBackendService::Submit(std::shared_ptr<Call> call) {
    _pending.Add();
    Job job;
    job.url = _options.serverUrl + "/api/" + call->operation;
    job.body = call->body;
    // Read at each submission, so a held or repeated call carries the ticket of that moment, not
    // the one from the time of Send.
    job.ticket = Ticket();
    job.finish = [this, alive = std::weak_ptr<bool>(_alive), world = &_world,
                  ticket = TicketHolder(), call,
                  pending = &_pending](int status, std::string reply, std::string transportError) {
        // This still runs on the worker thread; only the posted part may touch the service, after
        // its alive check. Posting before Done means that once the pending count is zero, the
        // answers are already queued on the World.
        world->Post([this, alive, status, reply = std::move(reply),
                     transportError = std::move(transportError), ticket, call] {
            if (alive.lock()) return Answered(call, status, reply, transportError);
            // The service is gone: nothing waits on, and the answer is all there is.
            if (call->done) call->done(Result(status, reply, transportError, *ticket));
        });
        pending->Done();
    };
    _worker->Add(std::move(job));
}

void HttpBackendService::Answered(const std::shared_ptr<Call>& call, int status,
                                  const std::string& reply, const std::string& transportError) {
    const double now = Now();
    const bool notReady = transportError.empty() && status == 503;
    // Only the first 503 of a call raises the count. Several calls already on their way can each
    // be refused, so it may go above one.
    if (notReady && !call->firstRefusedAt) {
        call->firstRefusedAt = call->lastProgressAt = now;
        ++_waiting;
        Progress("The game server at " + _options.serverUrl +
                 " is starting (it answered 503); asking again for up to " +
                 std::to_string(static_cast<int>(_options.startingWaitSeconds)) + " s");
    }
    // With the defaults, a first 503 at 100 s is repeated from 101 s on. Another 503 at 129.5 s
    // still leads to a repeat, and one at 130 s or later becomes the result.
    if (notReady && now - *call->firstRefusedAt < _options.startingWaitSeconds) {
        if (now - call->lastProgressAt >= 5) {
            call->lastProgressAt = now;
            Progress("Still waiting for the game server at " + _options.serverUrl + ": " +
                     std::to_string(static_cast<int>(now - *call->firstRefusedAt)) + " s");
        }
        RetryWhenDue(call, now + _options.retrySeconds);
        return;
    }
    if (notReady)
        Progress("The game server at " + _options.serverUrl + " was still starting after " +
                 std::to_string(static_cast<int>(_options.startingWaitSeconds)) + " s");
    Finish(call, Result(status, reply, transportError, *TicketHolder()));
}

// Waits on the World's frames, so a test's fixed clock or a paused game holds it too.
void HttpBackendService::RetryWhenDue(std::shared_ptr<Call> call, double due) {
    _world.Post([this, alive = std::weak_ptr<bool>(_alive), call = std::move(call), due] {
        if (!alive.lock()) return;
        if (Now() < due) return RetryWhenDue(call, due);
        // Goes past the held queue on purpose: Send would put the call behind the very wait it has
        // to end.
        Submit(call);
    });
}

void HttpBackendService::Finish(const std::shared_ptr<Call>& call, const BackendResult& result) {
    // Calls that were never refused skip the countdown; the held ones go out when the last refused
    // call ends.
    if (call->firstRefusedAt && --_waiting == 0) {
        // What was sent behind the wait goes out now, in its order.
        auto held = std::move(_held);
        _held.clear();
        for (auto& next : held) Submit(std::move(next));
    }
    // Comes last, so that an operation sent from the completion goes behind the held ones.
    if (call->done) call->done(result);
}

double HttpBackendService::Now() const {
    return _options.clock ? _options.clock() : _world.TimeSinceStart();
}

void HttpBackendService::Progress(const std::string& line) const {
    if (_options.progress)
        _options.progress(line);
    else
        engine::Log(line);
}

bool HttpBackendService::WaitIdle(int millis) {
    return _pending.WaitZero(millis);
}

}  // namespace platform::net

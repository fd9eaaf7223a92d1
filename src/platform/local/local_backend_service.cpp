/*
 * Runs the backend's request handler inside the game's own process and brings its answers back
 * through the World. Send builds the request on the calling thread, a job handles it on the worker
 * or in place, and the completion is posted to the World. A counter goes up in Send and down once
 * the answer is posted, and WaitIdle waits on it. The free functions prepare the handler's
 * options, with the realtime secret kept in the data folder, and tie its sessions to the code that
 * checks or ends them.
 */
#include "platform/local/local_backend_service.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/log.h"
#include "engine/world.h"
#include "services/tables/hand_view.h"

namespace platform::local {
namespace {

constexpr const char* SECRET_FILE = "realtime-secret";
constexpr std::size_t SECRET_BYTES = 32;

// Gives nothing for a file that is missing, empty, a symbolic link, owned by another user or open
// to group or others in any way: mode 0600 passes, 0640 does not. The checks go through the open
// descriptor, so the file checked is the file read.
std::optional<std::string> ReadOwnerOnlyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
        st.st_uid == ::geteuid()) {
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    }
    ::close(fd);
    if (text.empty()) return std::nullopt;
    return text;
}

// The text goes to a temporary file that is flushed and then renamed over the target, so a reader
// finds the old file or the whole new one.
bool WriteOwnerOnlyFile(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    // The mode given to open counts only for a file it creates. A temporary left by an earlier run
    // keeps its old mode, hence the fchmod that follows.
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // `ok` stands last here and in the next line so that fsync and close run even after a failed
    // write; put first, it would skip the close and leak the descriptor.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

struct LocalBackendService::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    std::thread thread;

    // The thread starts in the body, not in the initializer list, because it uses the mutex, the
    // condition and the queue at once.
    Worker() {
        thread = std::thread([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [this] { return stop || !jobs.empty(); });
                    // `stop` alone does not end the loop: with three jobs queued at shutdown, all
                    // three run first, and the destructor's join waits for them.
                    if (jobs.empty()) return;  // stopping, and nothing is left
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                // Run without the lock, so Add does not wait behind a slow request.
                job();
            }
        });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void Add(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
};

LocalBackendService::LocalBackendService(engine::World& world,
                                         std::shared_ptr<services::backend::Api> api, Mode mode)
    : _world(world), _api(std::move(api)) {
    if (mode == Mode::Worker) _worker = std::make_unique<Worker>();
}

// The worker finishes what was sent (its completions are queued on the World, which outlives
// this service) before it stops.
LocalBackendService::~LocalBackendService() = default;

void LocalBackendService::Send(const std::string& operation, const engine::Json& body,
                               Completion done) {
    services::backend::ApiRequest request{operation, engine::ToJsonText(body), Ticket(), "local"};
    // The job owns the request and the completion and shares the handler. The World and the
    // counter are plain pointers and must outlive it.
    auto job = [api = _api, world = &_world, request = std::move(request), ticket = TicketHolder(),
                done = std::move(done), pending = &_pending]() mutable {
        services::backend::ApiReply reply = api->Handle(request);
        world->Post([reply = std::move(reply), ticket, done = std::move(done)] {
            BackendResult result = InterpretAnswer(reply.status, reply.body, *ticket);
            if (done) done(result);
        });
        // Counted down after the Post, so a count of zero means the answers are queued on the
        // World, not that their completions have run.
        pending->Done();
    };
    // Counted before the job is handed over; otherwise the worker could finish and count down
    // first.
    _pending.Add();
    if (_worker)
        _worker->Add(std::move(job));
    else
        job();
}

bool LocalBackendService::WaitIdle(int millis) {
    return _pending.WaitZero(millis);
}

services::rooms::SessionCheck EmbeddedSessions(std::weak_ptr<services::backend::Api> backend) {
    // The weak pointer keeps this check from prolonging the backend's life; lock() holds the
    // backend just for the call.
    return [backend = std::move(backend)](std::string_view userId, std::string_view sessionId) {
        if (sessionId.empty()) return true;
        auto api = backend.lock();
        return api && api->SessionActive(std::string(userId), std::string(sessionId));
    };
}

void OnEndedSessions(services::backend::Api& backend, engine::World& world,
                     std::function<void(const std::string& sessionId)> end) {
    backend.OnSessionEnded(
        [world = &world, end = std::move(end)](const std::string&, const std::string& sessionId) {
            // Both are copied into the posted job, since it runs after this callback and its
            // arguments are gone.
            world->Post([end, sessionId] { end(sessionId); });
        });
}

services::backend::BackendOptions EmbeddedBackendOptions(const std::string& dataFolder,
                                                         std::string& error) {
    services::backend::BackendOptions options;
    std::error_code ec;
    // The result is not looked at: without a folder the secret's write below fails and sets
    // `error`.
    std::filesystem::create_directories(dataFolder, ec);
    options.database = (std::filesystem::path(dataFolder) / "backend.sqlite").string();
    options.socialProvider = "standin";
    options.handViewer = services::tables::HandSteps;
    const std::string path = (std::filesystem::path(dataFolder) / SECRET_FILE).string();
    // 32 bytes make 64 hex digits, so a text of 63 characters is replaced and one of 64 or more is
    // used as it stands.
    if (auto secret = ReadOwnerOnlyFile(path); secret && secret->size() >= 2 * SECRET_BYTES) {
        options.realtimeSecret = *secret;
        return options;
    }
    // Missing, short, or readable by others (then it may have leaked): a new one.
    if (sodium_init() < 0) {
        error = "no random numbers for the realtime secret";
        return options;
    }
    unsigned char bytes[SECRET_BYTES];
    randombytes_buf(bytes, sizeof bytes);
    // 64 digits and the closing null that sodium_bin2hex writes: 65 characters.
    char hex[2 * SECRET_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    if (!WriteOwnerOnlyFile(path, hex)) {
        error = "the realtime secret cannot be written to " + path;
        return options;
    }
    options.realtimeSecret = hex;
    sodium_memzero(hex, sizeof hex);
    return options;
}

}  // namespace platform::local

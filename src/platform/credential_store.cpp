#include "platform/credential_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"

namespace platform {
namespace {
struct Installed {
    std::unique_ptr<CredentialStore> store = std::make_unique<MemoryCredentialStore>();
};
}  // namespace

CredentialStore& CredentialStore::Of(engine::World& world) {
    return *world.Static<Installed>().store;
}

void CredentialStore::Install(engine::World& world, std::unique_ptr<CredentialStore> store) {
    world.Static<Installed>().store = std::move(store);
}

std::optional<std::string> MemoryCredentialStore::Get(const std::string& name) const {
    auto it = _secrets.find(name);
    if (it == _secrets.end()) return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::Set(const std::string& name, const std::string& secret) {
    _secrets[name] = secret;
    return true;
}

void MemoryCredentialStore::Remove(const std::string& name) {
    _secrets.erase(name);
}

FileCredentialStore::FileCredentialStore(std::string path, std::chrono::milliseconds lockWait)
    : _path(std::move(path)), _lockWait(lockWait) {}

namespace {

// Holds the store's lock file exclusively while it lives. Every copy of the game that writes
// takes it first, so no two read-modify-write rounds interleave and drop each other's entries.
class FileLock {
  public:
    FileLock(const std::string& path, std::chrono::milliseconds wait) {
        _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (_fd < 0) {
            _why = std::strerror(errno);
            return;
        }
        // A copy that hangs while holding the lock must not hang this one too: wait a while,
        // then give up on this write. The lock is held for one small write at a time, so
        // trying every millisecond finds it free long before the wait is up.
        const auto until = std::chrono::steady_clock::now() + wait;
        while (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if ((err != EWOULDBLOCK && err != EINTR) || std::chrono::steady_clock::now() >= until) {
                _why =
                    err == EWOULDBLOCK ? "another copy of the game holds it" : std::strerror(err);
                ::close(_fd);
                _fd = -1;
                return;
            }
            ::usleep(1000);
        }
    }
    ~FileLock() {
        if (_fd >= 0) ::close(_fd);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return _fd >= 0; }
    const std::string& Why() const { return _why; }

  private:
    int _fd = -1;
    std::string _why;
};

}  // namespace

std::optional<std::map<std::string, std::string>> FileCredentialStore::Load(bool* complete) const {
    std::map<std::string, std::string> secrets;
    if (complete) *complete = true;
    const int fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return secrets;  // nothing stored yet
        engine::Log("Credential file " + _path + " cannot be read (" + std::strerror(errno) +
                    "); it is left as it is");
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 ||
        st.st_uid != ::geteuid()) {
        ::close(fd);
        engine::Log("Credential file " + _path +
                    " is open to other users or not a plain file; it is not used");
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            engine::Log("Credential file " + _path + " cannot be read (" + std::strerror(errno) +
                        "); it is left as it is");
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    auto json = engine::ParseJson(text);
    if (!json || !json->is_object()) {
        engine::Log("Credential file " + _path +
                    " is not in the expected form; it is left as it is and not written over");
        return std::nullopt;
    }
    bool whole = true;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (it->is_string())
            secrets[it.key()] = it->get<std::string>();
        else
            whole = false;
    }
    if (!whole && complete) {
        engine::Log("Credential file " + _path +
                    " holds entries that are not secrets; it is left as it is and not written "
                    "over");
    }
    if (complete) *complete = whole;
    return secrets;
}

bool FileCredentialStore::Save(const std::map<std::string, std::string>& secrets) const {
    engine::Json json = engine::Json::object();
    for (const auto& [k, v] : secrets) json[k] = v;
    const std::string text = engine::ToJsonText(json);
    // A name of its own for every write, in the same folder so the rename is atomic: two copies
    // writing at once never write into each other's temporary file.
    std::string temp = _path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        engine::Log("Credential file " + _path + " cannot be written (" + std::strerror(errno) +
                    ")");
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += static_cast<std::size_t>(put);
    }
    int err = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), _path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        engine::Log("Credential file " + _path + " cannot be written (" +
                    std::strerror(err ? err : EIO) + "); the file is left as it was");
        return false;
    }
    // The rename itself survives a crash only once the folder is on disk.
    const auto folder = std::filesystem::path(_path).parent_path();
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

template <typename Change>
bool FileCredentialStore::Rewrite(const char* what, Change&& change) {
    std::error_code ec;
    const auto folder = std::filesystem::path(_path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        // Shut others out of the folder, but never open it wider than its owner set it.
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            ::chmod(folder.c_str(), st.st_mode & 0700);
    }
    FileLock lock(_path + ".lock", _lockWait);
    if (!lock.Held()) {
        engine::Log(std::string("Credential file ") + _path + ": cannot lock it to " + what + " (" +
                    lock.Why() + "); nothing is changed");
        return false;
    }
    bool complete = false;
    auto secrets = Load(&complete);
    // What could not be read may still hold other entries: writing would lose them.
    if (!secrets || !complete) return false;
    if (!change(*secrets)) return true;
    return Save(*secrets);
}

std::optional<std::string> FileCredentialStore::Get(const std::string& name) const {
    // No lock: files are only ever replaced whole, so a read sees one version or the other.
    auto secrets = Load(nullptr);
    if (!secrets) return std::nullopt;
    auto it = secrets->find(name);
    if (it == secrets->end()) return std::nullopt;
    return it->second;
}

bool FileCredentialStore::Set(const std::string& name, const std::string& secret) {
    return Rewrite("save a secret", [&](std::map<std::string, std::string>& secrets) {
        secrets[name] = secret;
        return true;
    });
}

void FileCredentialStore::Remove(const std::string& name) {
    Rewrite("remove a secret",
            [&](std::map<std::string, std::string>& secrets) { return secrets.erase(name) > 0; });
}

void FileCredentialStore::Clear() {
    FileLock lock(_path + ".lock", _lockWait);
    if (!lock.Held()) {
        engine::Log("Credential file " + _path + ": cannot lock it to clear it (" + lock.Why() +
                    "); nothing is changed");
        return;
    }
    std::error_code ec;
    std::filesystem::remove(_path, ec);
}

}  // namespace platform

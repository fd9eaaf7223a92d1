#include "platform/credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

FileCredentialStore::FileCredentialStore(std::string path) : _path(std::move(path)) {}

std::map<std::string, std::string> FileCredentialStore::Load() const {
    std::map<std::string, std::string> secrets;
    struct stat st {};
    if (::stat(_path.c_str(), &st) != 0) return secrets;
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
        engine::Log("Credential file " + _path + " is open to other users; it is not used");
        return secrets;
    }
    std::ifstream in(_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto json = engine::ParseJson(text.str());
    if (!json || !json->is_object()) return secrets;
    for (auto it = json->begin(); it != json->end(); ++it)
        if (it->is_string()) secrets[it.key()] = it->get<std::string>();
    return secrets;
}

bool FileCredentialStore::Save(const std::map<std::string, std::string>& secrets) const {
    std::error_code ec;
    const auto folder = std::filesystem::path(_path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    engine::Json json = engine::Json::object();
    for (const auto& [k, v] : secrets) json[k] = v;
    const std::string text = engine::ToJsonText(json);
    const std::string temp = _path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        engine::Log("Credential file " + _path + " cannot be written");
        return false;
    }
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), _path.c_str()) != 0) {
        ::unlink(temp.c_str());
        engine::Log("Credential file " + _path + " cannot be written");
        return false;
    }
    return true;
}

std::optional<std::string> FileCredentialStore::Get(const std::string& name) const {
    auto secrets = Load();
    auto it = secrets.find(name);
    if (it == secrets.end()) return std::nullopt;
    return it->second;
}

bool FileCredentialStore::Set(const std::string& name, const std::string& secret) {
    auto secrets = Load();
    secrets[name] = secret;
    return Save(secrets);
}

void FileCredentialStore::Remove(const std::string& name) {
    auto secrets = Load();
    if (secrets.erase(name)) Save(secrets);
}

void FileCredentialStore::Clear() {
    std::error_code ec;
    std::filesystem::remove(_path, ec);
}

}  // namespace platform

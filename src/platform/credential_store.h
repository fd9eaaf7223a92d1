#pragma once
// Protected storage for secrets (the remembered password). Secrets never go to the preference
// store or the log.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class World;
}

namespace platform {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> Get(const std::string& name) const = 0;
    // False when the secret could not be kept (it is then not kept anywhere).
    virtual bool Set(const std::string& name, const std::string& secret) = 0;
    virtual void Remove(const std::string& name) = 0;
    virtual void Clear() = 0;

    // The store of a World: in memory until the game installs the device's own.
    static CredentialStore& Of(engine::World& world);
    static void Install(engine::World& world, std::unique_ptr<CredentialStore> store);
};

class MemoryCredentialStore final : public CredentialStore {
  public:
    std::optional<std::string> Get(const std::string& name) const override;
    bool Set(const std::string& name, const std::string& secret) override;
    void Remove(const std::string& name) override;
    void Clear() override { _secrets.clear(); }

  private:
    std::map<std::string, std::string> _secrets;
};

// A file that only its owner may read or write (mode 0600, in a folder of mode 0700). The file is
// rewritten whole through a temporary file of its own, so a crash never leaves half a secret, and
// under a lock ("<path>.lock"), so two running copies of the game never drop each other's
// entries. A file that is readable by others, unreadable or not in the expected form is never
// used nor written over: changes are then refused (Set gives false) and the log says why.
class FileCredentialStore final : public CredentialStore {
  public:
    // lockWait: how long a write waits for another copy of the game to release the lock.
    explicit FileCredentialStore(std::string path,
                                 std::chrono::milliseconds lockWait = std::chrono::seconds(5));
    std::optional<std::string> Get(const std::string& name) const override;
    bool Set(const std::string& name, const std::string& secret) override;
    void Remove(const std::string& name) override;
    void Clear() override;

  private:
    // Nothing when the file exists but cannot be used; empty when there is no file yet.
    // `complete` (when asked) tells whether every entry could be read, which a rewrite needs.
    std::optional<std::map<std::string, std::string>> Load(bool* complete) const;
    bool Save(const std::map<std::string, std::string>& secrets) const;
    // Read, change and write back under the lock; `change` says whether anything changed.
    template <typename Change>
    bool Rewrite(const char* what, Change&& change);

    std::string _path;
    std::chrono::milliseconds _lockWait;
};

}  // namespace platform

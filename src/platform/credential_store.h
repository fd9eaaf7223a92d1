#pragma once
// Protected storage for secrets (the remembered password). Secrets never go to the preference
// store or the log.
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
// rewritten whole through a temporary file, so a crash never leaves half a secret; a file that is
// readable by others is refused and not used.
class FileCredentialStore final : public CredentialStore {
  public:
    explicit FileCredentialStore(std::string path);
    std::optional<std::string> Get(const std::string& name) const override;
    bool Set(const std::string& name, const std::string& secret) override;
    void Remove(const std::string& name) override;
    void Clear() override;

  private:
    std::map<std::string, std::string> Load() const;
    bool Save(const std::map<std::string, std::string>& secrets) const;

    std::string _path;
};

}  // namespace platform

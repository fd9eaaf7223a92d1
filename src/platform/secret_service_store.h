#pragma once
// The desktop's key ring (the freedesktop Secret Service, through libsecret) as the protected
// credential store, and the choice made at start-up between it and the owner-only file.
#include <memory>
#include <string>

#include "platform/credential_store.h"

namespace platform {

class SecretServiceCredentialStore final : public CredentialStore {
  public:
    // Whether a Secret Service answers on this desktop's session bus. Without a session bus it
    // says no at once: it never starts a bus of its own.
    static bool Available();

    std::optional<std::string> Get(const std::string& name) const override;
    bool Set(const std::string& name, const std::string& secret) override;
    void Remove(const std::string& name) override;
    void Clear() override;
};

// The key ring when one answers, else the owner-only file in `dataFolder`; the choice is logged.
std::unique_ptr<CredentialStore> OpenDeviceCredentialStore(const std::string& dataFolder);

}  // namespace platform

/*
 * Reads, writes and removes named secrets in the desktop key ring through libsecret's blocking
 * calls, and picks at start-up between that store and a file. An item is found by the one schema
 * plus its "name" attribute, so lookups, stores and removals must all pass the same pair. Failures
 * in the store's own methods are logged and come back as no value or false, while the availability
 * probe discards its errors silently.
 */
#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

#include "engine/log.h"

namespace platform {
namespace {

const SecretSchema* Schema() {
    // Built on the first call and kept until the program exits, so the returned pointer stays
    // valid for every libsecret call.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.shortstud.Credentials";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;  // the rest stays zero: the list ends at the first empty name
    }();
    return &schema;
}

// Error texts of the service go to the log; they never hold the secret.
void LogError(const char* what, GError* error) {
    // A null error means there is nothing to report, so callers pass theirs on without testing it.
    // Otherwise the error is freed here and must not be used afterwards.
    if (!error) return;
    engine::Log(std::string("Key ring: ") + what + " failed: " + error->message);
    g_error_free(error);
}

}  // namespace

bool SecretServiceCredentialStore::Available() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset address and an empty one both count as no bus.
    if (!bus || !*bus) return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        if (error) g_error_free(error);
        return false;
    }
    // A bus without a key ring daemon answers the proxy but not a lookup.
    gchar* probe = secret_password_lookup_sync(Schema(), nullptr, &error, "name", "probe", nullptr);
    if (probe) secret_password_free(probe);
    // A missing item gives null without an error, so the error alone decides and not whether the
    // probe found something.
    const bool ok = error == nullptr;
    if (error) g_error_free(error);
    g_object_unref(service);
    return ok;
}

std::optional<std::string> SecretServiceCredentialStore::Get(const std::string& name) const {
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
    LogError("reading a secret", error);
    // Null means either no such item or a failed lookup; only the failure has left a line in the
    // log.
    if (!secret) return std::nullopt;
    // Copied first, because the buffer belongs to libsecret and is released on the next line.
    std::string value(secret);
    secret_password_free(secret);
    return value;
}

bool SecretServiceCredentialStore::Set(const std::string& name, const std::string& secret) {
    GError* error = nullptr;
    // The label is only for people browsing their key ring; lookups go by the "name" attribute.
    const std::string label = "Short Stud: " + name;
    const gboolean ok =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
    LogError("keeping a secret", error);
    return ok;
}

void SecretServiceCredentialStore::Remove(const std::string& name) {
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
    LogError("removing a secret", error);
}

void SecretServiceCredentialStore::Clear() {
    GError* error = nullptr;
    // No attribute: every item of this game's schema.
    secret_password_clear_sync(Schema(), nullptr, &error, nullptr);
    LogError("removing the secrets", error);
}

std::unique_ptr<CredentialStore> OpenDeviceCredentialStore(const std::string& dataFolder) {
    // Decided once per call: the store returned here does not switch to the file if the key ring
    // stops answering later.
    if (SecretServiceCredentialStore::Available()) {
        engine::Log("Credential store: the desktop key ring (Secret Service)");
        return std::make_unique<SecretServiceCredentialStore>();
    }
    const std::string path = (std::filesystem::path(dataFolder) / "credentials.json").string();
    engine::Log("Credential store: the file " + path +
                ", readable by its owner only (no Secret Service answered)");
    return std::make_unique<FileCredentialStore>(path);
}

}  // namespace platform

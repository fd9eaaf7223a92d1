// The secret the stand-in store signs receipts with and the embedded backend checks them with.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/game_store.h"
#include "engine/log.h"
#include "platform/credential_store.h"

namespace {

// A key ring that keeps nothing.
struct Refusing final : platform::CredentialStore {
    std::optional<std::string> Get(const std::string&) const override { return std::nullopt; }
    bool Set(const std::string&, const std::string&) override { return false; }
    void Remove(const std::string&) override {}
    void Clear() override {}
};

TEST(StoreSecret, TheSettingWinsElseOneIsMadeOnceAndKeptAndOneRunAlwaysAgreesWithItself) {
    engine::LogSinks::SetStderr(false);
    ::unsetenv(app::STORE_SECRET_VARIABLE);
    std::string made;
    {
        engine::World world;
        made = app::StandInStoreSecret(world);
        EXPECT_EQ(made.size(), 64u);
        EXPECT_EQ(platform::CredentialStore::Of(world).Get(app::STORE_SECRET_CREDENTIAL), made);
        // The next start finds it in the credential store.
        engine::World next;
        platform::CredentialStore::Of(next).Set(app::STORE_SECRET_CREDENTIAL, made);
        EXPECT_EQ(app::StandInStoreSecret(next), made);
    }
    {
        // Not kept: still the same one for the store and the backend of this run.
        engine::World world;
        platform::CredentialStore::Install(world, std::make_unique<Refusing>());
        const std::string first = app::StandInStoreSecret(world);
        EXPECT_EQ(app::StandInStoreSecret(world), first);
        EXPECT_NE(first, made);
    }
    const std::string server = "the server's store secret, 32 bytes or more";
    ::setenv(app::STORE_SECRET_VARIABLE, server.c_str(), 1);
    {
        engine::World world;
        EXPECT_EQ(app::StandInStoreSecret(world), server);
    }
    ::setenv(app::STORE_SECRET_VARIABLE, "too short", 1);
    {
        engine::World world;
        EXPECT_EQ(app::StandInStoreSecret(world).size(), 64u);
    }
    ::unsetenv(app::STORE_SECRET_VARIABLE);
    engine::LogSinks::SetStderr(true);
}

}  // namespace

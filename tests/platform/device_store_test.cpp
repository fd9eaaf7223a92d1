/*
 * Checks that a device identifier stays the same for its folder, and that credentials go to a file
 * when no session bus address is set. Both tests work in temporary folders named by label and
 * process id, removed at the end. The second also changes the process environment, so it restores
 * the address.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "platform/device_identity.h"
#include "platform/secret_service_store.h"

namespace {

// Deletes leftovers but creates nothing, so the code under test has to make the folder itself.
std::filesystem::path Fresh(const char* what) {
    auto p = std::filesystem::temp_directory_path() /
             (std::string("shortstud-") + what + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    return p;
}

TEST(DeviceIdentity, IsMadeOnceAtRandomAndKept) {
    const auto a = Fresh("device-a"), b = Fresh("device-b");
    std::string error;
    const std::string first = platform::LoadOrMakeDeviceId(a.string(), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(platform::LoadOrMakeDeviceId(a.string(), error), first);
    // Same machine, other folder: an identifier derived from the host would fail here.
    EXPECT_NE(platform::LoadOrMakeDeviceId(b.string(), error), first);
    // A damaged file gets a new identifier rather than a broken one.
    { std::ofstream(a / "device-id") << "not hex\n"; }
    const std::string again = platform::LoadOrMakeDeviceId(a.string(), error);
    EXPECT_EQ(again.size(), 32u);
    EXPECT_NE(again, first);
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

TEST(DeviceCredentialStore, WithoutASessionBusTheOwnerOnlyFileIsUsedAndSaidSo) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied first, because unsetenv may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto folder = Fresh("creds");
    // Capturing starts before the store opens, so the password check below covers opening, Set and
    // Get.
    engine::LogCapture log;
    auto store = platform::OpenDeviceCredentialStore(folder.string());
    EXPECT_TRUE(log.Contains("Credential store: the file"));
    ASSERT_TRUE(store->Set("LastPassword", "pw-secret"));
    EXPECT_EQ(store->Get("LastPassword"), "pw-secret");
    EXPECT_TRUE(std::filesystem::exists(folder / "credentials.json"));
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find("pw-secret"), std::string::npos);
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace

/*
 * Takes one file-backed credential store through its life in a temporary directory: no file yet, a
 * write, loosened permissions, a removal and a clear. The steps share one path and one store
 * object, so each relies on the state the step before it left.
 */
#include "platform/credential_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

TEST(FileCredentialStore, KeepsSecretsInAFileOnlyItsOwnerCanReadAndRefusesAnOpenOne) {
    const fs::path dir = fs::temp_directory_path() / "shortstud-credentials-test";
    fs::remove_all(dir);
    const std::string path = (dir / "secrets" / "credentials.json").string();
    platform::FileCredentialStore store(path);
    EXPECT_FALSE(store.Get("LastPassword"));
    ASSERT_TRUE(store.Set("LastPassword", "p\"a's$word"));
    EXPECT_EQ(store.Get("LastPassword"), "p\"a's$word");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "secrets").c_str(), &st), 0);
    // Only the group and other bits are checked here; the owner's bits on the directory are left
    // open.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    ::chmod(path.c_str(), 0644);
    engine::LogCapture log;
    // A fresh store object meets the file at mode 0644, so nothing read earlier can answer for it.
    EXPECT_FALSE(platform::FileCredentialStore(path).Get("LastPassword"));
    EXPECT_TRUE(log.Contains("open to other users"));
    EXPECT_FALSE(log.Contains("p\"a's$word"));
    ::chmod(path.c_str(), 0600);
    store.Remove("LastPassword");
    EXPECT_FALSE(store.Get("LastPassword"));
    store.Set("a", "b");
    store.Clear();
    EXPECT_FALSE(fs::exists(path));
    fs::remove_all(dir);
}

}  // namespace

/*
 * Runs the preference store against real files: one that is closed and reopened, one filled with
 * junk, and one at a path that cannot exist. Each test gets its own folder from the fixture. The
 * last two also read the log, because the store reports such trouble there and through
 * Persistent() while it goes on taking values.
 */
#include "engine/prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct PrefsFile : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("shortstud-prefs-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name can repeat between runs, so whatever an interrupted run left behind is
        // cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PrefsFile, ValuesSurviveReopeningAndEachKeyHoldsOneKind) {
    const auto path = (dir / "prefs.db").string();
    {
        // The inner block destroys this store before the path is opened again, so the values below
        // must come from the file.
        SqlitePrefStore store(path);
        ASSERT_TRUE(store.Persistent());
        store.SetInt("Coins", 1500);
        store.SetString("UserName", "Zoë \"the shark\"'; DROP TABLE prefs; --");
        store.SetInt("Gone", 1);
        store.DeleteKey("Gone");
        store.SetString("Coins2", "x");
        store.SetInt("Coins2", 7);  // a key changes kind when written as another kind
    }
    SqlitePrefStore store(path);
    EXPECT_EQ(store.GetInt("Coins"), 1500);
    EXPECT_EQ(store.GetString("UserName"), "Zoë \"the shark\"'; DROP TABLE prefs; --");
    EXPECT_FALSE(store.HasKey("Gone"));
    EXPECT_EQ(store.GetInt("Gone", -1), -1);
    // Coins holds an int, so reading it as a string gives the fallback, just as a missing key
    // does.
    EXPECT_EQ(store.GetString("Coins", "none"), "none");
    EXPECT_EQ(store.GetInt("Coins2"), 7);
    store.DeleteAll();
    // The first store is still open here; its deletion must already show to a second one.
    SqlitePrefStore empty(path);
    EXPECT_FALSE(empty.HasKey("Coins"));
}

TEST_F(PrefsFile, ACorruptFileIsSetAsideWithALogLineAndTheStoreStartsAfresh) {
    const auto path = (dir / "prefs.db").string();
    {
        // The block closes the stream, so all the junk is on disk before the store opens it.
        std::ofstream junk(path, std::ios::binary);
        junk << "this is not a database, just some bytes that arrived from a bad disk"
             << std::string(5000, 'x');
    }
    LogCapture log;
    SqlitePrefStore store(path);
    EXPECT_TRUE(store.Persistent());
    EXPECT_TRUE(log.Contains("moved aside"));
    store.SetInt("Coins", 10);
    int asides = 0;
    for (const auto& e : fs::directory_iterator(dir))
        asides += e.path().filename().string().starts_with("prefs.db.corrupt-");
    EXPECT_EQ(asides, 1);
    SqlitePrefStore again(path);
    EXPECT_EQ(again.GetInt("Coins"), 10);
}

TEST_F(PrefsFile, AnUnusableLocationKeepsPreferencesInMemoryAndNeverThrows) {
    // A plain file cannot have children, so no folder can be made beneath it, whatever rights the
    // test runs with.
    const fs::path blocker = dir / "file";
    std::ofstream(blocker) << "a file where a folder should be";
    LogCapture log;
    SqlitePrefStore store((blocker / "sub" / "prefs.db").string());
    EXPECT_FALSE(store.Persistent());
    EXPECT_TRUE(log.Contains("kept in memory"));
    store.SetInt("Coins", 3);
    EXPECT_EQ(store.GetInt("Coins"), 3);
}

}  // namespace

/*
 * Checks the account layer's static calls (coins, avatars, stake levels, title data, preferences)
 * against Worlds built inside the tests. The calls take no World argument: they work on the one
 * whose Scope is open, so a test opens a Scope first, then adds the components it needs, then
 * calls. The fixture adds only the ResourceManager; tests that need stored title data add the
 * backend themselves, some way in, which lets them compare the answers before and after. The last
 * two tests cover the authoring components, whose results are read from the log and from the
 * preferences.
 */
#include <gtest/gtest.h>

#include <set>

#include "account/data_provider.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/credential_store.h"

using namespace ZidoDizi;
using engine::World;

namespace {

// The order of the members matters: scope refers to world, so world has to be built first and
// destroyed last.
struct Resources : ::testing::Test {
    World world;
    World::Scope scope{world};
    void SetUp() override {
        world.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
    }
    // Kept out of SetUp because some tests first check what is returned while no backend exists.
    void Backend() { world.CreateObject("Backend")->AddComponent<PokerBackendManager>(); }
};

// The first answers are compared with five further reads, so a default drawn anew on a call would
// show up here.
TEST_F(Resources, FreshInstallDefaultsAreChosenOnceAndKept) {
    EXPECT_EQ(ResourceManager::Coins(), 10000);
    const auto urls = ResourceManager::AvatarUrls();
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_GE(urls.size(), 8u);
    EXPECT_EQ(urls.front(), "local/0");
    const std::string avatar = ResourceManager::AvatarUrl();
    EXPECT_NE(std::find(urls.begin(), urls.end(), avatar), urls.end());
    const int selected = ResourceManager::SelectedAvatar();
    EXPECT_GE(selected, 0);
    EXPECT_LT(selected, static_cast<int>(urls.size()));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ResourceManager::AvatarUrl(), avatar);
        EXPECT_EQ(ResourceManager::SelectedAvatar(), selected);
    }
}

// Installs whose Worlds draw the same random numbers (bots, tests, two games started in the same
// second) still give their players different faces: the default follows the id.
TEST(DefaultAvatars, ArePickedFromTheIdSoPlayersDoNotAllLookAlike) {
    std::set<std::string> faces;
    std::string first;
    for (int i = 0; i < 20; ++i) {
        // Every pass gives its World the same 7 and changes only the device id, so different faces
        // can come only from the id.
        World world(7);
        World::Scope scope(world);
        world.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
        // The id is set after the component was added, so the default has to be worked out no
        // earlier than the first read. Picked on creation, it could not follow the id.
        world.App().SetDeviceUniqueIdentifier("device-" + std::to_string(i));
        faces.insert(ResourceManager::AvatarUrl());
        EXPECT_EQ(ResourceManager::AvatarUrl(),
                  ResourceManager::AvatarUrls()[ResourceManager::SelectedAvatar()]);
        if (i == 0) first = ResourceManager::AvatarUrl();
    }
    EXPECT_GE(faces.size(), 6u);  // of the built-in faces, by twenty ids
    // The same id, another World drawing other random numbers: the same face.
    World world(99);
    // The loop's Worlds and Scopes ended with their passes, so this is the only Scope open from
    // here on.
    World::Scope scope(world);
    world.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
    world.App().SetDeviceUniqueIdentifier("device-0");
    EXPECT_EQ(ResourceManager::AvatarUrl(), first);
    // One the player chose stays.
    ResourceManager::SetAvatarUrl("local/3");
    EXPECT_EQ(ResourceManager::AvatarUrl(), "local/3");

    // Another player's tile (friends, leaders, invitations): the face that player's own game
    // shows when none was chosen, and a chosen one as it is.
    std::set<std::string> others;
    for (int i = 0; i < 20; ++i) {
        const std::string id = "player-" + std::to_string(i);
        const std::string url = ResourceManager::AvatarUrlOf(id, "");
        EXPECT_EQ(url, ResourceManager::AvatarUrls()[ResourceManager::DefaultAvatarFor(
                           id, static_cast<int>(ResourceManager::AvatarUrls().size()))]);
        others.insert(url);
    }
    // Two ids may share a face, so the bound asks for six different ones from twenty ids, not for
    // twenty.
    EXPECT_GE(others.size(), 6u);
    EXPECT_EQ(ResourceManager::AvatarUrlOf("player-1", "https://pictures.example/p.png"),
              "https://pictures.example/p.png");
}

TEST_F(Resources, BalanceNeverGoesBelowZeroAndEventsCarryWhatWasAsked) {
    // Declared before the connections whose handlers hold references to them, so they are
    // destroyed after those.
    std::vector<int> changed, earned;
    auto c1 = ResourceManager::CoinsChanged().Connect([&](int v) { changed.push_back(v); });
    auto c2 = ResourceManager::EarnedCoins().Connect([&](int v) { earned.push_back(v); });
    // Has to exist before the first balance change, since the log lines checked at the end are
    // written by the calls in between.
    engine::LogCapture log;
    ResourceManager::SetCoins(-5);
    EXPECT_EQ(ResourceManager::Coins(), 0);
    ResourceManager::SetCoins(300);
    ResourceManager::EarnCoins(-500);
    EXPECT_EQ(ResourceManager::Coins(), 0);
    ResourceManager::SetCoins(2147483000);
    ResourceManager::EarnCoins(1000);  // saturates instead of wrapping round to a debt
    // 2147483000 + 1000 is 2147484000, which is 353 past the largest int, so the balance stops at
    // 2147483647.
    EXPECT_EQ(ResourceManager::Coins(), 2147483647);
    // One entry for each of the five calls, holding the balance after limiting: -5 is reported as
    // 0, and 300 - 500 as 0 too.
    EXPECT_EQ(changed, (std::vector<int>{0, 300, 0, 2147483000, 2147483647}));
    // The earned event carries the amount passed in, even where less reached the balance: of the
    // 1000 only 647 fitted. SetCoins does not raise it.
    EXPECT_EQ(earned, (std::vector<int>{-500, 1000}));
    EXPECT_TRUE(log.Contains("CURRENT coins300"));
    EXPECT_TRUE(log.Contains("Earned Coins:-500"));
}

TEST_F(Resources, AvatarAddressesAndCardPictures) {
    struct Case {
        const char* url;
        bool found;
    };
    // Local numbers run from 0 to 7, and the whole text after the slash has to be a number in that
    // range: 8, -1, x, 3.5 and nothing at all find no picture. A web address can find one as well.
    const Case cases[] = {{"local/0", true},
                          {"local/7", true},
                          {"local/8", false},
                          {"local/-1", false},
                          {"local/x", false},
                          {"local/", false},
                          {"https://example.org/avatars/3", true},
                          {"local/3.5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ResourceManager::GetAvatarByUrl(c.url) != nullptr, c.found) << c.url;
    EXPECT_TRUE(ResourceManager::IsLocalUrl("local/2"));
    EXPECT_FALSE(ResourceManager::IsLocalUrl(""));
    // The word "local" inside a web address does not make it a local one.
    EXPECT_FALSE(ResourceManager::IsLocalUrl("https://example.org/local"));

    // Holds addresses, so two cards sharing one sprite would count once. Four suits of seven
    // ranks, 8 to 14, must give 28.
    std::set<const engine::Sprite*> faces;
    for (int s = 0; s < 4; ++s)
        for (int r = 8; r <= 14; ++r) {
            auto sprite = ResourceManager::GetCardSprite(static_cast<Model::CardSuit>(s),
                                                         static_cast<Model::CardRank>(r));
            ASSERT_NE(sprite, nullptr);
            faces.insert(sprite.get());
        }
    EXPECT_EQ(faces.size(), 28u);
    EXPECT_NE(ResourceManager::CardDeckSprite(), nullptr);
}

TEST_F(Resources, StakeLevelsComeFromTheCacheWhenItParsesAndAreReadAnewEachTime) {
    const auto builtIn = RoomInfos::BuiltIn();
    ASSERT_GE(builtIn.size(), 3u);
    EXPECT_EQ(ResourceManager::RoomInfos(), builtIn);
    Backend();
    // A backend with nothing cached changes nothing: the built-in levels still apply.
    EXPECT_EQ(ResourceManager::RoomInfos(), builtIn);

    // Written straight into the preferences with no refresh call, so the next read sees it only if
    // the text is parsed again. The unknown member "extra" must not make the parse fail.
    PrefManager::SetString(
        "TitleData_RoomInfos",
        R"({"_roomInfos":[{"_id":"x","_name":"X","_chips":100,"_minBet":10,"extra":1}]})");
    ASSERT_EQ(ResourceManager::RoomInfos().size(), 1u);
    EXPECT_EQ(ResourceManager::GetRoomInfoById("x")->MinBet(), 10);
    // "X" is the level's name and differs from its id only in case; neither is enough for a match.
    EXPECT_FALSE(ResourceManager::GetRoomInfoById("X").has_value());

    // An empty list is a valid answer and is returned as it is. Only text that does not parse
    // brings the built-in levels back.
    PrefManager::SetString("TitleData_RoomInfos", R"({"_roomInfos":[]})");
    EXPECT_TRUE(ResourceManager::RoomInfos().empty());
    PrefManager::SetString("TitleData_RoomInfos", "{not json");
    EXPECT_EQ(ResourceManager::RoomInfos(), builtIn);
}

TEST_F(Resources, TitleDataModelsFallBackToTheBuiltInDefaults) {
    EXPECT_EQ(GameSettings::Default().PlayerTurnTime(), 20);
    Backend();
    auto* backend = PokerBackendManager::Instance();
    backend->StoreFetchedTitleData(
        {{"GameSettings", R"({"_playerTurnTime":12.5})"},
         {"Store", R"({"_chipProducts":[{"_productId":"p","_value":5}]})"},
         {"FakeUsers", R"({"users":[{"_id":"1","_name":"Ann","_avatarUrl":"local/1"}]})"}});
    // 12.5 has an exact binary form, so comparing floats for equality works here.
    EXPECT_EQ(GameSettings::Default().PlayerTurnTime(), 12.5f);
    EXPECT_EQ(GameSettings::Default().DailyBonus(), 0);
    ASSERT_EQ(Store::Default().size(), 1u);
    EXPECT_EQ(Store::Default()[0].Value(), 5);
    // Products were fixed when the manager started.
    EXPECT_EQ(ResourceManager::Products().size(), Store::ChipProducts().size());

    // Stores a second batch without "Store". The text of that key from the first batch has to
    // survive, as the DataProvider check below shows.
    backend->StoreFetchedTitleData(
        {{"FakeUsers", R"({"users":[{"_id":"1","_name":"Ann"}]})"}, {"GameSettings", "[1,2]"}});
    // One user from each batch: they are added without comparing ids, so "1" is in the list twice.
    EXPECT_EQ(backend->FakeUsers().size(), 2u);  // appended again
    EXPECT_EQ(DataProvider::GetValue("Store", "none"),
              R"({"_chipProducts":[{"_productId":"p","_value":5}]})");
    EXPECT_EQ(GameSettings::Default().PlayerTurnTime(), 20);  // cached text is not an object
    // Text that cannot be parsed adds nobody and leaves the two users already there.
    backend->StoreFetchedTitleData({{"FakeUsers", "garbage"}});
    EXPECT_EQ(backend->FakeUsers().size(), 2u);

    // Starts as true so that false at the end proves the callback ran, and did so before
    // BuyProduct returned.
    bool bought = true;
    ResourceManager::BuyProduct(Store::ChipProducts()[0].ProductId(),
                                [&](bool ok) { bought = ok; });
    EXPECT_FALSE(bought);
}

TEST_F(Resources, PreferenceEncodingsAndClearingForgetsTheRememberedPassword) {
    PrefManager::SetInt("n", 2);
    // The key exists, so the fallback true is not used, and a stored 2 does not count as true.
    EXPECT_FALSE(PrefManager::GetBool("n", true));
    EXPECT_FALSE(Settings::IncludeEight());
    EXPECT_TRUE(PrefManager::GetBool("FirstTime", true));
    Settings::SetIncludeEight(true);
    EXPECT_TRUE(Settings::IncludeEight());
    EXPECT_EQ(PrefManager::GetLong("absent", -42), -42);
    // Far beyond 32 bits, so a value cut down to an int on the way would not come back equal.
    PrefManager::SetLong("big", 638000000000000000LL);
    EXPECT_EQ(PrefManager::GetLong("big", 0), 638000000000000000LL);
    PrefManager::SetString("bad", "12abc");
    // The text starts with a number but has to be one as a whole, otherwise the fallback is
    // returned.
    EXPECT_EQ(PrefManager::GetLong("bad", 7), 7);
    const DateTimeTicks now = NowTicks();
    // The bound is about 2,025 years in seconds, so the ticks count from year 1 and not from 1970.
    EXPECT_GT(now, 63'900'000'000LL * TICKS_PER_SECOND);  // after 2025

    PrefManager::SetRememberedPassword("hunter2");
    EXPECT_FALSE(world.Prefs().HasKey("LastPassword"));
    EXPECT_EQ(PrefManager::GetRememberedPassword(), "hunter2");
    // The password is not under "LastPassword" in the World's preferences, yet clearing through
    // PrefManager has to forget it along with the ordinary keys.
    PrefManager::Clear();
    EXPECT_EQ(PrefManager::GetRememberedPassword(), "");
    EXPECT_FALSE(PrefManager::HasKey("IncludeEight"));
}

}  // namespace

#include "account/fake_users_generator.h"

namespace {

TEST(Authoring, FakeUsersGeneratorLogsTheTitleDataTextThatReadsBack) {
    World world;
    World::Scope scope(world);
    engine::LogCapture log;
    {
        // The users are set while this scope is open, and the log is read only after it has
        // closed.
        World::BuildScope build(world);
        auto* generator = world.CreateObject("Generator")->AddComponent<FakeUsersGenerator>();
        // The quotation marks in the name must be escaped in the logged text, or it would neither
        // parse nor give the same name back.
        generator->SetFakeUsers(
            FakeUsers{{User("f1", "Nora \"N\" Quinn", "local/2"), User("f2", "Ö", "")}});
    }
    // Exactly one line, and the whole of it is parsed as JSON, so the generator may not put a
    // prefix before the text.
    ASSERT_EQ(log.Lines().size(), 1u);
    auto json = engine::ParseJson(log.Lines()[0]);
    ASSERT_TRUE(json);
    auto back = FakeUsers::FromJson(*json);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->users.size(), 2u);
    EXPECT_EQ(back->users[0].Name(), "Nora \"N\" Quinn");
    EXPECT_EQ(back->users[0].AvatarUrl(), "local/2");
    EXPECT_EQ(back->users[1].Id(), "f2");
}

TEST(Authoring, DeletingAllPreferencesAlsoForgetsTheRememberedPassword) {
    World world;
    World::Scope scope(world);
    PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
    PrefManager::SetRememberedPassword("pw");
    world.CreateObject("Debug")->AddComponent<DebuggingOptions>()->DeleteAllPreferences();
    // The stored value was false and the fallback is true, so getting true shows that the key is
    // gone.
    EXPECT_TRUE(PrefManager::GetBool(PrefKeys::FIRST_TIME, true));
    EXPECT_EQ(PrefManager::GetRememberedPassword(), "");
}

}  // namespace

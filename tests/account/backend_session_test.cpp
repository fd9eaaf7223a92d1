/*
 * Runs the account manager's sign-in, balance, avatar, linking and list requests against a fake
 * backend that logs what it is sent. A test prepares the backend's account and the device's stored
 * preferences, starts an operation, lets the world run frames until the completion reports, and
 * then compares the request log, the account and the device. The device's preferences and the
 * manager live as long as the fixture, so tests that loop over cases reset what the previous round
 * left and log out before the next one.
 */
#include <gtest/gtest.h>

#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/credential_store.h"
#include "platform/room_service.h"
#include "recording_backend.h"

using namespace ZidoDizi;
using Method = PokerBackendManager::LoginMethod;

namespace {

// A world with fake services and the account managers in it. `backend` and `social` are borrowed
// pointers, since ownership passes to the services at installation. The connections are declared
// after the world, so they are destroyed before it.
struct Session : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};
    RecordingBackend* backend = nullptr;
    FakeSocialSdk* social = nullptr;
    PokerBackendManager* manager = nullptr;
    int loggedIn = 0;
    int loggedOut = 0;
    engine::ScopedConnection c1, c2;

    // The services go in before any manager component is added, so a manager that looks for one as
    // it wakes finds it. The raw pointers are read before the moves, which leave the unique
    // pointers empty.
    void SetUp() override {
        auto b = std::make_unique<RecordingBackend>(world);
        backend = b.get();
        platform::BackendService::Install(world, std::move(b));
        auto s = std::make_unique<FakeSocialSdk>(world);
        social = s.get();
        platform::SocialSdk::Install(world, std::move(s));
        world.App().SetDeviceUniqueIdentifier("device-1");
        engine::GameObject* managers = world.CreateObject("Managers");
        manager = managers->AddComponent<PokerBackendManager>();
        managers->AddComponent<FacebookManager>();
        managers->AddComponent<ResourceManager>();
        c1 = PokerBackendManager::LoggedIn().Connect([this] { ++loggedIn; });
        c2 = PokerBackendManager::LoggedOut().Connect([this] { ++loggedOut; });
    }

    // Runs until the completion has reported, at most a few seconds of game time.
    template <class Start>
    std::optional<BackendError> Run(Start start) {
        bool done = false;
        std::optional<BackendError> error;
        start([&](std::optional<BackendError> e) {
            done = true;
            error = e;
        });
        // A timeout returns an empty error as well, which a caller would read as success; this
        // expectation is what makes the test fail in that case.
        EXPECT_TRUE(world.RunUntil([&] { return done; }, 5)) << "the sign-in never reported";
        return error;
    }
    // A device holding `coins` of its own, which no account's balance has replaced yet.
    static void DeviceHolds(int coins) {
        // The flag says whose chips these are. A sign-in earlier in the same test may have put an
        // account's balance on the device, and chips marked that way are not offered to the next
        // account, so looping tests call this in each round.
        ResourceManager::SetCoins(coins);
        PrefManager::SetBool(PrefKeys::COINS_FROM_ACCOUNT, false);
    }
    std::optional<BackendError> Guest(const std::string& name = "Sam") {
        return Run([&](auto done) { manager->LogInAsGuest(name, done); });
    }
};

// --- the after-sign-in chain, failing at each of its steps ---------------------------------------

TEST_F(Session, TheChainStopsAtTheFirstFailingStepAndRecordsTheMethodOnlyAfterTheToken) {
    // Each row makes one operation fail and lists the requests expected up to and including it.
    // "titledata" comes last and its failure does not undo the sign-in; "none" names no operation,
    // so that row is the undisturbed chain.
    struct Case {
        const char* failing;
        bool signedIn;      // the attempt still ends signed in
        Method lastMethod;  // stored afterwards (Email was stored before)
        std::vector<std::string> ops;
    };
    const std::vector<std::string> full = {
        "login/device",       "realtime/token", "player/info", "player/deviceBalance",
        "player/displayname", "player/avatar",  "titledata"};
    // Email is stored before each attempt, which tells three outcomes apart: a refused login
    // resets the method to None, a failed token request leaves Email untouched, and from the
    // profile load onwards Guest has been written, even when the attempt then ends signed out.
    const Case cases[] = {
        {"login/device", false, Method::None, {"login/device"}},
        {"realtime/token", false, Method::Email, {"login/device", "realtime/token"}},
        {"player/info", false, Method::Guest, {"login/device", "realtime/token", "player/info"}},
        {"player/deviceBalance",
         false,
         Method::Guest,
         {"login/device", "realtime/token", "player/info", "player/deviceBalance"}},
        {"player/displayname",
         false,
         Method::Guest,
         {"login/device", "realtime/token", "player/info", "player/deviceBalance",
          "player/displayname"}},
        {"player/avatar",
         false,
         Method::Guest,
         {"login/device", "realtime/token", "player/info", "player/deviceBalance",
          "player/displayname", "player/avatar"}},
        {"titledata", true, Method::Guest, full},
        {"none", true, Method::Guest, full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // Account, log and handlers start afresh, so that a failure set up for the previous row
        // cannot stop this one earlier in the chain or add to its list of requests.
        backend->account = {};
        backend->sent.clear();
        backend->handlers.clear();
        backend->FailOperation(c.failing, std::string("failed at ") + c.failing);
        PokerBackendManager::SetLastLogInMethod(Method::Email);
        DeviceHolds(12500);
        const int before = loggedIn;

        auto error = Guest();
        EXPECT_EQ(backend->Operations(), c.ops);
        EXPECT_EQ(manager->IsLogIn(), c.signedIn);
        EXPECT_EQ(loggedIn - before, c.signedIn ? 1 : 0);
        EXPECT_EQ(PokerBackendManager::LastLogInMethod(), c.lastMethod);
        if (c.signedIn) {
            EXPECT_FALSE(error);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->ErrorMessage, std::string("failed at ") + c.failing);
        }
        // Needed after the rows that end signed in: LoggedIn is raised on the change from signed
        // out to signed in, so without this the row after "titledata" would count 0 instead of 1.
        manager->LogOut();
    }
}

// The account does not exist yet and has no balance, so the chain claims the device's 12500 chips
// for it with a single request, and the typed name and the default avatar fill the empty profile.
TEST_F(Session, ANewGuestAccountTakesTheDeviceBalanceTheTypedNameAndItsOwnDefaultAvatar) {
    ResourceManager::SetCoins(12500);
    // Never chosen on this device: the account's default, picked from its player id.
    const auto urls = ResourceManager::AvatarUrls();
    const std::string avatar =
        urls[ResourceManager::DefaultAvatarFor("P1", static_cast<int>(urls.size()))];
    EXPECT_FALSE(Guest("Sam"));
    EXPECT_EQ(backend->account.coins, 12500);
    EXPECT_EQ(backend->Count("player/deviceBalance"), 1);
    EXPECT_EQ(ResourceManager::Coins(), 12500);
    EXPECT_EQ(backend->account.displayName, "Sam");
    EXPECT_EQ(backend->account.avatarUrl, avatar);
    EXPECT_EQ(manager->PlayerName(), "Sam");
    EXPECT_EQ(manager->PlayerId(), "P1");
    EXPECT_EQ(manager->AvatarUrl(), avatar);
    EXPECT_EQ(backend->sent[0].body["deviceId"], "device-1");
    EXPECT_EQ(backend->sent[0].body["titleId"], BackendSettings::TITLE_ID);
    EXPECT_EQ(backend->sent[0].body["createAccount"], true);
    EXPECT_EQ(GameSettings::Default().PlayerTurnTime(), 9);  // title data cached
    // The room service gets the player id as its nickname, not the typed name: "P1" here, although
    // the profile says "Sam".
    EXPECT_EQ(platform::RoomService::Of(world).LocalPlayer().nickName, "P1");
}

// The same text is looked for at two levels: it has to be in the log at Debug and must not turn up
// at Info.
TEST_F(Session, TheProfileLoadTracesTheAvatarAddressForDevelopersOnly) {
    engine::LogCapture log;
    EXPECT_FALSE(Guest("Sam"));
    EXPECT_TRUE(log.Contains("Avatar Url:", engine::LogLevel::Debug));
    EXPECT_FALSE(log.Contains("Avatar Url:", engine::LogLevel::Info));
}

// A picture stored on the device takes the place of the default that would otherwise be derived
// from the player id, and it reaches the account during the sign-in itself.
TEST_F(Session, AnAvatarChosenBeforeTheFirstSignInGoesWithTheNewAccount) {
    ResourceManager::SetAvatarUrl("local/5");
    EXPECT_FALSE(Guest("Sam"));
    EXPECT_EQ(backend->account.avatarUrl, "local/5");
    EXPECT_EQ(ResourceManager::AvatarUrl(), "local/5");
}

// The backend decides the balance: a device's own chips become an account's once, and only
// while the account has none; after that the device shows the backend's balance.
TEST_F(Session, AnExistingGuestAccountKeepsItsNameAndTheBackendDecidesTheBalance) {
    struct Case {
        const char* what;
        std::optional<int> backendCoins;
        bool taken;  // the account took a device's balance before
        int deviceCoins;
        int after;
        int claims;
    };
    // A claim is sent when the account shows no chips and the device has some. In the third row it
    // is sent but moves nothing, because the backend knows the account took a device's balance
    // before: the 5000 on the device become 0. With 0 on the device there is nothing to offer, so
    // no request goes out. A missing statistic counts like a balance of 0.
    const Case cases[] = {
        {"the backend's chips stand", 800, false, 5000, 800, 0},
        {"an account at 0 takes the device's", 0, false, 5000, 5000, 1},
        {"an account at 0 that took a device's before", 0, true, 5000, 0, 1},
        {"nothing anywhere", 0, false, 0, 0, 0},
        {"an account without statistics", std::nullopt, false, 5000, 5000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend->account = {};
        backend->account.exists = true;
        backend->account.displayName = "Old Name";
        backend->account.avatarUrl = "local/2";
        backend->account.coins = c.backendCoins;
        backend->account.deviceBalanceTaken = c.taken;
        backend->sent.clear();
        DeviceHolds(c.deviceCoins);
        EXPECT_FALSE(Guest("Typed"));
        EXPECT_EQ(ResourceManager::Coins(), c.after);
        EXPECT_EQ(manager->GetPlayerStats().Coins, c.after);
        EXPECT_EQ(backend->Count("player/deviceBalance"), c.claims);
        // The client does not write the balance statistic itself; it can merely ask for the
        // device's chips to be taken over. The typed name is dropped as well, since the account
        // already has one.
        EXPECT_EQ(backend->Count("player/statistics"), 0);
        EXPECT_EQ(backend->account.displayName, "Old Name");
        EXPECT_EQ(ResourceManager::AvatarUrl(), "local/2");
        // Once: the next sign-in finds the backend's balance and offers nothing.
        manager->LogOut();
        EXPECT_FALSE(Guest("Typed"));
        EXPECT_EQ(ResourceManager::Coins(), c.after);
        // The log was not cleared between the two sign-ins, so an unchanged count means the second
        // one sent no claim. That holds for the third row too, where the account is still at 0:
        // the device then holds 0 as well.
        EXPECT_EQ(backend->Count("player/deviceBalance"), c.claims);
        manager->LogOut();
    }
}

// The device's chips after an account's balance replaced them are that account's: a later
// account signing in on the device gets its own balance, never a copy of them.
TEST_F(Session, ChipsAnAccountLeftOnTheDeviceAreOfferedToNoOtherAccount) {
    backend->account.exists = true;
    backend->account.displayName = "Rich";
    backend->account.avatarUrl = "local/1";
    backend->account.coins = 50000;
    DeviceHolds(5000);
    EXPECT_FALSE(Guest());
    EXPECT_EQ(ResourceManager::Coins(), 50000);
    manager->LogOut();
    EXPECT_EQ(ResourceManager::Coins(), 50000) << "offline, the device plays with them";
    // The device still holds 50000 at this point, and an account without chips would normally be
    // offered them. No claim in the log and a statistic that is still absent show that the client
    // held them back, rather than the backend refusing them.
    backend->account = {};  // a new account on this device
    backend->sent.clear();
    EXPECT_FALSE(Guest("New"));
    EXPECT_EQ(backend->Count("player/deviceBalance"), 0);
    EXPECT_EQ(ResourceManager::Coins(), 0);
    EXPECT_EQ(backend->account.coins, std::nullopt);
}

TEST_F(Session, AClaimRefusedForChipsThatArrivedMeanwhileReadsTheBalanceAgain) {
    backend->account.exists = true;
    backend->account.displayName = "Old";
    backend->account.avatarUrl = "local/1";
    backend->account.coins = 0;
    ResourceManager::SetCoins(5000);
    // A purchase on another install reached the account between its profile load and the claim.
    backend->handlers["player/deviceBalance"] = [this](const engine::Json&) {
        backend->account.coins = 1500;
        return RecordingBackend::Fail("has chips", "AccountHasChips", 409);
    };
    // The first profile load reads 0, so the device's 5000 are offered; the refusal leads to a
    // second load, which reads 1500. The refusal does not fail the sign-in, and the device ends
    // with the backend's figure instead of its own.
    EXPECT_FALSE(Guest());
    EXPECT_EQ(ResourceManager::Coins(), 1500);
    EXPECT_EQ(backend->Count("player/info"), 2);
}

TEST_F(Session, ABalanceChangeOnTheDeviceIsReportedOnceAndSendsNothing) {
    EXPECT_FALSE(Guest());
    std::vector<int> changed;
    auto c = ResourceManager::CoinsChanged().Connect([&](int v) { changed.push_back(v); });
    const int before = ResourceManager::Coins();
    // Cleared after the sign-in, so anything found in the log later was caused by the two balance
    // changes. The three frames below give a delayed request time to appear.
    backend->sent.clear();
    ResourceManager::EarnCoins(250);
    // The largest 32-bit signed value has to pass through storage and event unchanged, without
    // wrapping or being capped.
    ResourceManager::SetCoins(2147483647);
    world.RunFrames(3);
    EXPECT_TRUE(backend->sent.empty());
    EXPECT_EQ(changed, (std::vector<int>{before + 250, 2147483647}));
    EXPECT_EQ(backend->account.coins, before) << "the backend's balance did not move";
}

TEST_F(Session, TheBalanceIsReadBackFromTheBackendWhateverTheDeviceHolds) {
    EXPECT_FALSE(Guest());
    for (const std::optional<int> coins :
         {std::optional<int>(4200), std::optional<int>(0), std::optional<int>()}) {
        // The device is set to 9000 in each round, so the expected value can come from the backend
        // alone. An account without the statistic reads as 0, not as "keep what the device has".
        backend->account.coins = coins;
        ResourceManager::SetCoins(9000);
        EXPECT_FALSE(Run([&](auto done) { manager->RefreshBalance(done); }));
        EXPECT_EQ(ResourceManager::Coins(), coins.value_or(0));
    }
    // The last round left the device at 0, so finding 0 after the failed refresh means the value
    // was left alone.
    backend->FailOperation("player/info");
    EXPECT_TRUE(Run([&](auto done) { manager->RefreshBalance(done); }));
    EXPECT_EQ(ResourceManager::Coins(), 0) << "a failure changes nothing";
}

TEST_F(Session, MigrationOffersUserDataCoinsAsTheDevicesBalanceOnceAndNeverLoops) {
    struct Case {
        std::map<std::string, std::string> userData;
        int statistic;  // afterwards
    };
    // Coins kept in the account's user data come before the device's own 7000: the first row ends
    // at 4000. User data without a "Coins" entry, or with one that is not a number, offers
    // nothing, and the claim then carries the 7000.
    const Case cases[] = {
        {{{"Coins", "4000"}}, 4000},
        {{{"token", "push"}}, 7000},  // reads as 0: nothing to offer, the device's chips then
        {{{"Coins", "lots"}}, 7000},
    };
    for (const auto& c : cases) {
        backend->account = {};
        backend->account.exists = true;
        backend->account.displayName = "Old";
        backend->account.avatarUrl = "local/1";
        backend->account.userData = c.userData;
        backend->sent.clear();
        DeviceHolds(7000);
        EXPECT_FALSE(Guest());
        EXPECT_EQ(backend->account.coins, c.statistic);
        // One load before the claim and one after it. A third load or a second claim would mean
        // that the migration had started over.
        EXPECT_EQ(backend->Count("player/info"), 2);
        EXPECT_EQ(backend->Count("player/deviceBalance"), 1);
        EXPECT_TRUE(manager->IsLogIn());
        EXPECT_EQ(ResourceManager::Coins(), c.statistic);
        manager->LogOut();
    }
}

TEST_F(Session, EmailAndRegistrationFailuresLeaveTheRightLastMethod) {
    // Guest is stored first so that a change is visible. No account exists, so the e-mail login is
    // refused, and that resets the method to None. The address and password are remembered
    // although the attempt failed.
    PokerBackendManager::SetLastLogInMethod(Method::Guest);
    auto error = Run([&](auto done) { manager->LogInBackendUser("a@b.c", "pass123", done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorMessage, "Wrong e-mail or password");
    EXPECT_EQ(PokerBackendManager::LastLogInMethod(), Method::None);
    // Still remembered, the password only in the protected store.
    EXPECT_EQ(PrefManager::GetString(PrefKeys::LAST_EMAIL, ""), "a@b.c");
    EXPECT_EQ(PrefManager::GetRememberedPassword(), "pass123");
    EXPECT_FALSE(PrefManager::HasKey(PrefKeys::LAST_PASSWORD));

    // A failed registration differs from a failed login: the stored method stays Guest. The new
    // password is remembered all the same, replacing "pass123".
    PokerBackendManager::SetLastLogInMethod(Method::Guest);
    backend->FailOperation("register", "E-mail taken");
    error = Run([&](auto done) { manager->RegisterBackendUser("Ann", "x@y.z", "pass456", done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(PokerBackendManager::LastLogInMethod(), Method::Guest);
    EXPECT_EQ(PrefManager::GetRememberedPassword(), "pass456");
}

TEST_F(Session, RegistrationSignsInAtOnceAndEmailAccountsWithoutANameBecomeGuest) {
    EXPECT_FALSE(
        Run([&](auto done) { manager->RegisterBackendUser("Ann", "a@b.c", "pass123", done); }));
    EXPECT_EQ(backend->Count("login/email"), 0);
    EXPECT_EQ(manager->PlayerName(), "Ann");
    EXPECT_EQ(manager->MLoginMethod(), Method::Email);
    manager->LogOut();

    // Removes the name but keeps the account, so the e-mail login finds a profile without one and
    // the chain fills in "Guest".
    backend->account.displayName.reset();
    EXPECT_FALSE(Run([&](auto done) { manager->LogInBackendUser("a@b.c", "pass123", done); }));
    EXPECT_EQ(backend->account.displayName, "Guest");
}

TEST_F(Session, AutomaticSignInFollowsTheLastMethod) {
    struct Case {
        int stored;
        const char* firstOp;  // null: nothing is sent
        bool signedIn;
    };
    // The raw stored numbers: 1 signs in by device, 2 by the social network and 3 by e-mail. 0
    // means no method, and the values outside the range, 7 and -1, are treated the same way: the
    // attempt answers false without a request.
    const Case cases[] = {{0, nullptr, false},      {7, nullptr, false},
                          {-1, nullptr, false},     {1, "login/device", true},
                          {3, "login/email", true}, {2, "login/social", true}};
    backend->account.exists = true;
    backend->account.displayName = "Old";
    backend->account.avatarUrl = "local/1";
    PrefManager::SetString(PrefKeys::LAST_EMAIL, "a@b.c");
    PrefManager::SetRememberedPassword("pass123");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written in each round, because a successful sign-in stores its own method over the value
        // under test.
        PrefManager::SetInt(PrefKeys::LAST_LOG_IN_METHOD, c.stored);
        backend->sent.clear();
        std::optional<bool> result;
        manager->TryAutoLogIn([&](bool ok) { result = ok; });
        world.RunUntil([&] { return result.has_value(); }, 5);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.signedIn);
        if (c.firstOp) {
            ASSERT_FALSE(backend->sent.empty());
            EXPECT_EQ(backend->sent[0].op, c.firstOp);
        } else {
            EXPECT_TRUE(backend->sent.empty());
        }
        if (c.stored == 3) {
            EXPECT_EQ(backend->sent[0].body["password"], "pass123");
        }
        // Signed in: a second try reports false and sends nothing.
        if (c.signedIn) {
            backend->sent.clear();
            std::optional<bool> again;
            // No frame runs between this call and the check, so the refusal has to arrive during
            // the call itself.
            manager->TryAutoLogIn([&](bool ok) { again = ok; });
            EXPECT_EQ(again, false);
            EXPECT_TRUE(backend->sent.empty());
        }
        manager->LogOut();
    }
}

TEST_F(Session, LoggedInIsRaisedOncePerTransitionAndLogOutClearsOnlyTheLocalAvatar) {
    // The second sign-in happens while already signed in. It succeeds, but there is no change of
    // state, so the counter stays at 1; the second LogOut at the end leaves its counter alone for
    // the same reason.
    EXPECT_FALSE(Guest());
    EXPECT_FALSE(Guest());
    EXPECT_EQ(loggedIn, 1);
    const auto avatarWrites = backend->Count("player/avatar");
    manager->LogOut();
    EXPECT_EQ(loggedOut, 1);
    EXPECT_FALSE(manager->IsLogIn());
    EXPECT_EQ(manager->PlayerId(), "");
    EXPECT_EQ(manager->PlayerName(), "");
    // The fallback "none" tells a stored empty text from a missing key: logging out writes an
    // empty address and does not delete the entry.
    EXPECT_EQ(PrefManager::GetString(PrefKeys::AVATAR_URL, "none"), "");
    // Clearing the local avatar is a change like any other, so a request for it might follow in a
    // later frame; two frames pass before the count is compared with the one taken ahead of the
    // logout.
    world.RunFrames(2);
    EXPECT_EQ(backend->Count("player/avatar"), avatarWrites);  // the account keeps its picture
    EXPECT_TRUE(backend->account.avatarUrl.has_value());
    EXPECT_EQ(PokerBackendManager::LastLogInMethod(), Method::Guest);
    manager->LogOut();
    EXPECT_EQ(loggedOut, 1);
}

TEST_F(Session, AnAvatarChosenWhileSignedInIsSentTwiceAndThenRests) {
    EXPECT_FALSE(Guest());
    backend->sent.clear();
    ResourceManager::SetAvatarUrl("local/5");
    world.RunFrames(5);
    // Exactly two after five frames. If each answer set off another upload, the count would go on
    // growing with the frames.
    EXPECT_EQ(backend->Count("player/avatar"), 2);
    EXPECT_EQ(manager->AvatarUrl(), "local/5");
}

TEST_F(Session, ThePushTokenIsUploadedWithoutWaitingAndItsFailureIgnored) {
    PrefManager::SetString(PrefKeys::TOKEN, "push-1");
    backend->FailOperation("player/data");
    EXPECT_FALSE(Guest());
    // Without a push token the profile load is the third request; with one, the upload slips in
    // between the realtime token and the profile load. Its failure neither stops the chain nor
    // reaches the caller.
    EXPECT_EQ(backend->Operations()[2], "player/data");
    EXPECT_EQ(backend->Operations()[3], "player/info");
    EXPECT_TRUE(manager->IsLogIn());
}

TEST_F(Session, SocialSignInAsksTheNetworkOnceAndPassesTheNameAndPicture) {
    // Two layers: the outer optional says whether the callback has run, the inner one whether it
    // brought an error. So `got` set and `*got` empty means a reported success.
    std::optional<std::optional<std::runtime_error>> got;
    manager->LogInWithFacebook([&](std::optional<std::runtime_error> e) { got = e; });
    ASSERT_TRUE(world.RunUntil([&] { return got.has_value(); }, 5));
    EXPECT_FALSE(*got);
    EXPECT_EQ(social->signInScreens, 1);
    EXPECT_EQ(backend->account.displayName, "Ada Lovelace");
    EXPECT_EQ(backend->account.avatarUrl, "https://graph.test/123/picture?type=normal");
    EXPECT_EQ(manager->MLoginMethod(), Method::Facebook);
    auto* fb = FacebookManager::Instance();
    // Two picture sizes are in play: the account is given the "normal" address, while the
    // manager's own property returns the "large" one.
    EXPECT_EQ(fb->AvatarUrl(), "https://graph.test/123/picture?type=large");
    EXPECT_EQ(FacebookManager::BuildAvatarUrl("123"), "https://graph.test/123/picture?type=normal");
}

TEST_F(Session, ACancelledSocialSignInReportsTheFixedMessageAndLinkingSendsNothing) {
    social->cancel = true;
    std::optional<std::optional<std::runtime_error>> got;
    manager->LogInWithFacebook([&](std::optional<std::runtime_error> e) { got = e; });
    ASSERT_TRUE(world.RunUntil([&] { return got.has_value(); }, 5));
    ASSERT_TRUE(*got);
    EXPECT_STREQ((*got)->what(), PokerBackendManager::SOMETHING_WENT_WRONG);
    // The cancellation comes before anything is asked of the backend, so neither the sign-in nor
    // the linking below leaves a request in the log.
    EXPECT_TRUE(backend->sent.empty());

    std::optional<bool> linked;
    manager->ConnectToFacebook([&](bool ok) { linked = ok; });
    ASSERT_TRUE(world.RunUntil([&] { return linked.has_value(); }, 5));
    EXPECT_FALSE(*linked);
    EXPECT_TRUE(backend->sent.empty());
}

TEST_F(Session, LinkingReSignsInWithTheNetworkWithoutASecondLoggedIn) {
    EXPECT_FALSE(Guest());
    std::optional<bool> linked;
    // Linking ends in a sign-in with the network, which replaces the guest's name and the stored
    // method. The player was not signed out in between, so LoggedIn stays at 1.
    manager->ConnectToFacebook([&](bool ok) { linked = ok; });
    ASSERT_TRUE(world.RunUntil([&] { return linked.has_value(); }, 5));
    EXPECT_TRUE(*linked);
    EXPECT_EQ(backend->account.displayName, "Ada Lovelace");
    EXPECT_EQ(manager->MLoginMethod(), Method::Facebook);
    EXPECT_EQ(PokerBackendManager::LastLogInMethod(), Method::Facebook);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(backend->Count("link/social"), 1);
}

TEST_F(Session, AStoredSocialTokenSignsInWithoutAScreenOrANameRequest) {
    // A token the SDK already holds makes both its sign-in screen and the name request
    // unnecessary. No full name is known then, so the account's "Kept" must not be overwritten.
    social->current = platform::SocialAccessToken{"stored", "77"};
    backend->account.exists = true;
    backend->account.displayName = "Kept";
    backend->account.avatarUrl = "local/1";
    std::optional<std::optional<std::runtime_error>> got;
    manager->LogInWithFacebook([&](std::optional<std::runtime_error> e) { got = e; });
    ASSERT_TRUE(world.RunUntil([&] { return got.has_value(); }, 5));
    EXPECT_FALSE(*got);
    EXPECT_EQ(social->signInScreens, 0);
    EXPECT_EQ(social->nameRequests, 0);
    EXPECT_FALSE(FacebookManager::Instance()->FullName());
    EXPECT_EQ(backend->account.displayName, "Kept");
}

TEST_F(Session, LeaderboardKeepsOnlyTheCurrentVersionAndFriendsMayBeNone) {
    backend->handlers["leaderboard"] = [](const engine::Json& body) {
        EXPECT_EQ(body["statistic"], "Coins");
        EXPECT_EQ(body["max"], 100);
        // The board is at version 3. Ann's entry carries version 3 and counts as 900; Bo's carries
        // version 2, so he stays in the list but with 0 coins. His null avatar has to come out as
        // an empty text.
        return platform::BackendResult{std::nullopt, engine::Json::parse(R"({"version":3,"entries":[
                {"position":0,"playerId":"A","displayName":"Ann","avatarUrl":"local/1",
                 "statistics":[{"name":"Coins","value":900,"version":3}]},
                {"position":1,"playerId":"B","displayName":"Bo","avatarUrl":null,
                 "statistics":[{"name":"Coins","value":800,"version":2}]}]})")};
    };
    backend->handlers["friends"] = [](const engine::Json&) {
        return platform::BackendResult{std::nullopt,
                                       engine::Json{{"friends", engine::Json::array()}}};
    };
    std::vector<User> board;
    bool boardDone = false;
    manager->GetLeadersBoard("Coins", [&](std::vector<User> u, auto e) {
        EXPECT_FALSE(e);
        board = std::move(u);
        boardDone = true;
    });
    // Optional, so that an empty friends list can be told from an answer that has not come; the
    // board uses a separate flag for this.
    std::optional<std::vector<User>> friends;
    manager->GetFriends([&](std::vector<User> u, auto e) {
        EXPECT_FALSE(e);
        friends = std::move(u);
    });
    world.RunFrames(2);
    ASSERT_TRUE(boardDone);
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].Name(), "Ann");
    EXPECT_EQ(board[0].Stats()->Coins, 900);
    EXPECT_EQ(board[1].Id(), "B");
    EXPECT_EQ(board[1].AvatarUrl(), "");
    EXPECT_EQ(board[1].Stats()->Coins, 0);
    ASSERT_TRUE(friends);
    EXPECT_TRUE(friends->empty());

    backend->FailOperation("friends", "down");
    std::optional<BackendError> failure;
    manager->GetFriends([&](std::vector<User> u, auto e) {
        EXPECT_TRUE(u.empty());
        failure = e;
    });
    world.RunFrames(2);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ErrorMessage, "down");
}

TEST(PlayerStatsModel, ReadsOnlyWholeNumbers) {
    struct Case {
        std::map<std::string, std::string> dict;
        int coins;
    };
    // Text that is not entirely a whole number gives 0 rather than its leading part: "4.5" reads
    // as 0, not 4. "99999999999" does not fit an int and also gives 0 instead of a clipped value,
    // while a negative number is kept.
    const Case cases[] = {{{}, 0},
                          {{{"Coins", "4000"}}, 4000},
                          {{{"Coins", "-5"}}, -5},
                          {{{"Coins", "4.5"}}, 0},
                          {{{"Coins", ""}}, 0},
                          {{{"Coins", "99999999999"}}, 0},
                          {{{"token", "7"}}, 0}};
    for (const auto& c : cases) EXPECT_EQ(PlayerStats::FromDict(c.dict).Coins, c.coins);
    EXPECT_EQ(PlayerStats{3}, PlayerStats{3});
    EXPECT_EQ(PlayerStats{3}.Hash(), 3u);
}

}  // namespace

#include "account/avatar_selection_panel.h"

namespace {

TEST_F(Session, TheAvatarChoiceOffersTheNetworksPictureFirstWhileASessionExists) {
    auto* panelObject = world.CreateObject("Avatars");
    auto* content = world.CreateObject("Content", panelObject);
    world.RegisterTemplate("Tile", [](engine::World& w, engine::GameObject* parent) {
        auto* o = w.CreateObject("Tile", parent);
        o->AddComponent<AvatarTileUI>();
        return o;
    });
    auto* panel = panelObject->AddComponent<AvatarSelectionPanel>();
    panel->Wire("Tile", content);
    // Switching the panel off and on makes it build its tiles again. The first pass counts them
    // without a social session, the second with one, so the difference is the network's picture,
    // expected in front and in the large size.
    panelObject->SetActive(false);
    panelObject->SetActive(true);
    const auto plain = panel->Tiles().size();
    social->current = platform::SocialAccessToken{"t", "123"};
    panelObject->SetActive(false);
    panelObject->SetActive(true);
    ASSERT_EQ(panel->Tiles().size(), plain + 1);
    EXPECT_EQ(panel->Tiles()[0]->Url(), "https://graph.test/123/picture?type=large");
}

// The server says which online tables it runs; a server that says nothing deals them.
TEST_F(Session, TheServersTitleDataSaysWhetherItDealsItsTables) {
    const struct {
        const char* text;
        bool deals;
    } cases[] = {
        {nullptr, true},
        {R"({"tables":"dealt"})", true},
        {R"({"tables":"relayed"})", false},
        {"not json", true},
    };
    // The row order matters, because stored title data carries over from row to row: the row
    // without text must run before anything is stored. The unreadable text follows "relayed", so
    // its true shows a return to the default and not the previous answer kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "nothing");
        if (c.text) manager->StoreFetchedTitleData({{"ServerTables", c.text}});
        EXPECT_EQ(PokerBackendManager::ServerDealsTables(), c.deals);
    }
}

}  // namespace

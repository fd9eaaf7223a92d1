// The messenger against the in-process chat service: one World signs in as "ann"; her friend
// "bob" is a bare chat client the test services by hand. Fixed-step frames, no sleeps.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "account/poker_backend_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/local/local_chat.h"
#include "social/invitation_manager.h"
#include "social/messenger_manager.h"

using namespace ZidoDizi;
using engine::World;

namespace {

// Takes ann's messenger through sign-in, presence, messages, reconnects and sign-out, checking
// what her side lists and what bob's client is told. Raising LoggedIn starts it: the messenger
// asks FakeBackend for friends, then for a token, which the hub checks against the secret shared
// here. Stepping the World serves ann's side, while the bare clients move only when a test calls
// Service(). Tests steer by changing the fakes' flags and the service clock before the signal or
// frame that reads them.
constexpr const char* SECRET = "a test secret that is long enough to sign with";

// The chat service's own view of who is friends, separate from the list FakeBackend hands to the
// messenger. A test that adds dan has to change both: annAndDan here and withDan there.
class Friends final : public services::chat::FriendsSource {
  public:
    std::vector<std::string> FriendsOf(const std::string& id) override {
        if (id == "ann")
            return annAndDan ? std::vector<std::string>{"bob", "cat", "dan"}
                             : std::vector<std::string>{"bob", "cat"};
        // The same flag opens the friendship from both sides; without it dan falls through to an
        // empty list.
        if (id == "bob" || id == "cat" || (id == "dan" && annAndDan)) return {"ann"};
        return {};
    }
    bool annAndDan = false;  // a friendship made after ann signed in
};

// Stands in for the account backend. Both requests call `done` before they return, so a test can
// check their effect right after the call that caused them, without a frame in between.
struct FakeBackend final : MessengerBackend {
    void GetFriends(std::function<void(std::optional<std::vector<ZidoDizi::User>>)> done) override {
        ++friendRequests;
        // Nothing stands for a failed request, which is different from an empty list of friends.
        if (failFriends) return done(std::nullopt);
        ZidoDizi::User bob("bob", "Bob", ""), cat("cat", "Cat", "");
        cat.SetStatus(UserStatus::Available);  // the backend's word does not count
        std::vector<ZidoDizi::User> list{bob, cat};
        if (listsOwnAccount) list.push_back(own);
        if (withDan) list.emplace_back("dan", "Dan", "");
        done(list);
    }
    void GetChatToken(std::function<void(std::optional<std::string>)> done) override {
        // Counted whether or not the token will be refused, so the tests can tell an attempt to
        // connect from a messenger that stays idle.
        ++tokenRequests;
        // A refused token: signed for somebody else.
        done(issuer.Issue(refusedTokens ? "nobody" : own.Id(), 4'000'000'000, session));
    }
    ZidoDizi::User OwnUser() override { return own; }

    services::rooms::TokenVerifier issuer{SECRET};
    ZidoDizi::User own{"ann", "Ann", "http://pic/ann"};
    bool failFriends = false;
    bool listsOwnAccount = false;
    bool withDan = false;
    bool refusedTokens = false;
    std::string session;  // the sign-in session the tokens name
    int friendRequests = 0, tokenRequests = 0;
};

// Records what the service tells a bare client; dan uses it too. `seen` keeps only the latest
// status of a user, and reading it for a user never reported gives 0, so tests that expect 0 first
// check for a nonzero status.
struct Bob final : ChatClientListener {
    void OnStatusUpdate(const std::string& user, int status, bool, const std::string&) override {
        seen[user] = status;
    }
    void OnPrivateMessage(const std::string& sender, const std::string& m,
                          const std::string&) override {
        got.push_back(sender + "|" + m);
    }
    std::map<std::string, int> seen;
    std::vector<std::string> got;
};

// The chat service's own clock, moved by the tests.
std::int64_t serviceMillis = 0;

// The service reads its time from serviceMillis, which stands still until a test moves it; World
// steps do not advance it. Nothing resets it between tests, so only differences count.
services::chat::ChatConfig Config() {
    services::chat::ChatConfig c;
    c.tokenSecret = SECRET;
    c.monotonicMillis = [] { return serviceMillis; };
    c.log = [](std::string_view) {};
    return c;
}

// The member order matters: the hub is built on `friends` and so comes after it, and bobClient is
// declared last of the clients' parts so that it goes before the World that owns its listener and
// before the hub.
struct Messenger : ::testing::Test {
    Friends friends;
    platform::local::LocalChat hub{Config(), friends};
    World world;
    World::Scope scope{world};
    // Shared with the messenger, so a test can still change its flags after Configure has taken
    // it.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    engine::GameObject* bobObject = nullptr;
    Bob* bob = nullptr;
    std::unique_ptr<platform::ChatClient> bobClient;
    MessengerManager* messenger = nullptr;

    void SetUp() override {
        MessengerManager::Configure(hub.Factory(), backend);
        messenger = world.CreateObject("messenger")->AddComponent<MessengerManager>();
        bobObject = world.CreateObject("bob");
        bob = bobObject->AddComponent<Bob>();
        bobClient = hub.MakeClient(*bob);
        // Bob is online before ann signs in, so her first frames already have a status of his to
        // find.
        ComeOnlineAsAnnsFriend(*bobClient, "bob");
    }

    // A bare client signed in to the service as `user`, with a token the backend issued.
    void SignIn(platform::ChatClient& client, const std::string& user) {
        platform::ChatAuthValues auth;
        auth.UserId = user;
        auth.AddAuthParameter("token", backend->issuer.Issue(user, 4'000'000'000));
        client.Connect("chat", "2.0", auth);
        client.Service();
    }
    void ComeOnlineAsAnnsFriend(platform::ChatClient& client, const std::string& user) {
        SignIn(client, user);
        // Watching ann is what brings her status changes to this client's listener.
        client.AddFriends({"ann"});
        client.SetOnlineStatus(2);
    }

    // Steps ann's World first and bob second, so what she sends in a step reaches bob in the same
    // frame. One frame is a tenth of a second: Frames(12) passes 1.2 seconds of World time.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            world.Step(0.1);
            bobClient->Service();
        }
    }
    // Gives -1 for a user the messenger does not list, to keep that apart from 0, a listed user
    // who is offline.
    static int StatusOf(const std::string& id) {
        auto* u = MessengerManager::GetUserById(id);
        return u ? static_cast<int>(u->Status()) : -1;
    }
};

TEST_F(Messenger, SignInConnectsAndFriendsSeeEachOther) {
    PokerBackendManager::LoggedIn().Raise();
    // Holds before any frame has run, because the friends list is answered inside Raise().
    EXPECT_TRUE(messenger->Initialized());
    Frames(2);
    EXPECT_EQ(StatusOf("bob"), 2);
    // cat is not on chat: Offline, although the backend said Available.
    EXPECT_EQ(StatusOf("cat"), 0);
    EXPECT_EQ(StatusOf("ann"), 2);  // the own entry, as the service reported it back
    EXPECT_EQ(bob->seen["ann"], 2);

    std::vector<std::string> ids;
    for (const auto& f : MessengerManager::Friends()) ids.push_back(f.Id());
    EXPECT_EQ(ids, (std::vector<std::string>{"bob", "cat"}));
    // Users counts the own entry as well: bob, cat and ann, against the two in Friends.
    EXPECT_EQ(MessengerManager::Users().size(), 3u);
    EXPECT_EQ(MessengerManager::GetUserById("nobody"), nullptr);
}

TEST_F(Messenger, FriendsNeverHoldsTheOwnEntryEvenWhenTheBackendListsIt) {
    backend->listsOwnAccount = true;
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    std::vector<std::string> ids;
    for (const auto& f : MessengerManager::Friends()) ids.push_back(f.Id());
    EXPECT_EQ(ids, (std::vector<std::string>{"bob", "cat"}));
    // The first entry with the id is the own one, and it follows the service.
    EXPECT_EQ(MessengerManager::GetUserById("ann"), MessengerManager::User());
    EXPECT_EQ(StatusOf("ann"), 2);
}

TEST_F(Messenger, AFriendMadeAfterTheSignInIsListedAndWatchedOnceRefreshed) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    // ann and dan become friends (a request accepted); dan comes online.
    friends.annAndDan = true;
    backend->withDan = true;
    auto* dan = world.CreateObject("dan")->AddComponent<Bob>();
    auto danClient = hub.MakeClient(*dan);
    ComeOnlineAsAnnsFriend(*danClient, "dan");
    Frames(1);
    // The service already counts dan as a friend, but ann's list still dates from her sign-in.
    EXPECT_EQ(MessengerManager::GetUserById("dan"), nullptr);

    serviceMillis += 1000;  // past the service's pause between reads of a friends list
    bool changed = false;
    MessengerManager::RefreshFriends([&] { changed = true; });
    EXPECT_TRUE(changed);
    EXPECT_EQ(StatusOf("dan"), 0);  // listed, offline until the service tells
    Frames(2);
    EXPECT_EQ(StatusOf("dan"), 2);
    MessengerManager::UpdateMyStatus(UserStatus::Playing);
    Frames(1);
    // Frames services only bob's client, so dan's has to be serviced by hand.
    danClient->Service();
    EXPECT_EQ(dan->seen["ann"], 3);
    MessengerManager::SendMessage("dan", "join me");
    Frames(1);
    danClient->Service();
    EXPECT_EQ(dan->got, (std::vector<std::string>{"ann|join me"}));

    // Nothing new the second time; the list holds dan once.
    changed = false;
    MessengerManager::RefreshFriends([&] { changed = true; });
    // The callback runs only when the refresh changed the list, not each time one finishes.
    EXPECT_FALSE(changed);
    EXPECT_EQ(MessengerManager::Friends().size(), 3u);
}

TEST_F(Messenger, ASecondSignInKeepsTheFirstConnectionAndUserList) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    auto* client = messenger->ChatClient();
    // A different account signs in with no sign-out before it; the client, its user id and the
    // user list must all stay ann's.
    backend->own = ZidoDizi::User("dan", "Dan", "");
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    EXPECT_EQ(messenger->ChatClient(), client);
    EXPECT_EQ(client->UserId(), "ann");
    EXPECT_EQ(MessengerManager::User()->Id(), "ann");
    EXPECT_EQ(MessengerManager::Users().size(), 3u);
}

TEST_F(Messenger, AFailedFriendsRequestLeavesItIdle) {
    backend->failFriends = true;
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    EXPECT_FALSE(messenger->Initialized());
    EXPECT_EQ(messenger->ChatClient(), nullptr);
    // The token is requested only once the friends have arrived, so a failure there stops the
    // sign-in before a client exists.
    EXPECT_EQ(backend->tokenRequests, 0);
}

TEST_F(Messenger, TheDebugKeyCyclesThePublishedStatusAndTheOwnEntryFollowsTheService) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    // Without --developer the key does nothing.
    world.GetInput().QueueKeyDown(engine::Key::U);
    // Stepped by hand rather than with Frames so that the key's release can be queued between the
    // World's step and bob's service.
    world.Step(0.1);
    world.GetInput().QueueKeyUp(engine::Key::U);
    bobClient->Service();
    Frames(1);
    EXPECT_EQ(bob->seen["ann"], 2);
    EXPECT_EQ(StatusOf("ann"), 2);

    world.App().SetDeveloperMode(true);
    // The sign-in leaves the status at 2, so the first press wraps to 0 and the fourth does so
    // again. The cycle never reaches 3, the value Playing is seen as.
    const int expected[] = {0, 1, 2, 0};
    int previous = 2;
    for (int status : expected) {
        world.GetInput().QueueKeyDown(engine::Key::U);
        world.Step(0.1);  // the key publishes; the report comes back at the next service
        world.GetInput().QueueKeyUp(engine::Key::U);
        bobClient->Service();
        EXPECT_EQ(bob->seen["ann"], status);
        EXPECT_EQ(StatusOf("ann"), previous);  // not until the service reports it back
        Frames(1);
        EXPECT_EQ(StatusOf("ann"), status);
        previous = status;
    }
}

TEST_F(Messenger, PrivateMessagesRaiseGotMessageWithTheSender) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    std::vector<std::string> got;
    auto c = MessengerManager::GotMessage().Connect(
        [&](std::string sender, std::string text) { got.push_back(sender + "|" + text); });
    bobClient->SendPrivateMessage("ann", "hello");
    MessengerManager::SendMessage("bob", "hi bob");
    Frames(1);
    // Only the received message is raised; ann's own message to bob does not come back through
    // GotMessage.
    EXPECT_EQ(got, (std::vector<std::string>{"bob|hello"}));
    EXPECT_EQ(bob->got, (std::vector<std::string>{"ann|hi bob"}));
}

// The trace of presence and messages is a developer's: on stderr only with --verbose.
TEST_F(Messenger, ItsTraceOfPresenceAndMessagesIsForDevelopersOnly) {
    world.CreateObject("invitations")->AddComponent<InvitationManager>();
    // Capturing starts before the sign-in so that the lines logged during it are caught too.
    engine::LogCapture log;
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    MessengerManager::UpdateMyStatus(UserStatus::Playing);
    bobClient->SendPrivateMessage("ann", "hello");
    Frames(1);
    for (const char* line : {"OnStatusUpdate bob 2", "Update Status:true",
                             "Sender-bob Message-hello", "Get Invitation $hello"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(log.Contains(line, engine::LogLevel::Debug));
        EXPECT_FALSE(log.Contains(line, engine::LogLevel::Info));
    }
}

TEST_F(Messenger, ADroppedConnectionComesBackWithPresenceRestored) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    MessengerManager::UpdateMyStatus(UserStatus::Playing);
    Frames(1);
    ASSERT_EQ(bob->seen["ann"], 3);

    ASSERT_TRUE(hub.Drop("ann"));
    Frames(1);
    EXPECT_EQ(StatusOf("bob"), 0);  // unknown while away
    EXPECT_EQ(bob->seen["ann"], 0);
    ASSERT_TRUE(messenger->RetryIn().has_value());
    int tokensBefore = backend->tokenRequests;

    Frames(12);  // past the first backoff of one second
    // Exactly one attempt, and it asked for a new token instead of reusing the one from the
    // sign-in.
    EXPECT_EQ(backend->tokenRequests, tokensBefore + 1);
    EXPECT_EQ(messenger->ChatClient()->State(), platform::ChatState::Connected);
    EXPECT_EQ(StatusOf("bob"), 2);
    EXPECT_EQ(bob->seen["ann"], 3);  // the status asked for before the drop
    EXPECT_FALSE(messenger->RetryIn().has_value());
}

TEST_F(Messenger, RetriesBackOffWhileTheServiceRefuses) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    // The backend's tokens stop being good ones: every attempt is refused.
    backend->refusedTokens = true;
    ASSERT_TRUE(hub.Drop("ann"));
    Frames(1);
    // Each wait is read one frame after it was set.
    std::vector<double> waits;
    // The first wait, of one second, is already set by the frame above, so the loop records from
    // the second on. Reaching the wait of 16 takes about 1 + 2 + 4 + 8 = 15 seconds, well within
    // the 40 that 400 frames give.
    for (int i = 0; i < 400 && waits.size() < 4; ++i) {
        auto before = messenger->RetryIn();
        Frames(1);
        auto after = messenger->RetryIn();
        // A wait only counts down between frames, so a larger value, or one where there was none,
        // means that another attempt failed and a new wait was set.
        if (after && (!before || *after > *before)) waits.push_back(*after);
    }
    ASSERT_EQ(waits.size(), 4u);
    // The tolerance covers the frame of 0.1 seconds that may have run off the wait before it is
    // read.
    EXPECT_NEAR(waits[0], 2, 0.15);
    EXPECT_NEAR(waits[1], 4, 0.15);
    EXPECT_NEAR(waits[2], 8, 0.15);
    EXPECT_NEAR(waits[3], 16, 0.15);
}

// How the chat ended decides whether the messenger tries again and whether the player is told.
enum class End { OtherDevice, SignedOut, Dropped };

struct MessengerEnd : Messenger, ::testing::WithParamInterface<End> {};

TEST_P(MessengerEnd, AnotherDeviceOrASignOutEndsTheChatForGoodAndOnlyTheFormerIsTold) {
    // Ignores all it is told. It is declared before `other`, so it outlives the client that
    // reports to it.
    struct Quiet final : ChatClientListener {
    } quiet;
    struct Expected {
        platform::ChatDisconnectCause cause;
        bool retries;
        int told;
    };
    const std::map<End, Expected> expected = {
        {End::OtherDevice, {platform::ChatDisconnectCause::SignedInElsewhere, false, 1}},
        {End::SignedOut, {platform::ChatDisconnectCause::SignedOut, false, 0}},
        {End::Dropped, {platform::ChatDisconnectCause::ConnectionLost, true, 0}},
    };
    const Expected& e = expected.at(GetParam());
    // Set before the sign-in because the token names the session when it is issued; EndSession
    // below finds ann's connection by it.
    backend->session = std::string(64, 'e');
    int told = 0;
    auto counting = MessengerManager::SignedInElsewhere().Connect([&] { ++told; });
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    ASSERT_EQ(messenger->ChatClient()->State(), platform::ChatState::Connected);
    const int tokens = backend->tokenRequests;

    std::unique_ptr<platform::ChatClient> other;
    switch (GetParam()) {
        case End::OtherDevice:
            other = hub.MakeClient(quiet);
            // A second connection as the same user; the service keeps the newer one and ends the
            // messenger's.
            SignIn(*other, "ann");
            break;
        case End::SignedOut:
            hub.Service().EndSession(backend->session);
            break;
        case End::Dropped:
            ASSERT_TRUE(hub.Drop("ann"));
            break;
    }
    Frames(1);
    EXPECT_EQ(messenger->ChatClient()->State(), platform::ChatState::Disconnected);
    EXPECT_EQ(messenger->ChatClient()->DisconnectedCause(), e.cause);
    EXPECT_EQ(told, e.told);
    EXPECT_EQ(messenger->RetryIn().has_value(), e.retries);
    Frames(100);  // ten seconds: a retry would have come
    EXPECT_EQ(backend->tokenRequests > tokens, e.retries);
    // Checked again after the wait, so that a repeated notice would show.
    EXPECT_EQ(told, e.told);
    if (other) {
        EXPECT_EQ(other->State(), platform::ChatState::Connected);
        // The ended messenger must not reconnect, or it would in turn push out the other device.
        EXPECT_EQ(messenger->ChatClient()->State(), platform::ChatState::Disconnected);
    }
}

// Indexed by the enum's value, so the names must stay in the order of End.
std::string EndName(const ::testing::TestParamInfo<End>& info) {
    static const char* const NAMES[] = {"OtherDevice", "SignedOut", "Dropped"};
    return NAMES[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ends, MessengerEnd,
                         ::testing::Values(End::OtherDevice, End::SignedOut, End::Dropped),
                         EndName);

// Unlike a second sign-in alone, a sign-out in between drops the client, the users and any retry,
// so the next account gets its own.
TEST_F(Messenger, ASignOutForgetsTheChatAndTheNextSignInConnectsAfresh) {
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    ASSERT_EQ(bob->seen["ann"], 2);
    PokerBackendManager::LoggedOut().Raise();
    Frames(1);
    EXPECT_EQ(messenger->ChatClient(), nullptr);
    EXPECT_FALSE(messenger->Initialized());
    EXPECT_TRUE(MessengerManager::Users().empty());
    EXPECT_EQ(MessengerManager::User(), nullptr);
    EXPECT_EQ(bob->seen["ann"], 0);
    // Ten seconds of frames, long enough for a first retry to have been due had one been left
    // behind.
    Frames(100);
    EXPECT_FALSE(messenger->RetryIn().has_value());

    // Another account signs in on this device: its own connection, its own list.
    backend->own = ZidoDizi::User("dan", "Dan", "");
    PokerBackendManager::LoggedIn().Raise();
    Frames(2);
    ASSERT_NE(messenger->ChatClient(), nullptr);
    EXPECT_EQ(messenger->ChatClient()->UserId(), "dan");
    EXPECT_EQ(MessengerManager::User()->Id(), "dan");
}

}  // namespace

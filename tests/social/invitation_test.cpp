// The invitation manager's rules and the notice's queue, time-outs and answers, for players
// signed in on the backend handler and connected to one chat service.
#include "social_worlds.h"

namespace social_test {
namespace {

// Takes the notice's place as the receiver and keeps what gets past the manager's checks. Nothing
// is cleared here, so the sizes are running totals.
struct Recorder final : IInvitationReceiver {
    void OnReceiveInvitation(Invitation i) override { invitations.push_back(i); }
    void OnReceiveInvitationReply(Invitation i) override { replies.push_back(i); }
    std::vector<Invitation> invitations, replies;
};

class Invitations : public SocialWorlds {
  protected:
    // Set in SetUp once both players are signed in; the tests use them unchecked.
    Client* ann = nullptr;
    Client* bob = nullptr;
    // What reached each player's messenger, "sender|text".
    std::map<std::string, std::vector<std::string>> heard;
    // The handlers capture this fixture, so these connections have to be dropped before the
    // players' worlds go.
    std::vector<engine::ScopedConnection> ears;

    // Friendship comes before the sign-ins, and the wait at the end holds a test back until Ann
    // sees Bob online (status 2), so that an invitation sent at once finds him there.
    void SetUp() override {
        SocialWorlds::SetUp();
        MakeFriends("Ann", "Bob");
        ann = &SignIn("Ann");
        bob = &SignIn("Bob");
        for (Client* c : {ann, bob})
            c->In([&] {
                // Subscribed inside In, so that the static GotMessage() is looked up with this
                // client's world as the current one.
                ears.push_back(MessengerManager::GotMessage().Connect(
                    [this, c](std::string sender, std::string text) {
                        // Keyed by who hears the line, not by who sent it: Ann's invitation to Bob
                        // is under "Bob" and starts with Ann's id.
                        heard[c->name].push_back(sender + "|" + text);
                    }));
                return 0;
            });
        ASSERT_TRUE(Until([&] { return StatusOf(*ann, bob->id) == 2; }, 2));
    }
    void TearDown() override {
        // Cleared ahead of the base class, while the players that the handlers refer to still
        // exist.
        ears.clear();
        SocialWorlds::TearDown();
    }
    // An invitation of `inviter` to `invited` at seat 2 of the room "room-1".
    static Invitation To(const Client& inviter, const Client& invited,
                         InvitationState state = InvitationState::Waiting) {
        // The inviter's id goes in twice, as the invitation's own id and as inviterId.
        return Invitation{inviter.id, "room-1", STAKE, inviter.id, invited.id, 2, state};
    }
    static std::string Text(const Invitation& i) { return InvitationMessage(i).ToJsonText(); }
    static void Invite(Client& from, Invitation i) {
        from.In([&] { return (InvitationManager::InviteFriend(i), 0); });
    }
    // Picks the answers out of what the player heard: the text after the first '|' is parsed,
    // lines that are no invitation message are skipped, and a state other than Waiting counts as
    // an answer. It reads the raw messages, so it does not depend on the notice having shown them.
    std::vector<Invitation> Replies(Client& to) {
        std::vector<Invitation> out;
        for (const auto& line : heard[to.name]) {
            auto m = InvitationMessage::FromJsonText(line.substr(line.find('|') + 1));
            if (m && m->Invitation().state != InvitationState::Waiting)
                out.push_back(m->Invitation());
        }
        return out;
    }
};

TEST_F(Invitations, TheDeveloperKeySendsATestInvitationOnlyForADeveloper) {
    // The player without developer mode goes first, so the last round leaves Bob's one invitation
    // in `heard` for the checks after the loop.
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        heard["Bob"].clear();
        ann->In([&] {
            auto& world = engine::World::Current();
            world.App().SetDeveloperMode(developer);
            world.GetInput().QueueKeyDown(engine::Key::M);
            return 0;
        });
        // The press is handled in a frame of its own before the key goes up; the release lets the
        // second round's key down count as a new press.
        Frames(1);
        ann->In(
            [&] { return (engine::World::Current().GetInput().QueueKeyUp(engine::Key::M), 0); });
        Frames(3);
        EXPECT_EQ(heard["Bob"].size(), developer ? 1u : 0u);
    }
    const auto invitation =
        InvitationMessage::FromJsonText(heard["Bob"].at(0).substr(heard["Bob"][0].find('|') + 1));
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->Invitation().inviteIndex, 2);
    EXPECT_EQ(invitation->Invitation().friendId, bob->id);
}

TEST_F(Invitations, AnInvitationTravelsInTheWireFormatFromTheAuthenticatedInviter) {
    // The empty ids and the Rejected state are deliberate: the expected text has Ann's id in both
    // places and state 0, so InviteFriend must fill these in itself rather than pass on what the
    // caller wrote.
    Invite(*ann, {"", "room-1", STAKE, "", bob->id, 3, InvitationState::Rejected});
    ASSERT_TRUE(Until([&] { return !heard["Bob"].empty(); }, 1));
    const std::string a = ann->id, b = bob->id;
    // Compared as whole text, which also pins the order of the members and the state as a number.
    EXPECT_EQ(heard["Bob"].front(),
              a + "|" + R"({"type":"invitation","_invitation":{"id":")" + a +
                  R"(","roomId":"room-1","roomInfoId":"bronze","inviterId":")" + a +
                  R"(","friendId":")" + b + R"(","inviteIndex":3,"state":0}})");
    // Bob's notice shows it.
    ASSERT_TRUE(Until([&] { return !NoticeText(*bob).empty(); }, 1));
    EXPECT_EQ(NoticeText(*bob), "Ann is Invited to Bronze Table");
}

TEST_F(Invitations, OnlyInvitationsFromTheirInviterAndAnswersToOwnInvitationsReachTheReceiver) {
    Recorder recorder;
    ann->In([&] { return (InvitationManager::Instance()->SetInvitationReceiver(&recorder), 0); });
    Invite(*ann, To(*ann, *bob));  // the one invitation Ann has out
    Frames(2);
    const std::string a = ann->id, b = bob->id, stranger = "someone-else";
    // Bob still sends this one, but both id fields name the stranger, so sender and inviter
    // disagree.
    Invitation spoofed = To(*bob, *ann);
    spoofed.inviterId = spoofed.id = stranger;
    Invitation othersReply = To(*bob, *ann, InvitationState::Rejected);  // Bob's own invitation
    Invitation unknownReply = To(*ann, *bob, InvitationState::Rejected);
    unknownReply.inviteIndex = 4;  // Ann never offered seat 4
    Invitation toMyself = To(*ann, *bob);
    toMyself.friendId = a;
    struct Case {
        const char* what;
        std::string sender, text;
        // Running totals, so the order of the cases matters. The first case brings the invitations
        // to 1 and each rejected message leaves the totals alone; the genuine reply brings the
        // replies to 1, and its repeat must not make it 2, as one invitation takes one answer.
        int invitations, replies;  // what the receiver has afterwards
    };
    const Case cases[] = {
        {"an invitation from its inviter", b, Text(To(*bob, *ann)), 1, 0},
        {"an invitation whose sender is not its inviter", b, Text(spoofed), 1, 0},
        {"an invitation sent by a stranger in Bob's name", stranger, Text(To(*bob, *ann)), 1, 0},
        {"an invitation that names Ann as the inviter", b, Text(To(*ann, *bob)), 1, 0},
        {"Ann's invitation to herself", a, Text(toMyself), 1, 0},
        {"a reply about someone else's invitation", b, Text(othersReply), 1, 0},
        {"a reply from someone but the invited friend", stranger,
         Text(To(*ann, *bob, InvitationState::Rejected)), 1, 0},
        {"a reply to an invitation never sent", b, Text(unknownReply), 1, 0},
        {"the reply to Ann's invitation", b, Text(To(*ann, *bob, InvitationState::Rejected)), 1, 1},
        {"the same reply again", b, Text(To(*ann, *bob, InvitationState::Rejected)), 1, 1},
        {"a chat line", b, "good game!", 1, 1},
        {"another kind of message", b, R"({"type":"gift","_invitation":{}})", 1, 1},
        {"an invitation without its record", b, R"({"type":"invitation"})", 1, 1},
        {"a record with a member of the wrong type", b,
         R"({"type":"invitation","_invitation":{"id":1,"roomId":"r","roomInfoId":"bronze",)"
         R"("inviterId":"x","friendId":"y","inviteIndex":2,"state":0}})",
         1, 1},
        {"a state that is none of the three", b,
         [&] {
             // Starts from an invitation that would be accepted and changes the state alone, so
             // nothing else can be the cause of the refusal.
             auto j = engine::Json::parse(Text(To(*bob, *ann)));
             j["_invitation"]["state"] = 7;
             return j.dump();
         }(),
         1, 1},
        {"a type in other letters", b, R"({"type":"Invitation"})", 1, 1},
        {"no JSON at all", b, R"({"type":"invitation",)", 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Raised directly on Ann's messenger signal instead of sent over the chat, which lets a
        // case pick any sender. The totals are checked with no frame in between, so the manager
        // has to decide within the call.
        ann->In([&] { return (MessengerManager::GotMessage().Raise(k.sender, k.text), 0); });
        EXPECT_EQ(static_cast<int>(recorder.invitations.size()), k.invitations);
        EXPECT_EQ(static_cast<int>(recorder.replies.size()), k.replies);
    }
    // The recorder is a local variable, so it must be taken out before the test returns.
    ann->In([&] { return (InvitationManager::Instance()->SetInvitationReceiver(nullptr), 0); });
    // With no receiver an invitation is dropped.
    ann->In([&] { return (MessengerManager::GotMessage().Raise(b, Text(To(*bob, *ann))), 0); });
    EXPECT_EQ(recorder.invitations.size(), 1u);
}

TEST_F(Invitations, TheNoticeNamesTheOtherPlayerAndTheTable) {
    struct Case {
        std::string inviter, roomInfoId;
        InvitationState state;
        const char* text;
    };
    const Case cases[] = {
        {ann->id, "bronze", InvitationState::Waiting, "Ann is Invited to Bronze Table"},
        {ann->id, "diamond", InvitationState::Waiting, "Ann is Invited to Diamond Lounge Table"},
        {ann->id, "no-such-level", InvitationState::Waiting,
         "Ann is Invited to no-such-level Table"},
        {"not-a-friend", "bronze", InvitationState::Waiting, "A friend is Invited to Bronze Table"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // Nothing is sent here: the text is computed from the record alone. An unknown stake level
        // shows its id as it is, and an inviter who is not among Bob's friends becomes "A friend".
        const Invitation i{k.inviter, "room-1", k.roomInfoId, k.inviter, bob->id, 2, k.state};
        EXPECT_EQ(bob->In([&] { return InvitationNotificationPanel::NoticeFor(i); }), k.text);
    }
    // A rejection is read by the inviter, so the name comes from friendId instead of inviterId.
    EXPECT_EQ(ann->In([&] {
        return InvitationNotificationPanel::NoticeFor(To(*ann, *bob, InvitationState::Rejected));
    }),
              "Bob Can't Play Right Now");
}

TEST_F(Invitations, QueuedItemsShowOneAfterAnotherAndUnansweredOnesGoBackAsRejections) {
    Invite(*ann, To(*ann, *bob));
    Invitation second = To(*ann, *bob);
    // The seat is what tells the two invitations apart in the checks below: 2 for the first, 3 for
    // the second.
    second.inviteIndex = 3;
    Invite(*ann, second);
    ASSERT_TRUE(Until([&] { return !NoticeText(*bob).empty(); }, 1));
    // The invitation on show is not counted as queued, so two sent means one waiting.
    EXPECT_EQ(Notice(*bob)->Queued(), 1u);
    EXPECT_EQ(Notice(*bob)->Invitation().inviteIndex, 2);
    // Ten seconds after the show animation the first counts as rejected, then the second shows.
    Seconds(9.5);
    EXPECT_TRUE(Replies(*ann).empty());
    // Together with the 9.5 seconds before, the rejection has to arrive between about 9.5 and 11
    // seconds after the text appeared, which leaves room for the show animation on top of the ten
    // seconds.
    ASSERT_TRUE(Until([&] { return Replies(*ann).size() == 1; }, 1.5));
    // The whole record is compared: the answer is the invitation itself with just its state
    // changed.
    EXPECT_EQ(Replies(*ann)[0], To(*ann, *bob, InvitationState::Rejected));
    ASSERT_TRUE(Until([&] { return Notice(*bob)->Invitation().inviteIndex == 3; }, 2));
    // Ann sees who cannot play, for three seconds.
    ASSERT_TRUE(Until([&] { return NoticeText(*ann) == "Bob Can't Play Right Now"; }, 1));
    Seconds(3.5);
    EXPECT_EQ(NoticeText(*ann), "");
    // Bob turns the second down: one rejection, none more when its time would have run out.
    bob->In([&] { return (Notice(*bob)->Reject(), 0); });
    ASSERT_TRUE(Until([&] { return Replies(*ann).size() == 2; }, 1));
    // Longer than the ten-second limit, so a timer left running after Reject would have sent a
    // third reply by now.
    Seconds(11);
    EXPECT_EQ(Replies(*ann).size(), 2u);
    EXPECT_EQ(Replies(*ann)[1].inviteIndex, 3);
    EXPECT_FALSE(Notice(*bob)->Showing());
}

TEST_F(Invitations, TakingAnInvitationChecksTheChipsAndAGameInProgress) {
    // Not enough chips for the stake level: the store is offered and a rejection goes back.
    bob->In([] { return (ResourceManager::SetCoins(4999), 0); });
    Invite(*ann, To(*ann, *bob));
    ASSERT_TRUE(Until([&] { return Notice(*bob)->Showing(); }, 1));
    bob->In([&] { return (Notice(*bob)->Accept(), 0); });
    // Checked right after Accept, with no frame run in between.
    EXPECT_TRUE(bob->In([] {
        auto* p = Menu::SharedUIManager::PopUpPanel();
        return p->Showing() && p->MViewModel().Title == "Not Enough Chips?";
    }));
    // The rejection goes out before Bob has pressed a button in the pop-up; the store offer does
    // not hold the invitation open.
    ASSERT_TRUE(Until([&] { return Replies(*ann).size() == 1; }, 1));
    // Still in the menu: Accept did not start loading a table.
    EXPECT_EQ(bob->world->ActiveScene(), MAIN_MENU_SCENE);
    bob->In([] {
        return (Menu::SharedUIManager::PopUpPanel()->MViewModel().Buttons.at(0).Action(), 0);
    });
    EXPECT_TRUE(bob->In([] { return Menu::SharedUIManager::StorePanel()->Showing(); }));
}

TEST_F(Invitations, AnsweringTheAreYouSurePopUpAfterTheTimeOutDoesNothing) {
    OpenTable(*bob);  // Bob plays: accepting asks first
    Invite(*ann, To(*ann, *bob));
    ASSERT_TRUE(Until([&] { return Notice(*bob)->Showing(); }, 1));
    bob->In([&] { return (Notice(*bob)->Accept(), 0); });
    // Fetches the pop-up again on each use, with Bob's world as the current one.
    auto popUp = [&] { return bob->In([] { return Menu::SharedUIManager::PopUpPanel(); }); };
    ASSERT_EQ(popUp()->MViewModel().Title, "Are you sure?");
    EXPECT_EQ(popUp()->MViewModel().Message,
              "Currently Playing Game Will be interrupt you may loose chips");
    // Accept alone does not stop the clock: while the question stays unanswered, the ten seconds
    // run out and the rejection is sent.
    ASSERT_TRUE(Until([&] { return Replies(*ann).size() == 1; }, 11));  // timed out
    // Noted after the time-out and before the late answers, to show that neither moves Bob to
    // another room.
    const std::string room = RoomOf(*bob);
    // The actions are called directly, so they run even if the pop-up has closed. A late "No" must
    // not send a second rejection, and a late "Yes" must not take Bob from his table to "room-1".
    for (int answer : {0, 1}) {  // "No", then "Yes"
        bob->In([&] { return (popUp()->MViewModel().Buttons.at(answer).Action(), 0); });
        Seconds(0.5);
    }
    EXPECT_EQ(Replies(*ann).size(), 1u);
    EXPECT_EQ(RoomOf(*bob), room);
}

}  // namespace
}  // namespace social_test

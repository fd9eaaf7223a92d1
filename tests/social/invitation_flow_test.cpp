// Friends at the table, end to end in one process: presence as friends sit down and leave, an
// invitation sent from the seat buttons and the friend list and accepted into the offered seat,
// and an offered seat taken in the meantime.
#include "social/invitation_panel.h"
#include "social_worlds.h"
#include "table_ui/invitation_seat_panel.h"
#include "table_ui/ui_manager.h"

namespace social_test {
namespace {

class InvitationFlow : public SocialWorlds {
  protected:
    static InvitationSeatPanel* SeatButtons(Client& c) {
        return c.In([] {
            auto* ui = ZidoDizi::UIManager::Instance();
            return ui ? ui->GetInvitationSeatPanel() : nullptr;
        });
    }
    static InvitationPanel* FriendList(Client& c) {
        return c.In([] {
            auto* ui = ZidoDizi::UIManager::Instance();
            return ui ? ui->InvitationPanel() : nullptr;
        });
    }
    static std::vector<std::string> Listed(Client& c) {
        std::vector<std::string> names;
        for (auto* tile : FriendList(c)->Tiles()) names.push_back(tile->User().Name());
        return names;
    }
    // The inviter presses the invite button of seat view `view`, then Invite on the friend's row.
    void InviteFromTheTable(Client& inviter, int view, const std::string& friendName) {
        ASSERT_TRUE(
            Until([&] { return SeatButtons(inviter) && SeatButtons(inviter)->Showing(); }, 2));
        inviter.In([&] {
            auto* seat = SeatButtons(inviter)->Seats().at(view).Get();
            EXPECT_TRUE(seat->GetGameObject().ActiveSelf()) << "seat view " << view << " is taken";
            seat->OnPointerClick({});
            return 0;
        });
        auto* list = FriendList(inviter);
        ASSERT_TRUE(list->Showing());
        EXPECT_EQ(list->TargetSeatIndex(), DriverOf(inviter)->ThisIndexToRealIndex(view));
        InvitationTileUI* row = nullptr;
        for (auto* tile : list->Tiles())
            if (tile->User().Name() == friendName) row = tile;
        ASSERT_NE(row, nullptr) << friendName << " is not listed";
        inviter.In([&] { return (row->InviteButton()->Click(), 0); });
        EXPECT_FALSE(list->Showing() && list->CurrentShowState() != ShowState::HideAnimation);
    }
    void Accept(Client& invited) {
        ASSERT_TRUE(Until([&] { return Notice(invited)->Showing(); }, 2))
            << invited.name << " got no invitation";
        invited.In([&] { return (Notice(invited)->Accept(), 0); });
    }
};

TEST_F(InvitationFlow, FriendsSeeEachOtherComeOnlineSitDownAndLeave) {
    MakeFriends("Ann", "Bob");
    Client& ann = SignIn("Ann");
    EXPECT_EQ(StatusOf(ann, "nobody"), -1);
    Client& bob = SignIn("Bob");
    struct Step {
        const char* what;
        std::function<void()> act;
        int annSeesBob, bobSeesAnn;
    };
    const Step steps[] = {
        {"both online", [] {}, 2, 2},
        {"Ann sits down", [&] { OpenTable(ann); }, 2, 3},
        {"Ann leaves", [&] { ann.In([] { return (GameManager::LoadTheMainMenu(), 0); }); }, 2, 2},
        {"Bob's connection drops", [&] { chat->Drop(bob.id); }, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_TRUE(Until(
            [&] {
                return StatusOf(ann, bob.id) == s.annSeesBob &&
                       StatusOf(bob, ann.id) == s.bobSeesAnn;
            },
            0.5));
    }
    // Back after the backoff, with the presence restored on both sides.
    EXPECT_TRUE(Until([&] { return StatusOf(ann, bob.id) == 2 && StatusOf(bob, ann.id) == 2; }, 3));
}

TEST_F(InvitationFlow, AnAcceptedInvitationSeatsTheFriendInTheOfferedSeat) {
    MakeFriends("Ann", "Bob");
    MakeFriends("Ann", "Cid");
    Client& ann = SignIn("Ann");
    Client& bob = SignIn("Bob");
    Client& cid = SignIn("Cid", 50000);
    OpenTable(cid, "silver");  // Cid plays elsewhere: listed after Bob, and cannot be invited
    OpenTable(ann);
    InviteFromTheTable(ann, 3, "Bob");
    EXPECT_EQ(Listed(ann), (std::vector<std::string>{"Bob", "Cid"}));
    Accept(bob);
    ASSERT_TRUE(Until([&] { return Seated(bob); }, 10));
    EXPECT_EQ(RoomOf(bob), RoomOf(ann));
    EXPECT_EQ(MySeat(bob), 3);
    // At Ann's table Bob's seat button is gone, and Bob is no longer in Ann's list.
    Frames(2);
    EXPECT_FALSE(SeatButtons(ann)->Seats().at(3)->GetGameObject().ActiveSelf());
    ann.In([&] { return (FriendList(ann)->Show(false, nullptr), 0); });
    EXPECT_EQ(Listed(ann), (std::vector<std::string>{"Cid"}));
    // Rows of friends who are not available cannot invite.
    EXPECT_FALSE(FriendList(ann)->Tiles().at(0)->InviteButton()->Interactable());
}

TEST_F(InvitationFlow, AnOfferedSeatTakenInTheMeantimeGivesTheFirstFreeSeat) {
    MakeFriends("Ann", "Bob");
    MakeFriends("Ann", "Cid");
    Client& ann = SignIn("Ann");
    Client& bob = SignIn("Bob");
    Client& cid = SignIn("Cid");
    OpenTable(ann);
    InviteFromTheTable(ann, 2, "Bob");
    ASSERT_TRUE(Until([&] { return Notice(bob)->Showing(); }, 2));
    InviteFromTheTable(ann, 2, "Cid");
    Accept(cid);
    ASSERT_TRUE(Until([&] { return Seated(cid); }, 10));
    EXPECT_EQ(MySeat(cid), 2);
    Accept(bob);
    ASSERT_TRUE(Until([&] { return Seated(bob); }, 10));
    EXPECT_EQ(RoomOf(bob), RoomOf(ann));
    EXPECT_EQ(MySeat(bob), 1);  // the first free seat from the master's
}

}  // namespace
}  // namespace social_test

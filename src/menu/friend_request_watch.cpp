/*
 * Polls the backend for friend requests, compares each answer with what was known before and turns
 * the differences into a badge count, a short notice and the Changed event. Update runs the timers
 * and calls Poll, whose reply goes to Take; the friends list feeds the same Take through Seen, but
 * quietly. A request of the player's own that has vanished needs a second question, to the friends
 * list, before anything can be said about it. The known lists sit in the world's storage under one
 * player id and are dropped when another account signs in.
 */
#include "menu/friend_request_watch.h"

#include <algorithm>

#include "engine/world.h"
#include "menu/leaders_board_panel.h"
#include "menu/shared_ui_manager.h"
#include "menu/ui_manager.h"
#include "social/messenger_manager.h"

namespace Menu {

using ZidoDizi::PokerBackendManager;

struct FriendRequestWatch::Known {
    std::string playerId;  // whose requests these are
    std::set<std::string> incoming, outgoing;
    std::map<std::string, std::string> names;  // as the notices show them
};

namespace {

PokerBackendManager* SignedInBackend() {
    auto* backend = PokerBackendManager::Instance();
    return backend && backend->IsLogIn() ? backend : nullptr;
}

std::string ShownName(const ZidoDizi::User& user) {
    return FitName(user.Name().empty() ? user.Id() : user.Name(), ROW_NAME_LETTERS);
}

}  // namespace

FriendRequestWatch::Known& FriendRequestWatch::KnownOf(engine::World& world) {
    return world.Static<Known>();
}

void FriendRequestWatch::Wire(engine::GameObject* badge, engine::Text* badgeCount,
                              engine::Button* notice, engine::Text* noticeText) {
    _badge = badge;
    _badgeCount = badgeCount;
    _notice = notice;
    _noticeText = noticeText;
    if (notice) {
        // Hidden until Announce has something to say; a tap hides it again before the friends list
        // opens.
        notice->GetGameObject().SetActive(false);
        notice->OnClick.Subscribe([this] {
            if (auto* n = _notice.Get()) n->GetGameObject().SetActive(false);
            auto* ui = UIManager::Instance();
            if (SignedInBackend() && ui) ShowPanel(ui->FriendsPanel());
        });
    }
    // Lists known from before may already hold requests, so the badge is right without waiting for
    // a poll.
    ShowBadge();
}

void FriendRequestWatch::OnEnable() {
    // Setting the timer to zero makes the next Update poll, so a fresh sign-in does not wait out
    // the old period.
    _loggedIn = PokerBackendManager::LoggedIn().Connect([this] { _untilPoll = 0; });
}

void FriendRequestWatch::OnDisable() {
    _loggedIn.Disconnect();
}

int FriendRequestWatch::Incoming() const {
    auto* backend = SignedInBackend();
    const Known& known = KnownOf(GetWorld());
    // Lists left by another account count as nothing until Take replaces them.
    if (!backend || known.playerId != backend->PlayerId()) return 0;
    return static_cast<int>(known.incoming.size());
}

double FriendRequestWatch::Period() const {
    auto* ui = UIManager::Instance();
    auto* list = ui ? ui->FriendsPanel() : nullptr;
    return list && list->Showing() ? OPEN_LIST_POLL_SECONDS : POLL_SECONDS;
}

void FriendRequestWatch::Update() {
    const double dt = GetWorld().DeltaTime();
    // The first test keeps this to the one frame in which the time runs out; afterwards the notice
    // is left alone.
    if (_noticeLeft > 0 && (_noticeLeft -= dt) <= 0)
        if (auto* n = _notice.Get()) n->GetGameObject().SetActive(false);
    // Comes before the sign-in check so that the badge also disappears after a sign-out.
    ShowBadge();
    if (!SignedInBackend()) return;
    // The cap makes a shorter period count at once: with 22 seconds left, opening the friends list
    // cuts the wait to 5.
    _untilPoll = std::min(_untilPoll - dt, Period());
    if (_untilPoll <= 0) Poll();
}

void FriendRequestWatch::Poll() {
    auto* backend = SignedInBackend();
    if (!backend || _polling) return;
    _polling = true;
    _untilPoll = Period();
    // The reply may come after this object is gone. The weak pointer has expired by then, and the
    // callback leaves before it touches any member.
    std::weak_ptr<bool> alive = _alive;
    backend->GetFriendRequests(
        [this, alive](PokerBackendManager::FriendRequests requests, auto error) {
            if (alive.expired()) return;
            _polling = false;
            // Counted again from the reply, so a slow answer is not followed at once by the next
            // question. A failed poll leaves the known lists as they were.
            _untilPoll = Period();
            if (!error && SignedInBackend()) Take(requests, false);
        });
}

void FriendRequestWatch::Seen(const PokerBackendManager::FriendRequests& requests) {
    Take(requests, true);
}

void FriendRequestWatch::Take(const PokerBackendManager::FriendRequests& requests, bool quietly) {
    auto* backend = SignedInBackend();
    if (!backend) return;
    Known& known = KnownOf(GetWorld());
    // A new account starts with empty lists, so requests already waiting count as arrived: two of
    // them give "2 players want to be your friend".
    if (known.playerId != backend->PlayerId()) known = Known{backend->PlayerId(), {}, {}, {}};
    std::set<std::string> incoming, outgoing;
    std::vector<std::string> arrived, answered;
    for (const auto& u : requests.Incoming) {
        incoming.insert(u.Id());
        known.names[u.Id()] = ShownName(u);
        if (!known.incoming.contains(u.Id())) arrived.push_back(u.Id());
    }
    for (const auto& u : requests.Outgoing) {
        outgoing.insert(u.Id());
        known.names[u.Id()] = ShownName(u);
    }
    // An id that was in the old outgoing list and is missing from the new one has been dealt with,
    // one way or the other.
    for (const auto& id : known.outgoing)
        if (!outgoing.contains(id)) answered.push_back(id);
    // Has to be worked out before the moves below overwrite the old lists.
    const bool changed = incoming != known.incoming || outgoing != known.outgoing;
    known.incoming = std::move(incoming);
    known.outgoing = std::move(outgoing);
    ShowBadge();
    // By now the lists are stored, so the next poll finds no difference. Leaving here also
    // prevents a loop, as Changed makes the friends list load and call Seen again.
    if (quietly) return;
    std::string said;
    if (arrived.size() == 1)
        said = Announce(known.names[arrived.front()] + " wants to be your friend");
    else if (arrived.size() > 1)
        said = Announce(std::to_string(arrived.size()) + " players want to be your friend");
    // An answered request is a new friend or a silent no: the friends list tells which.
    if (!answered.empty())
        LookForAcceptance(std::move(answered));
    else if (changed)
        Changed(said);
}

void FriendRequestWatch::LookForAcceptance(std::vector<std::string> answered) {
    auto* backend = SignedInBackend();
    if (!backend) return;
    std::weak_ptr<bool> alive = _alive;
    backend->GetFriends([this, alive, answered](std::vector<ZidoDizi::User> friends, auto error) {
        if (alive.expired()) return;
        std::string said;
        if (!error) {
            // The messenger watches the new friend's presence from now on.
            ZidoDizi::MessengerManager::MergeFriends(friends);
            std::vector<std::string> accepted;
            for (const auto& f : friends)
                if (std::find(answered.begin(), answered.end(), f.Id()) != answered.end())
                    accepted.push_back(ShownName(f));
            if (accepted.size() == 1)
                said = Announce(accepted.front() + " accepted your friend request");
            else if (accepted.size() > 1)
                said = Announce(std::to_string(accepted.size()) +
                                " players accepted your friend requests");
        }
        // Raised even if the lookup failed or nobody accepted, because the outgoing requests have
        // changed in any case.
        Changed(said);
    });
}

std::string FriendRequestWatch::Announce(const std::string& text) {
    if (auto* t = _noticeText.Get()) t->SetText(text);
    if (auto* notice = _notice.Get()) notice->GetGameObject().SetActive(true);
    // Restarts the full time, so a notice that replaces another is not cut short by the first
    // one's countdown.
    _noticeLeft = NOTICE_SECONDS;
    return text;
}

void FriendRequestWatch::ShowBadge() {
    const int count = Incoming();
    if (auto* b = _badge.Get()) b->SetActive(count > 0);
    // 9 is still shown as "9", and 10 becomes "9+".
    if (auto* t = _badgeCount.Get()) t->SetText(count > 9 ? "9+" : std::to_string(count));
}

}  // namespace Menu

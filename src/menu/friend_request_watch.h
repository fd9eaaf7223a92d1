#pragma once
// Keeps an eye on the friend requests while the menu is up: a badge on the Friends button counts
// the requests waiting for the player's answer, a notice names a new one ("Ann wants to be your
// friend") or a friend who accepted the player's own ("Bob accepted your friend request"), and
// `Changed` tells an open friends list to load again. Nothing is pushed to the game for a request,
// so the backend is asked every POLL_SECONDS, more often while the friends list is open (where
// the player waits for an answer).
//
// What was seen is kept for the run, per account: the menu built again after a table does not
// announce the same requests again.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "account/poker_backend_manager.h"
#include "engine/button.h"
#include "engine/event.h"
#include "engine/text.h"
#include "ui/singleton.h"

namespace Menu {

class FriendRequestWatch : public ZidoDizi::SingletonInScene<FriendRequestWatch> {
  public:
    static constexpr double POLL_SECONDS = 30;
    static constexpr double OPEN_LIST_POLL_SECONDS = 5;
    static constexpr double NOTICE_SECONDS = 5;

    // Requests or friendships changed since they were last shown; with what was announced about
    // it, if anything ("Bob accepted your friend request").
    engine::Event<std::string> Changed;

    // Scene data: the badge (with its count) and the notice (with its text; tapping it opens the
    // friends list).
    void Wire(engine::GameObject* badge, engine::Text* badgeCount, engine::Button* notice,
              engine::Text* noticeText);

    // The requests waiting for the player's answer, as last seen.
    int Incoming() const;
    // The friends list loaded these itself: they are seen, nothing to announce.
    void Seen(const ZidoDizi::PokerBackendManager::FriendRequests& requests);
    // Asks the backend now.
    void Poll();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    struct Known;
    static Known& KnownOf(engine::World& world);
    // Takes the new lists; announces and tells `Changed` unless `quietly`.
    void Take(const ZidoDizi::PokerBackendManager::FriendRequests& requests, bool quietly);
    void LookForAcceptance(std::vector<std::string> answered);
    // Shows the notice; returns its text.
    std::string Announce(const std::string& text);
    void ShowBadge();
    double Period() const;

    engine::Ref<engine::GameObject> _badge;
    engine::Ref<engine::Text> _badgeCount;
    engine::Ref<engine::Button> _notice;
    engine::Ref<engine::Text> _noticeText;
    double _untilPoll = 0;
    double _noticeLeft = 0;
    bool _polling = false;
    engine::ScopedConnection _loggedIn;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace Menu

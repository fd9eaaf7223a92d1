/*
 * Shows the friends list: requests to answer, friends with their presence, and requests still
 * waiting for a reply. Load asks the backend for friends and for requests side by side, gathers
 * both replies in `_pending`, and ShowRows rebuilds the tiles once the second is in. Answering a
 * request or sending one ends in another Load, as does a Changed event from the request watch. A
 * generation number, raised with each Load, keeps late replies from an older one off the screen.
 */
#include "menu/friends_panel.h"

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/world.h"
#include "menu/friend_request_watch.h"
#include "menu/leaders_board_panel.h"
#include "menu/sign_in_panels.h"
#include "social/invitation_panel.h"
#include "social/messenger_manager.h"

namespace Menu {

using ZidoDizi::BackendError;
using ZidoDizi::PokerBackendManager;
using ZidoDizi::ResourceManager;
using ZidoDizi::User;

namespace {
// For "  Ann \n" the first kept index is 2 and the last 4, so 3 letters are taken. Once a first
// letter is found a last one exists too, which makes the second search sure to succeed.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

void FriendTileUI::Wire(engine::Text* name, engine::Text* state, engine::Image* img,
                        engine::Button* accept, engine::Button* decline,
                        std::optional<std::array<engine::Color, 3>> presenceColors) {
    _presenceColors = presenceColors;
    // Remembers the colour the text was given in the scene, since ShowPresence paints over it for
    // friends and Set needs it back for requests.
    if (state) _requestColor = state->GetColor();
    _nameTxt = name;
    _stateTxt = state;
    _img = img;
    _accept = accept;
    _decline = decline;
    if (accept) accept->OnClick.Subscribe([this] { Answered(this, true); });
    if (decline) decline->OnClick.Subscribe([this] { Answered(this, false); });
}

void FriendTileUI::Set(User user, Kind kind) {
    _user = std::move(user);
    _kind = kind;
    // A player who never set a name is still someone: show the id rather than nothing.
    if (auto* t = _nameTxt.Get())
        t->SetText(FitName(_user.Name().empty() ? _user.Id() : _user.Name(), ROW_NAME_LETTERS));
    if (auto* t = _stateTxt.Get()) {
        t->SetText(kind == Kind::Incoming ? "Wants to be your friend" : "Request sent");
        t->SetColor(_requestColor);
    }
    // Must follow the request text above: for a friend it replaces the "Request sent" just
    // written, and for the other kinds it does nothing.
    ShowPresence();
    if (auto* b = _accept.Get()) b->GetGameObject().SetActive(kind == Kind::Incoming);
    if (auto* b = _decline.Get()) b->GetGameObject().SetActive(kind == Kind::Incoming);
    if (auto* b = _stats.Get()) b->GetGameObject().SetActive(kind == Kind::Friend);
    // A tile may be set again while its last picture is still loading; stopping that first keeps
    // the old player's picture from landing on the new one.
    StopAllRoutines();
    if (_imageTask) _imageTask->Cancel();
    _imageTask = nullptr;
    const std::string url = ResourceManager::AvatarUrlOf(_user.Id(), _user.AvatarUrl());
    if (!url.empty() && GetGameObject().ActiveInHierarchy()) StartRoutine(ShowPicture(url));
}

void FriendTileUI::ShowPresence() {
    auto* t = _stateTxt.Get();
    if (!t || _kind != Kind::Friend) return;
    // Not (yet) known to the chat: nobody has seen the friend online.
    const auto* known = ZidoDizi::MessengerManager::GetUserById(_user.Id());
    const auto status = known ? known->Status() : ZidoDizi::UserStatus::Offline;
    t->SetText(ZidoDizi::InvitationTileUI::StatusName(status));
    // The slot picks the colour: 0 for offline, 1 for available and 2 for whatever other status
    // there is.
    const int slot = status == ZidoDizi::UserStatus::Offline     ? 0
                     : status == ZidoDizi::UserStatus::Available ? 1
                                                                 : 2;
    t->SetColor(_presenceColors ? (*_presenceColors)[slot] : engine::WHITE);
}

engine::Routine FriendTileUI::ShowPicture(std::string url) {
    // Works with the tile's own `_imageTask`, the one Set cancels.
    return ZidoDizi::ShowPicture(_imageTask, _img, std::move(url));
}

void FriendsPanel::OnActivated() {
    ShowHidable::OnActivated();
    // An old message has to go first, because ShowRows writes the empty-list text only where no
    // status stands.
    SetStatus("", false);
    ClearRows();
    Load();
    if (auto* watch = FriendRequestWatch::Instance())
        _watchChanged = watch->Changed.Connect([this](const std::string& said) {
            if (!said.empty()) SetStatus(said, false);
            Load();
        });
}

void FriendsPanel::OnDeactivated() {
    ShowHidable::OnDeactivated();
    // A closed panel no longer reloads on changes; OnActivated loads everything afresh anyway.
    _watchChanged.Disconnect();
}

void FriendsPanel::Update() {
    // The messenger's change counter is compared with the one last drawn, so the tiles are
    // rewritten only when something moved.
    if (_shownPresence == ZidoDizi::MessengerManager::Changes()) return;
    _shownPresence = ZidoDizi::MessengerManager::Changes();
    for (auto* tile : _tiles.Live()) tile->ShowPresence();
}

void FriendsPanel::SetStatus(const std::string& text, bool error) {
    _statusIsError = error;
    if (auto* t = _statusTxt.Get()) {
        t->SetText(text);
        t->SetColor(error ? STATUS_RED : STATUS_GREEN);
    }
}

void FriendsPanel::ClearRows() {
    // Drops the connections to the tiles' answers before the tiles themselves are cleared.
    _rowAnswers.clear();
    _tiles.Clear(GetWorld());
}

// The rows on screen stay until the new ones are there: a list loaded again because something
// changed does not blink.
void FriendsPanel::Load() {
    // Raised even when the player turns out to be signed out, so that replies still on their way
    // cannot bring rows back.
    const int generation = ++_generation;
    auto* backend = PokerBackendManager::Instance();
    if (!backend || !backend->IsLogIn()) {
        ClearRows();
        if (auto* l = _loadingEffect.Get()) l->SetActive(false);
        SetStatus(SIGNED_OUT_TEXT, true);
        return;
    }
    // The loading sign appears only over an empty list; a reload keeps the old rows in view
    // instead.
    if (auto* l = _loadingEffect.Get()) l->SetActive(_tiles.Empty());
    // Set up before the requests go out, so the replies find it ready. The 2 counts the replies
    // still awaited.
    _pending = {generation, 2, false, {}, {}, {}};
    std::weak_ptr<bool> alive = _alive;
    backend->GetFriends(
        [this, alive, generation](std::vector<User> users, std::optional<BackendError> error) {
            // A reply to an earlier Load carries an older number and is dropped without touching
            // the new count.
            if (alive.expired() || generation != _pending.generation) return;
            if (error)
                _pending.failed = true;
            else
                _pending.friends = std::move(users);
            // A failed reply counts as well, so ShowRows runs once both are in, whichever comes
            // first.
            if (--_pending.waiting == 0) ShowRows();
        });
    backend->GetFriendRequests(
        [this, alive, generation](PokerBackendManager::FriendRequests requests,
                                  std::optional<BackendError> error) {
            if (alive.expired() || generation != _pending.generation) return;
            if (error) {
                _pending.failed = true;
            } else {
                _pending.incoming = std::move(requests.Incoming);
                _pending.outgoing = std::move(requests.Outgoing);
            }
            if (--_pending.waiting == 0) ShowRows();
        });
}

void FriendsPanel::ShowRows() {
    // The second test covers a Load that stopped at the sign-in check: it raised `_generation` but
    // left `_pending` with the old number, so the callbacks alone would let the reply through.
    if (!GetGameObject().ActiveInHierarchy() || _pending.generation != _generation) return;
    if (auto* l = _loadingEffect.Get()) l->SetActive(false);
    // One failed reply is enough to show the error. The rows already on screen stay, and half an
    // answer is never shown.
    if (_pending.failed) {
        SetStatus(ERROR_TEXT, true);
        return;
    }
    // A friend made since the sign-in is one the messenger can now watch and invite.
    ZidoDizi::MessengerManager::MergeFriends(_pending.friends);
    // The badge follows what the player sees here.
    if (auto* watch = FriendRequestWatch::Instance())
        watch->Seen({_pending.incoming, _pending.outgoing});
    // The lists are handed to the messenger and the watch before this point, because `add` moves
    // the users out of them.
    ClearRows();
    auto& world = GetWorld();
    auto add = [&](std::vector<User>& users, FriendTileUI::Kind kind) {
        for (auto& user : users) {
            auto* tile = _tiles.Add(world, _rowTemplate, _content.Get());
            if (!tile) return;
            tile->Set(std::move(user), kind);
            _rowAnswers.push_back(tile->Answered.Connect(
                [this](FriendTileUI* t, bool accept) { OnAnswered(t, accept); }));
        }
    };
    // The order of these calls is the order on screen, with the requests that need an answer on
    // top.
    add(_pending.incoming, FriendTileUI::Kind::Incoming);
    add(_pending.friends, FriendTileUI::Kind::Friend);
    add(_pending.outgoing, FriendTileUI::Kind::Outgoing);
    // A message such as "Request declined" is kept even if the list is now empty.
    if (_tiles.Empty() && (!_statusTxt || _statusTxt->GetText().empty()))
        SetStatus(EMPTY_TEXT, false);
}

void FriendsPanel::OnAnswered(FriendTileUI* tile, bool accept) {
    auto* backend = PokerBackendManager::Instance();
    if (!backend) return;
    // The id and name are copied now, since a reload may have cleared the tile before the reply
    // arrives.
    const std::string id = tile->GetUser().Id();
    const std::string name =
        FitName(tile->GetUser().Name().empty() ? id : tile->GetUser().Name(), ROW_NAME_LETTERS);
    // No second answer while this one travels.
    if (auto* b = tile->AcceptButton()) b->SetInteractable(false);
    if (auto* b = tile->DeclineButton()) b->SetInteractable(false);
    std::weak_ptr<bool> alive = _alive;
    backend->AnswerFriendRequest(id, accept, [this, alive, accept, name](auto error) {
        // With the panel closed there is nothing to update, and opening it again loads the new
        // state.
        if (alive.expired() || !GetGameObject().ActiveInHierarchy()) return;
        if (error)
            SetStatus(error->ErrorMessage.empty() ? ERROR_TEXT : error->ErrorMessage, true);
        else
            SetStatus(accept ? "You and " + name + " are friends now" : "Request declined", false);
        // Runs after a failure too, so the rows follow what the backend holds and not what was
        // tapped.
        Load();
    });
}

void FriendsPanel::OnClickAdd() {
    auto* backend = PokerBackendManager::Instance();
    if (!backend || !backend->IsLogIn()) {
        SetStatus(SIGNED_OUT_TEXT, true);
        return;
    }
    // A name of blanks alone ends up empty and is turned away here, without a call to the backend.
    const std::string to = _addField ? Trimmed(_addField->GetText()) : std::string();
    if (to.empty()) {
        SetStatus(ASK_FOR_NAME_TEXT, true);
        return;
    }
    SetStatus("Sending...", false);
    std::weak_ptr<bool> alive = _alive;
    backend->SendFriendRequest(to, [this, alive, to](bool accepted, auto error) {
        if (alive.expired() || !GetGameObject().ActiveInHierarchy()) return;
        // The field keeps its text on an error, so the player can correct the name and send again.
        if (error) {
            SetStatus(error->ErrorMessage.empty() ? ERROR_TEXT : error->ErrorMessage, true);
            return;
        }
        if (auto* f = _addField.Get()) f->SetText("");
        const std::string who = FitName(to, ROW_NAME_LETTERS);
        // `accepted` tells the two good outcomes apart: a friendship made at once, or a request
        // that now waits for the other player.
        SetStatus(accepted ? "You and " + who + " are friends now" : "Request sent to " + who,
                  false);
        Load();
    });
}

}  // namespace Menu

/*
 * Mirrors a table that runs elsewhere. Start connects, the opened connection sends the sit or join
 * request, and from then on each readable frame is dispatched by its type to a Show overload. A
 * snapshot rebuilds the seats and the hand from nothing, and later frames change that picture step
 * by step, so the seat slots must always agree with `_you`. Table events go on to the dealer, and
 * the local seat's moves come back through Ask. OnDestroy gives up the seat and cuts the listener
 * off before it closes the connection.
 */
#include "session/multi_player/dealt_level_manager.h"

#include <algorithm>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/realtime_auth.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"
#include "table/rule_set_choice.h"

namespace ZidoDizi::MultiPlayer {

namespace {

std::vector<PlayerAdapter*> Adapters() {
    auto* manager = PlayerAdapterManager::Instance();
    return manager ? manager->PlayerAdapters() : std::vector<PlayerAdapter*>{};
}

}  // namespace

platform::TableClient& DealtLevelManager::Client() const {
    return platform::TableClient::Of(GetWorld());
}

// Turns the table so that this client's real seat `_you` is view 0. With `_you` = 3 and five
// seats, view 0 is real seat 3 and view 2 is (2 + 3) % 5 = 0.
int DealtLevelManager::ThisIndexToRealIndex(int index) const {
    return (index + _you) % MAX_PLAYERS;
}

// The inverse of ThisIndexToRealIndex. Adding MAX_PLAYERS keeps the left side of % from going
// negative: with `_you` = 3, real seat 1 gives (1 - 3 + 5) % 5 = 3.
int DealtLevelManager::RealIndexToThisIndex(int index) const {
    return (index - _you + MAX_PLAYERS) % MAX_PLAYERS;
}

// Listeners hear of changes, not repeats. The new state is stored before the event is raised, so a
// listener that asks GetConnectionState gets the same answer.
void DealtLevelManager::SetConnectionState(ConnectionState state) {
    if (state == _connectionState) return;
    _connectionState = state;
    ConnectionStateChanged()(state);
}

// ---- the connection -------------------------------------------------------------------------

void DealtLevelManager::Start() {
    // SeatAt and MakeSeat index `players` without looking at its size, so all the slots must exist
    // before the first frame arrives.
    players.assign(MAX_PLAYERS, nullptr);
    if (AtOnlineTable()) MultiPlayer::LevelManager::AtTableChanged()(true);
    SetConnectionState(ConnectionState::Connecting);
    auto& client = Client();
    // The listener is set before Connect, so that nothing the connection reports can come too
    // early to be heard.
    client.SetListener(this);
    const auto& auth = platform::RealtimeAuth(GetWorld());
    client.Connect(auth.userId, auth.token);
}

void DealtLevelManager::OnTableOpened() {
    Client().Send(SitRequest());
}

// An invitation names a table and perhaps a seat, and nothing else is sent with it. Without a room
// id, or with an empty one, the request describes the shared table wanted: stake level, eights and
// rules.
std::string DealtLevelManager::SitRequest() const {
    const LoadGameData data = GameManager::GetLoadGameData();
    if (data.ExpectRoomId && !data.ExpectRoomId->empty())
        return Dealt::JoinFrame(*data.ExpectRoomId, data.ExpectIndex);
    return Dealt::SitFrame(data.RoomInfoId, Settings::IncludeEight(), ChosenRuleSet());
}

void DealtLevelManager::TableOver(Rules::Chips balance) {
    engine::Log("The table is over; this seat left it with " + std::to_string(balance));
}

void DealtLevelManager::OnTableClosed(const std::string& reason) {
    engine::Log("The table's connection ended: " + reason);
    SetConnectionState(ConnectionState::DisConnected);
}

void DealtLevelManager::OnDestroy() {
    // `_left` makes the goodbye happen once, however often this is called. The base class is still
    // told each time.
    if (!_left) {
        _left = true;
        auto& client = Client();
        if (client.State() == platform::TableConnection::Open) client.Send(Dealt::LeaveFrame());
        // Cleared before Close, so that closing on purpose does not come back through
        // OnTableClosed to a driver that is going away.
        client.SetListener(nullptr);
        client.Close();
        // The cash-out comes as the table pays it, after this scene is gone.
        if (auto* backend = PokerBackendManager::Instance()) backend->FollowCashOut();
        if (AtOnlineTable()) MultiPlayer::LevelManager::AtTableChanged()(false);
    }
    ZidoDizi::LevelManager::OnDestroy();
}

// The service sends the moment the countdown ends, and the time left is worked out from it each
// frame. Half a SECOND before the end gives 0.5; past the end it stays at 0 until the service
// announces the next phase.
void DealtLevelManager::Update() {
    if (CurrentState() != State::Starting) return;
    const auto left = std::max<Rules::Micros>(0, _countdownEnds - GetWorld().NowMicros());
    SetTimeLeftToRestart(static_cast<float>(left) / Rules::SECOND);
}

// Chat has a frame of its own. A move for which MoveFrame gives no frame is not sent.
void DealtLevelManager::Ask(const Rules::CommandBody& move) {
    if (const auto* chat = std::get_if<Rules::Chat>(&move))
        Client().Send(Dealt::ChatFrame(chat->text));
    else if (auto frame = Dealt::MoveFrame(move))
        Client().Send(*frame);
}

void DealtLevelManager::OnTableFrame(const std::string& text) {
    std::string error;
    // A frame that does not read is logged and skipped, and the connection stays up. The current
    // time goes in with the text.
    const auto frame = Dealt::ReadFrame(text, GetWorld().NowMicros(), &error);
    if (!frame) {
        engine::Log("A table frame that does not read (" + error + "); dropped");
        return;
    }
    // Overload resolution picks the Show for the frame's type, so a new frame type needs its own
    // overload before this compiles.
    std::visit([this](const auto& f) { Show(f); }, *frame);
}

// ---- seats ----------------------------------------------------------------------------------

Player* DealtLevelManager::SeatAt(int seat) const {
    if (seat < 0 || seat >= MAX_PLAYERS) return nullptr;
    return players[static_cast<std::size_t>(RealIndexToThisIndex(seat))].Get();
}

Player* DealtLevelManager::MakeSeat(int seat, const std::string& name, const std::string& avatarUrl,
                                    Rules::Chips balance) {
    // A seat that is taken anew replaces the old object; otherwise that object would stay in the
    // scene with no slot pointing to it.
    RemoveSeat(seat);
    engine::GameObject* o = GetWorld().Instantiate("Player");
    Player* p = o ? o->GetComponent<Player>() : nullptr;
    if (!p) return nullptr;
    const int view = RealIndexToThisIndex(seat);
    p->SetIndex(seat);
    p->SetPlayerName(name);
    // `_you` must be up to date here: it decides both the view slot and whether the seat becomes
    // the local player's.
    if (seat == _you) {
        if (const std::string own = OwnAvatarUrl(); !own.empty()) p->SetAvatarUrl(own);
        PlayerExtensions::SetAsLocalPlayer(*p);
        p->ComeBackWith(static_cast<int>(balance));
        ReadTheWalletBack();
    } else {
        p->SetPlayerBalance(static_cast<int>(balance));
        p->SetAvatarUrl(avatarUrl);
    }
    p->SetStatus(PlayerStatus::Available);
    const auto adapters = Adapters();
    // With fewer adapters than seats, the seat still gets its slot but has no adapter to show it.
    if (view < static_cast<int>(adapters.size()) && adapters[view]) {
        adapters[view]->SetActive(true);
        p->SetPlayerAdapter(adapters[view]);
    }
    players[static_cast<std::size_t>(view)] = p;
    return p;
}

// The adapter is let go and the slot emptied before the object is destroyed, so neither is left
// pointing at it. An empty seat is left alone, which lets callers clear seats without asking
// first.
void DealtLevelManager::RemoveSeat(int seat) {
    Player* p = SeatAt(seat);
    if (!p) return;
    p->SetPlayerAdapter(nullptr);
    players[static_cast<std::size_t>(RealIndexToThisIndex(seat))] = nullptr;
    GetWorld().Destroy(&p->GetGameObject());
}

// The seat's chips are at the table: the server took the buy-in as the seat was taken and pays
// the cash-out as it is left. The wallet shows what the account holds besides, as the backend
// says.
void DealtLevelManager::ReadTheWalletBack() const {
    if (auto* backend = PokerBackendManager::Instance(); backend && backend->IsLogIn())
        backend->RefreshBalance(nullptr);
}

void DealtLevelManager::FollowTheSeats() {
    std::vector<Player*> seats;
    // Empty slots go in as null, so a position in the list remains the seat view. Each change of
    // seats must be followed by this call, or the dealer keeps working with the old list.
    for (const auto& p : players) seats.push_back(p.Get());
    if (auto* dealer = GameDealer::Instance()) dealer->Follow(this, seats);
}

// ---- what the service says ------------------------------------------------------------------

void DealtLevelManager::Show(const Dealt::Snapshot& s) {
    auto* dealer = GameDealer::Instance();
    if (!dealer) return;
    // All seats go first, so a snapshot that comes in the middle of a session replaces the table
    // instead of adding to it. `_you` is set before the seats are made, because MakeSeat maps
    // through it.
    for (int seat = 0; seat < MAX_PLAYERS; ++seat) RemoveSeat(seat);
    _tableId = s.table;
    _you = s.you;
    dealer->SetIncludeEight(s.eights);
    dealer->SetRuleSet(s.rules);
    for (const auto& shown : s.seats) {
        Player* p = MakeSeat(shown.seat, shown.name, shown.avatarUrl, shown.balance);
        if (!p) continue;
        if (shown.inGame) p->StartPlaying();
        if (shown.folded) p->SetRoundStatus(PlayerRoundStatus::Folded);
        p->SetCards(ZidoDizi::Cards(shown.cards));
        p->SetPlayerTotalBet(static_cast<int>(shown.committed));
        p->SetIsDealer(shown.seat == s.dealer);
    }
    FollowTheSeats();
    // The hand in progress as far as this client may see it.
    if (s.round > 0) dealer->Show(Rules::RoundOver{0, s.round - 1});
    // The rest brings the dealer to the present by replaying events. In round 2 it is told that
    // round 1 is over, then the pot and bet, then whose turn runs; in round 0 no round has ended
    // yet.
    dealer->Show(Rules::PotChanged{0, s.pot, s.currentBet, s.you, 0, 0});
    if (s.turn)
        dealer->Show(Rules::TurnStarted{GetWorld().NowMicros(), s.turn->seat, s.turn->deadline,
                                        s.round, s.turn->toCall});
    SetGameCount(s.game);
    Show(Dealt::Phase{s.phase, s.countdownEnds});
    // Last, so that whoever listens for Connected finds the seats, the game count and the phase in
    // place.
    SetConnectionState(ConnectionState::Connected);
}

void DealtLevelManager::Show(const Dealt::Phase& phase) {
    if (phase.phase == "starting") {
        _countdownEnds = phase.countdownEnds;
        SetCurrentState(State::Starting);
        // Works out the time left at once, so the countdown does not show its old value until the
        // next frame.
        Update();
    } else if (phase.phase == "playing") {
        SetCurrentState(State::Playing);
    } else {
        // Any phase other than the two above counts as waiting, an unknown one too.
        SetCurrentState(State::Waiting);
    }
}

void DealtLevelManager::Show(const Dealt::SeatStatus& status) {
    if (Player* p = SeatAt(status.seat))
        p->SetConnectionText(status.connected ? "" : DISCONNECTED_TEXT);
}

void DealtLevelManager::Show(const Dealt::Refused& refused) {
    engine::Log("The table refused " + refused.request + ": " + refused.reason);
    if (refused.request != "sit" && refused.request != "join") return;
    // A seat the service held for this account came back at the sign-in, before the service read
    // the sit this client sent as it connected: that sit is refused, and the seat it already
    // has is the one the player wants.
    if (!_tableId.empty()) return;
    // What the table screen tells the player, as at a relayed table.
    using Relayed = MultiPlayer::LevelManager;
    // The service's reason is free text, so it is searched for known phrases.
    const auto says = [&](const char* text) {
        return refused.reason.find(text) != std::string::npos;
    };
    // The order matters: too few chips is told for both requests, any other refused sit gives the
    // general message, and the last three answers are for a join. A join refused with a reason
    // that contains "full" gives TABLE_FULL_MESSAGE.
    const char* message = says("not enough chips")   ? NOT_ENOUGH_CHIPS_MESSAGE
                          : refused.request == "sit" ? NO_TABLE_MESSAGE
                          : says("full")             ? Relayed::TABLE_FULL_MESSAGE
                          : says("already sit")      ? Relayed::ALREADY_SEATED_MESSAGE
                                                     : Relayed::ROOM_GONE_MESSAGE;
    SetCurrentState(State::Over);
    TableUnavailable()(message);
}

void DealtLevelManager::Show(const Dealt::Joined& joined) {
    MakeSeat(joined.seat, joined.name, joined.avatarUrl, joined.balance);
    FollowTheSeats();
}

void DealtLevelManager::Show(const Dealt::TableClosed& closed) {
    engine::Log("The table was called off (" + closed.reason + "); this seat left it with " +
                std::to_string(closed.balance));
    SetConnectionState(ConnectionState::DisConnected);
}

void DealtLevelManager::Show(const Rules::Event& event) {
    auto* dealer = GameDealer::Instance();
    if (!dealer) return;
    if (const auto* chat = std::get_if<Rules::ChatSent>(&event)) {
        // Chat ends here and does not reach the dealer. A line from a seat that is empty by now is
        // dropped.
        if (Player* p = SeatAt(chat->seat)) p->GotMessage(p, chat->text);
        return;
    }
    if (const auto* started = std::get_if<Rules::GameStarted>(&event)) {
        // The service reset its seats before this deal; so does every client.
        for (const auto& p : players)
            if (p) p->ResetForNextGame();
        SetGameCount(started->game);
        OnGameStarted();
    }
    // The order around this call matters. A new game's resets come before it, so they cannot wipe
    // what the dealer shows for the new deal. A leaving seat is removed after it, while the dealer
    // can still find the player the event speaks of.
    dealer->Show(event);
    if (const auto* left = std::get_if<Rules::SeatLeft>(&event)) {
        RemoveSeat(left->seat);
        FollowTheSeats();
    }
}

}  // namespace ZidoDizi::MultiPlayer

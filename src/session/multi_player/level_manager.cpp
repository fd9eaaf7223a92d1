/*
 * Runs an online table over the room service, with one client as master. State, countdown and game
 * count are room properties that the master writes and each client reads, so a new master can
 * carry on from them. The master promises a seat to each arrival and calls OnJoinedPlayerIn on all
 * clients; the newcomer then makes its own seat object, and the others place it when it appears.
 * Slots in `players` are seat views turned by `_myOffset`, while real indices are what travels
 * between clients. The master also brings in fillers while too few sit, starts the countdown at
 * two available seats and has the dealer deal.
 */
#include "session/multi_player/level_manager.h"

#include <algorithm>
#include <sstream>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/network_view.h"
#include "platform/room_service.h"
#include "session/game_constants.h"
#include "session/game_manager.h"
#include "session/player_properties.h"
#include "session/room_properties.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"
#include "table/rule_set_choice.h"

namespace ZidoDizi::MultiPlayer {
namespace {

// Kept with the World rather than in the driver, so a listener can subscribe whether or not a
// driver exists.
struct DriverEvents {
    engine::Event<bool> atTableChanged;
};

// Hosts the routines that must outlive a stopped countdown.
class SeatRoutineHost : public engine::Component {};

// Gives at least one entry, which CreateFakePlayer relies on when it reads the front. "a,b" gives
// a and b, "a," gives a and an empty entry, and an empty text gives one empty entry.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) parts.push_back(part);
    if (parts.empty() || (!text.empty() && text.back() == ',')) parts.emplace_back();
    return parts;
}

std::string Join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (id.empty()) continue;  // the empty entry of an empty list is no id
        if (!out.empty()) out += ",";
        out += id;
    }
    return out;
}

// Seat objects of the scene, without those destroyed this frame (a player who just left).
std::vector<Player*> LiveSeats() {
    auto seats = engine::World::Current().FindObjectsOfType<Player>();
    std::erase_if(seats, [](Player* p) { return p->GetGameObject().IsDestroyPending(); });
    return seats;
}

// The name of the rules the player chose: rooms are matched and created by it.
std::string ChosenRulesName() {
    return std::string(Rules::RuleSetName(ChosenRuleSet()));
}

// The number of adapters sets the number of seat slots. Without a manager the list is empty, and
// so is the table.
std::vector<PlayerAdapter*> Adapters() {
    auto* manager = PlayerAdapterManager::Instance();
    return manager ? manager->PlayerAdapters() : std::vector<PlayerAdapter*>{};
}

}  // namespace

engine::Event<bool>& LevelManager::AtTableChanged() {
    return engine::World::Current().Static<DriverEvents>().atTableChanged;
}

platform::RoomService& LevelManager::Rooms() const {
    return platform::RoomService::Of(GetWorld());
}

bool LevelManager::IsMaster() const {
    return Rooms().IsMasterClient();
}

// ---- shared session values ------------------------------------------------------------------

LevelManager::State LevelManager::CurrentState() const {
    // Before the room has a value this reads 0, which is State::None.
    return static_cast<State>(RoomProperties::GetInt(RoomKeys::LEVEL_MANAGER_CURRENT_STATE, 0));
}
// On a client that is not the master this does nothing, so shared code may call it anywhere. The
// same goes for the two setters below.
void LevelManager::SetCurrentState(State state) {
    if (IsMaster())
        RoomProperties::SetInt(RoomKeys::LEVEL_MANAGER_CURRENT_STATE, static_cast<int>(state));
}
float LevelManager::TimeLeftToRestart() const {
    return RoomProperties::GetFloat(RoomKeys::TIME_LEFT_TO_RESTART, 0);
}
void LevelManager::SetTimeLeftToRestart(float seconds) {
    if (IsMaster()) RoomProperties::SetFloat(RoomKeys::TIME_LEFT_TO_RESTART, seconds);
}
int LevelManager::GameCount() const {
    return RoomProperties::GetInt(RoomKeys::GAME_COUNT, 0);
}
void LevelManager::SetGameCount(int count) {
    if (IsMaster()) RoomProperties::SetInt(RoomKeys::GAME_COUNT, count);
}

void LevelManager::SetConnectionState(ConnectionState state) {
    if (state == _connectionState) return;
    _connectionState = state;
    ConnectionStateChanged()(state);
}

// The message is kept as well as raised, so it is not lost if nobody listens at that moment.
void LevelManager::Unavailable(const std::string& message) {
    engine::Log("Multiplayer: " + message);
    _unavailableMessage = message;
    TableUnavailable()(message);
}

// ---- seats ----------------------------------------------------------------------------------

Player* LevelManager::MyPlayer() const {
    // Looks for the local mark among the scene's seats instead of reading slot 0, so the answer
    // does not depend on the slots being filled.
    for (auto* p : LiveSeats())
        if (p->LocalPlayer()) return p;
    return nullptr;
}

std::vector<Player*> LevelManager::FakePlayers() const {
    std::vector<Player*> out;
    for (const auto& p : _fakePlayers)
        if (p) out.push_back(p.Get());
    return out;
}

std::vector<Player*> LevelManager::Seats() const {
    return SeatList();
}

// Empty slots stay in the list as null, so the position is still the seat view. Callers must test
// each entry.
std::vector<Player*> LevelManager::SeatList() const {
    std::vector<Player*> out;
    for (const auto& p : players) out.push_back(p.Get());
    return out;
}

// With five seats and `_myOffset` = 3, real seat 4 is view 1, and real seat 1 gives -2 + 5 = 3.
// Before the slots exist the result can be negative, so callers check the range before they index.
int LevelManager::RealIndexToThisIndex(int index) const {
    const int n = static_cast<int>(players.size());
    const int v = index - _myOffset;
    return v < 0 ? v + n : v;
}

// The inverse mapping: with the same offset, view 3 is (3 + 3) % 5 = 1. Without slots the index
// comes back unchanged, as % by 0 is undefined.
int LevelManager::ThisIndexToRealIndex(int index) const {
    const int n = static_cast<int>(players.size());
    return n == 0 ? index : (index + _myOffset) % n;
}

std::string LevelManager::InvitationTable() const {
    const platform::Room* room = Rooms().CurrentRoom();
    return room ? room->name : std::string();
}

// Looks at the people in the room, not at seat objects, so someone whose seat has not appeared yet
// counts too. The local player is passed over.
bool LevelManager::SeatsAccount(const std::string& accountId) const {
    const platform::Room* room = Rooms().CurrentRoom();
    if (!room) return false;
    for (const auto& p : room->players)
        if (!p.isLocal && CodeExtensions::GetBackendId(p) == accountId) return true;
    return false;
}

// Counts placed seats whose status is Available. Empty slots and players in a game or out of chips
// add nothing, and this is the number that decides whether a game can start.
int LevelManager::AvailableSeats() const {
    int n = 0;
    for (const auto& p : players) n += p && p->Status() == PlayerStatus::Available;
    return n;
}

// An empty slot is not enough. A seat promised to someone whose object has not arrived must count
// as taken, or two people who join in quick succession would be sent to the same seat.
bool LevelManager::SeatFree(int realIndex) const {
    const int v = RealIndexToThisIndex(realIndex);
    if (v < 0 || v >= static_cast<int>(players.size())) return false;
    return !players[v] && !_promised.contains(realIndex);
}

// Goes round from this client's own seat, not from real seat 0: with `_myOffset` = 2 and five
// seats it tries 2, 3, 4, 0, 1. Gives -1 at a full table.
int LevelManager::LowestFreeView() const {
    for (int v = 0; v < static_cast<int>(players.size()); ++v)
        if (SeatFree(ThisIndexToRealIndex(v))) return v;
    return -1;
}

// The promise ends here, since the filled slot now keeps the seat taken. It is looked up by the
// seat's own index, so that index must be set before the call.
void LevelManager::Place(Player* seat, int view) {
    if (view < 0 || view >= static_cast<int>(players.size())) return;
    const auto adapters = Adapters();
    PlayerAdapter* adapter = view < static_cast<int>(adapters.size()) ? adapters[view] : nullptr;
    if (adapter) adapter->SetActive(true);
    seat->SetPlayerAdapter(adapter);
    players[view] = seat;
    _promised.erase(seat->Index());
}

// Builds the slots again from the scene, as needed whenever `_myOffset` changes, because the old
// slots were turned by the old offset. A seat with status None has not received its values yet and
// is left for later.
void LevelManager::PlaceEverySeat() {
    players.assign(Adapters().size(), nullptr);
    for (auto* seat : LiveSeats())
        if (seat->Status() != PlayerStatus::None) Place(seat, RealIndexToThisIndex(seat->Index()));
}

// A seat whose "OnJoinedPlayerIn" this client never heard (it joined later than the call, or its
// placement routine gave up) is placed from its own replicated index once it is complete.
void LevelManager::PlaceStraySeats() {
    // Until this client is connected its offset may not be known, and seats would land in the
    // wrong views.
    if (_connectionState != ConnectionState::Connected) return;
    for (auto* seat : LiveSeats()) {
        if (seat->Status() == PlayerStatus::None) continue;
        const int v = RealIndexToThisIndex(seat->Index());
        if (v < 0 || v >= static_cast<int>(players.size()) || players[v]) continue;
        // A seat that already has a slot must not get a second one, or it would be counted and
        // dealt to twice.
        if (std::any_of(players.begin(), players.end(),
                        [seat](const engine::Ref<Player>& p) { return p.Get() == seat; }))
            continue;
        Place(seat, v);
    }
}

void LevelManager::AssignSeat(int id, int expectedIndex) {
    if (!IsMaster()) return;
    // The first call can come before any slots exist, and without them no seat would be free.
    if (players.empty()) players.assign(Adapters().size(), nullptr);
    int seat = -1;
    // A wish counts from seat 1 up; -1 stands for no wish. If seat 3 is asked for and free, it is
    // given; if it is taken, the lowest free view is used instead.
    if (expectedIndex >= 1 && expectedIndex < static_cast<int>(players.size()) &&
        SeatFree(expectedIndex))
        seat = expectedIndex;
    if (seat < 0) {
        const int v = LowestFreeView();
        seat = v < 0 ? NO_SEAT : ThisIndexToRealIndex(v);
    }
    if (seat == NO_SEAT)
        engine::Log("Multiplayer: no free seat for player " + std::to_string(id));
    else
        _promised[seat] = id;
    // Sent even when there is no seat, because NO_SEAT is how the player learns that the table is
    // full. The call reaches the master as well, which is how the room's creator gets its own
    // seat.
    if (auto* view = GetComponent<platform::NetworkView>())
        view->Rpc(ON_JOINED_PLAYER_IN, platform::RpcTarget::All, {id, seat});
}

void LevelManager::OnJoinedPlayerIn(int playerId, int index) {
    // Runs on the separate host because StopGameStarterCounter stops all the driver's own
    // routines. A countdown called off at the wrong moment would otherwise leave a player without
    // a seat.
    if (auto* host = _seatRoutines.Get())
        host->StartRoutine(OnJoinedPlayerInEnumerator(playerId, index));
}

engine::Routine LevelManager::OnJoinedPlayerInEnumerator(int playerId, int index) {
    if (players.empty()) players.assign(Adapters().size(), nullptr);
    const int me = Rooms().LocalPlayer().actorNumber;
    if (index == NO_SEAT) {
        // The call goes to all clients, but the message concerns just the player who was turned
        // away.
        if (playerId == me) Unavailable(TABLE_FULL_MESSAGE);
        co_return;
    }
    if (playerId == me) {
        _toldMySeat = true;
        // From here on this client's real seat is view 0. Slots filled before this were turned by
        // another offset, which is why PlaceEverySeat follows below.
        _myOffset = index;
        const double since = GetWorld().TimeSinceStart();
        // Waits for the seats of the people already here: with three in the room, two are
        // expected; alone, none, and the wait ends at once. SEATS_ARRIVAL_WAIT bounds it, so one
        // seat that never comes cannot block this client.
        co_await engine::WaitUntil{[this, since] {
            const platform::Room* room = Rooms().CurrentRoom();
            const int expected = room ? room->PlayerCount() - 1 : 0;
            return static_cast<int>(LiveSeats().size()) >= expected ||
                   GetWorld().TimeSinceStart() - since >= SEATS_ARRIVAL_WAIT;
        }};
        // The room may have been left during the wait, and a seat must not be made outside one.
        if (!Rooms().InRoom()) co_return;
        PlaceEverySeat();
        engine::GameObject* o = Rooms().Instantiate("Player");
        Player* seat = o ? o->GetComponent<Player>() : nullptr;
        if (!seat) {
            engine::Log("Multiplayer: this client's seat could not be made");
            co_return;
        }
        // Index and id go in before the status, because clients ignore a seat whose status is None
        // and read its index once it has another.
        seat->SetIndex(index);
        seat->SetId(playerId);
        seat->SetStatus(PlayerStatus::Available);
        const std::string nick = Rooms().LocalPlayer().nickName;
        seat->SetPlayerName(nick.empty() ? GUEST_NAME : nick);
        seat->SetAvatarUrl(ResourceManager::AvatarUrl());
        Place(seat, 0);
        PlayerExtensions::SetAsLocalPlayer(*seat);
        // Comes last, since Connected lets PlaceStraySeats and the master's part of Update start
        // working with the slots.
        SetConnectionState(ConnectionState::Connected);
        co_return;
    }
    // Someone else's seat: its object arrives separately from this call, so the routine looks for
    // it frame by frame. Both ways out of the loop take this count back.
    ++_waitingPlacements;
    co_await engine::NextFrame{};
    while (true) {
        Player* found = nullptr;
        for (auto* p : LiveSeats())
            if (p->Id() == playerId) found = p;
        if (found) {
            --_waitingPlacements;
            Place(found, RealIndexToThisIndex(index));
            // The new seat may be the one that makes a game possible, so the master checks here.
            // In other states the table is already busy.
            if (CurrentState() == State::Waiting && IsMaster()) CheckPlayersAndStartGameIfCan();
            co_return;
        }
        // A filler's seat is made before its call is sent, so it is here unless it is gone
        // again; a person's seat comes while that person is in the room.
        const platform::Room* room = Rooms().CurrentRoom();
        const bool stillThere = playerId > 0 && room && room->FindPlayer(playerId);
        if (!stillThere) {
            --_waitingPlacements;
            // The player left before a seat appeared. Without dropping the promise, that seat
            // would stay blocked for later arrivals.
            for (auto it = _promised.begin(); it != _promised.end();)
                it = it->second == playerId ? _promised.erase(it) : std::next(it);
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

// ---- fillers --------------------------------------------------------------------------------

void LevelManager::CreateFakePlayer() {
    if (!IsMaster()) return;
    auto* backend = PokerBackendManager::Instance();
    if (!backend || backend->FakeUsers().empty()) return;
    if (players.empty()) players.assign(Adapters().size(), nullptr);
    const int v = LowestFreeView();
    if (v < 0) {
        engine::Log("Multiplayer: no free seat for a filler");
        return;
    }
    const auto& users = backend->FakeUsers();
    auto used = Split(RoomProperties::GetString(RoomKeys::ROOM_FAKE_USERS, ""));
    // Holds the ids not used in this room, each once, even if the backend lists a user twice.
    std::vector<std::string> free;
    for (const auto& u : users)
        if (std::find(used.begin(), used.end(), u.Id()) == used.end() &&
            std::find(free.begin(), free.end(), u.Id()) == free.end())
            free.push_back(u.Id());
    const User* user = nullptr;
    if (!free.empty()) {
        const std::string id =
            free[GetWorld().GameRandom().Range(0, static_cast<int>(free.size()))];
        for (const auto& u : users)
            if (u.Id() == id && !user) user = &u;
        used.push_back(id);
    } else {
        // Every id has been used, so the list starts over with its oldest entry. With users A and
        // B and a list "A,B", A is taken and the list becomes "A", so the next filler is B.
        for (const auto& u : users)
            if (u.Id() == used.front() && !user) user = &u;
        // The list may hold an id that this client's backend does not know, for example one
        // written by an earlier master. The first known user stands in then.
        if (!user) user = &users.front();
        used = {user->Id()};
    }
    RoomProperties::SetString(RoomKeys::ROOM_FAKE_USERS, Join(used));

    const int r = ThisIndexToRealIndex(v);
    // A filler is made as an object of the room, not of this client. AdoptFillers recognises it by
    // that once another client is master.
    engine::GameObject* o = Rooms().Instantiate("Player", true);
    Player* seat = o ? o->GetComponent<Player>() : nullptr;
    if (!seat) return;
    // A filler's id is its seat object's view id, negated: view ids are unique in the room and
    // actor numbers are positive, so no two seats can ever share an id.
    const int id = -o->GetComponent<platform::NetworkView>()->ViewId();
    seat->SetIndex(r);
    seat->SetId(id);
    seat->SetStatus(PlayerStatus::Available);
    seat->SetPlayerName(user->Name());
    seat->SetAvatarUrl(user->AvatarUrl());
    const auto room = RoomInfo();
    // A filler brings the chips of the stake level, or the usual starting balance when the room
    // names no level.
    seat->SetPlayerBalance(room ? room->Chips() : Player::INITIAL_BALANCE);
    Place(seat, v);
    PlayerExtensions::SetAsAIPlayer(*seat);
    _fakePlayers.push_back(seat);
    // The master hears this call too. It finds the seat already in place, puts it in the same slot
    // again and then checks whether a game can start, so a filler sets off the countdown the way a
    // person does.
    if (auto* view = GetComponent<platform::NetworkView>())
        view->Rpc(ON_JOINED_PLAYER_IN, platform::RpcTarget::All, {id, r});
}

// Holds a Ref across the delay, so a seat that has gone meanwhile reads as null and is not
// destroyed twice.
engine::Routine LevelManager::DeletePlayer(engine::Ref<Player> seat, float delay) {
    co_await engine::WaitSeconds{delay};
    if (Player* p = seat.Get()) Rooms().Destroy(&p->GetGameObject());
}

// The fillers of a master that left keep playing: the new master plays them.
void LevelManager::AdoptFillers() {
    for (auto* seat : LiveSeats()) {
        auto* view = seat->GetComponent<platform::NetworkView>();
        // Skips the seats of people, which are not room objects.
        if (!view || !view->IsRoomObject() || !view->Networked()) continue;
        if (std::any_of(_fakePlayers.begin(), _fakePlayers.end(),
                        [seat](const engine::Ref<Player>& p) { return p.Get() == seat; }))
            continue;
        // A seat that already has an AI controller must not get another, or two would play the
        // same hand.
        if (!seat->GetComponent<AIPlayerController>()) PlayerExtensions::SetAsAIPlayer(*seat);
        // A filler that is out of the game is not tracked again. Its removal is scheduled here,
        // since the old master's own timer went with it.
        if (seat->Status() != PlayerStatus::GameOver)
            _fakePlayers.push_back(seat);
        else if (auto* host = _seatRoutines.Get())
            host->StartRoutine(DeletePlayer(seat, FILLER_REMOVE_DELAY));
    }
}

// ---- games ----------------------------------------------------------------------------------

void LevelManager::CheckPlayersAndStartGameIfCan() {
    if (!IsMaster()) return;
    // Any check restarts the wait for a filler, even one that finds too few seats, so a person who
    // has just sat down leaves time for others to follow.
    _waitingElapsedForPlayers = 0;
    if (AvailableSeats() > 1) StartGameStarterCounter(COUNTDOWN);
}

void LevelManager::StartTheGame() {
    StartRoutine(StartTheGameEnumerator());
}

engine::Routine LevelManager::StartTheGameEnumerator() {
    // Seats are cleared first and given RESET_WAIT to settle before the deal. The state is still
    // Starting meanwhile, so Update can stop this routine if the table empties.
    for (auto* p : SeatList())
        if (p) p->ResetForNextGame();
    co_await engine::WaitSeconds{RESET_WAIT};
    // Players may have left during the wait. Back in Waiting, the table gathers players and
    // fillers again.
    if (AvailableSeats() < 2) {
        SetCurrentState(State::Waiting);
        co_return;
    }
    if (auto* dealer = GameDealer::Instance()) dealer->StartGame(SeatList());
    SetGameCount(GameCount() + 1);
    SetCurrentState(State::Playing);
}

engine::Routine LevelManager::GameDealerOnGameCompletedCor() {
    // The first wait leaves the result on the table, and the second lets the reset settle before
    // seats are counted. The state turns to Waiting before the countdown, which then sets it to
    // Starting.
    co_await engine::WaitSeconds{NEXT_GAME_WAIT};
    for (auto* p : SeatList())
        if (p) p->ResetForNextGame();
    co_await engine::WaitSeconds{RESET_WAIT};
    SetCurrentState(State::Waiting);
    // Slot 0 is the master's own seat. If it is empty or out of the game, no countdown starts here
    // and the table stays in Waiting.
    Player* mine = players.empty() ? nullptr : players.front().Get();
    if (mine && mine->Status() != PlayerStatus::GameOver && AvailableSeats() > 1)
        StartGameStarterCounter(COUNTDOWN);
}

// The room's eights, true when it never said (as at creation), and its rules, the seed's when it
// never said (a room of a game before the rule sets): a new master deals the same game.
void LevelManager::TakeRoomSettings() {
    auto* dealer = GameDealer::Instance();
    if (!dealer) return;
    dealer->SetIncludeEight(RoomProperties::GetBool(RoomKeys::INCLUDE_EIGHT, true));
    const std::string seed(Rules::RuleSetName(Rules::RuleSet::Seed));
    dealer->SetRuleSet(RuleSetOrSeed(RoomProperties::GetString(RoomKeys::RULE_SET, seed)));
}

// Settled: the dealer's last game has been paid out (or already reset) and no new one is dealt:
// every seat still in it has its result.
bool LevelManager::GameSettled() const {
    auto* dealer = GameDealer::Instance();
    if (!dealer || dealer->PlayStatus() != GamePlayStatus::GameCompleted) return false;
    // One seat still playing, not folded and without a result is enough to say that the payout is
    // unfinished.
    for (auto* p : SeatList())
        if (p && p->Status() == PlayerStatus::Playing &&
            p->RoundStatus() != PlayerRoundStatus::Folded && !p->PlayerGameResult())
            return false;
    return true;
}

engine::Routine LevelManager::OnMasterClientSwitchEnumerator() {
    // The slots come first, because adopting fillers and handing out seats both read them.
    PlaceEverySeat();
    TakeRoomSettings();
    AdoptFillers();
    _waitingElapsedForPlayers = 0;
    // The old master left before it told this client where to sit: it seats itself.
    if (!_toldMySeat) {
        const platform::RoomPlayer& me = Rooms().LocalPlayer();
        AssignSeat(me.actorNumber, CodeExtensions::GetExpectedIndex(me));
    }
    const State state = CurrentState();
    if (state == State::Starting) {
        // Takes up the countdown where the room's value stands: if the old master left at 3.5
        // seconds, this one goes on from 3.5.
        StartGameStarterCounter(TimeLeftToRestart());
    } else if (state == State::Playing) {
        // Gives the old master's last values time to arrive before they are judged, then places
        // the seats again, since some may have come or gone.
        co_await engine::WaitSeconds{HANDOVER_WAIT};
        PlaceEverySeat();
        // A settled game needs just the pause and reset that the old master can no longer run. An
        // unsettled one goes to the dealer to be played on.
        if (GameSettled())
            StartRoutine(GameDealerOnGameCompletedCor());
        else if (auto* dealer = GameDealer::Instance())
            dealer->HandleMasterClientSwitch(SeatList());
    }
}

// ---- connection -----------------------------------------------------------------------------

void LevelManager::Awake() {
    ZidoDizi::LevelManager::Awake();
    // Must exist before any seat call arrives, as OnJoinedPlayerIn drops the call without it.
    _seatRoutines = GetGameObject().AddComponent<SeatRoutineHost>();
    auto* view = GetComponent<platform::NetworkView>();
    if (!view) {
        view = GetGameObject().AddComponent<platform::NetworkView>();
        // The id is a fixed constant, so the driver's view has the same one on each client and
        // calls between them find their target.
        view->SetSceneViewId(VIEW_ID);
    }
    view->RegisterRpc(ON_JOINED_PLAYER_IN, [this](const platform::RpcArgs& args) {
        const int* id = platform::NetworkView::IntArg(args, 0);
        const int* index = platform::NetworkView::IntArg(args, 1);
        // The values come from another client, so they are checked before use. NO_SEAT passes,
        // since it is a proper answer; anything below it, or from MAX_PLAYERS up, is dropped.
        if (!id || !index || *index < NO_SEAT || *index >= MAX_PLAYERS) {
            engine::Log("Multiplayer: a malformed OnJoinedPlayerIn; dropped");
            return;
        }
        OnJoinedPlayerIn(*id, *index);
    });
    // Attached after the handler is registered, so a call that arrives from then on finds it.
    Rooms().AttachSceneView(*view);
}

void LevelManager::Start() {
    StartRoutine(StartUp());
}

engine::Routine LevelManager::StartUp() {
    AtTableChanged()(true);
    // The dealer and the adapters may wake after this driver. Slots are sized by the adapters and
    // the dealer is listened to below, so both must be there before connecting.
    co_await engine::WaitUntil{
        [] { return PlayerAdapterManager::Instance() && GameDealer::Instance(); }};
    Listen(GameDealer::Instance()->GameCompleted, [this] {
        // Asked when the game ends, not when listening begins, because the master can change in
        // between.
        if (IsMaster()) StartRoutine(GameDealerOnGameCompletedCor());
    });
    co_await ConnectTheGame();
}

engine::Routine LevelManager::ConnectTheGame() {
    const LoadGameData data = GameManager::GetLoadGameData();
    SetConnectionState(ConnectionState::Connecting);
    auto& rooms = Rooms();
    if (!rooms.IsConnected()) {
        // In any other unconnected state a connection attempt is already under way, and a second
        // one is not started.
        if (rooms.State() == platform::RoomConnection::Disconnected)
            rooms.Connect(GameConstants::GAME_VERSION);
        // OnDisconnected sets the state that ends this wait when the connection fails, so the
        // routine does not hang.
        co_await engine::WaitUntil{[this] {
            return Rooms().InLobby() || Rooms().InRoom() ||
                   _connectionState == ConnectionState::DisConnected;
        }};
        if (_connectionState == ConnectionState::DisConnected) co_return;
    }
    // The backend's display name; signed out, the name the room service already has, if any.
    auto* backend = PokerBackendManager::Instance();
    std::string name = backend ? backend->PlayerName() : std::string();
    // The name falls back step by step: the backend's, then the room service's, then GUEST_NAME.
    if (name.empty()) name = rooms.LocalPlayer().nickName;
    rooms.SetNickName(name.empty() ? GUEST_NAME : name);
    const platform::RoomPlayer& me = rooms.LocalPlayer();
    // Until the backend session names the account, the room service's own id stands for it.
    CodeExtensions::SetBackendId(me, me.userId);
    // Set before joining, because the master reads the wish as soon as this player enters. No wish
    // is stored as -1, which AssignSeat passes over.
    CodeExtensions::SetExpectedIndex(me, data.ExpectIndex.value_or(-1));
    if (rooms.InRoom()) co_return;
    if (!data.ExpectRoomId || data.ExpectRoomId->empty()) {
        // Eights, stake level and rules must all match. When no such room can be joined,
        // OnJoinRandomFailed opens one with the same three values.
        rooms.JoinRandomRoom({{RoomKeys::INCLUDE_EIGHT, Settings::IncludeEight()},
                              {RoomKeys::ROOM_INFO, data.RoomInfoId},
                              {RoomKeys::RULE_SET, ChosenRulesName()}},
                             MAX_PLAYERS);
    } else {
        rooms.JoinRoom(*data.ExpectRoomId);
    }
}

void LevelManager::CreateRoom() {
    platform::RoomOptions options;
    options.maxPlayers = MAX_PLAYERS;
    options.customProperties = {{RoomKeys::INCLUDE_EIGHT, Settings::IncludeEight()},
                                {RoomKeys::ROOM_INFO, GameManager::RoomInfo()},
                                {RoomKeys::RULE_SET, ChosenRulesName()}};
    // These must be the keys that ConnectTheGame asks for, or later players could not be matched
    // to this room.
    options.listedProperties = {RoomKeys::INCLUDE_EIGHT, RoomKeys::ROOM_INFO, RoomKeys::RULE_SET};
    options.isVisible = true;
    Rooms().CreateRoom("", options);
}

void LevelManager::OnJoinRandomFailed(int code, const std::string&) {
    // A table of its own would seat the account twice at this stake.
    if (code == static_cast<int>(platform::RoomError::AlreadySeated))
        return Unavailable(ALREADY_SEATED_MESSAGE);
    CreateRoom();
}

// Unlike a failed random join, this opens no new room: the player wanted one particular table, so
// the reason is told instead.
void LevelManager::OnJoinRoomFailed(int code, const std::string& reason) {
    engine::Log("Multiplayer: the invited room could not be joined (" + reason + ")");
    switch (static_cast<platform::RoomError>(code)) {
        case platform::RoomError::RoomFull:
            return Unavailable(TABLE_FULL_MESSAGE);
        case platform::RoomError::AlreadySeated:
            return Unavailable(ALREADY_SEATED_MESSAGE);
        default:
            return Unavailable(ROOM_GONE_MESSAGE);
    }
}

void LevelManager::OnCreateRoomFailed(int, const std::string& reason) {
    engine::Log("Multiplayer: no room could be created (" + reason + ")");
    Unavailable(NO_TABLE_MESSAGE);
}

// The creator is the first master. It puts the room in Waiting, hands the room's settings to its
// dealer and seats itself by the same call that later arrivals get.
void LevelManager::OnCreatedRoom() {
    SetCurrentState(State::Waiting);
    TakeRoomSettings();
    const platform::RoomPlayer& me = Rooms().LocalPlayer();
    AssignSeat(me.actorNumber, CodeExtensions::GetExpectedIndex(me));
}

void LevelManager::OnPlayerEnteredRoom(int actorNumber) {
    if (!IsMaster()) return;
    const platform::Room* room = Rooms().CurrentRoom();
    const platform::RoomPlayer* player = room ? room->FindPlayer(actorNumber) : nullptr;
    // A player who is no longer in the room's list is treated as having no wish.
    AssignSeat(actorNumber, player ? CodeExtensions::GetExpectedIndex(*player) : -1);
}

// Frees a seat promised to someone who left before taking it. Placed seats are not touched here.
void LevelManager::OnPlayerLeftRoom(int actorNumber) {
    for (auto it = _promised.begin(); it != _promised.end();)
        it = it->second == actorNumber ? _promised.erase(it) : std::next(it);
}

void LevelManager::OnDisconnected(const std::string& cause) {
    // Leaving on purpose may end the connection too, and that is not reported as a loss.
    if (_leftTheRoom) return;
    engine::Log("Multiplayer: disconnected (" + cause + ")");
    SetConnectionState(ConnectionState::DisConnected);
}

void LevelManager::OnMasterClientSwitched(int newMasterActorNumber) {
    // Every client may hear of the change, but just the new master takes over the table.
    if (newMasterActorNumber != Rooms().LocalPlayer().actorNumber) return;
    engine::Log("Multiplayer: this client is the master now");
    StartRoutine(OnMasterClientSwitchEnumerator());
}

// ---- the per-frame tick ---------------------------------------------------------------------

void LevelManager::Update() {
    // Drops fillers whose objects are gone. One that is out of the game leaves the list as its
    // removal is scheduled, so the next frame does not schedule it again.
    for (auto it = _fakePlayers.begin(); it != _fakePlayers.end();) {
        Player* p = it->Get();
        if (!p) {
            it = _fakePlayers.erase(it);
        } else if (p->Status() == PlayerStatus::GameOver) {
            if (auto* host = _seatRoutines.Get())
                host->StartRoutine(DeletePlayer(*it, FILLER_REMOVE_DELAY));
            it = _fakePlayers.erase(it);
        } else {
            ++it;
        }
    }
    PlaceStraySeats();
    // From here on the master alone acts, and not before its own seat is in place.
    if (!IsMaster() || _connectionState != ConnectionState::Connected) return;
    const State state = CurrentState();
    if (state == State::Starting && AvailableSeats() <= 1) StopGameStarterCounter();
    // Reads the state anew instead of using `state`, because the line above may just have turned
    // Starting into Waiting.
    if (CurrentState() == State::Waiting) {
        _waitingElapsedForPlayers += GetWorld().DeltaTime();
        // One filler comes per FILLER_WAIT spent waiting. Once two seats are available the
        // countdown leaves Waiting, and no more time adds up.
        if (_waitingElapsedForPlayers > FILLER_WAIT) {
            CreateFakePlayer();
            _waitingElapsedForPlayers = 0;
        }
    }
}

void LevelManager::OnDestroy() {
    AtTableChanged()(false);
    // Set before the room is left, so that OnDisconnected already sees it if leaving brings a
    // disconnection.
    _leftTheRoom = true;
    auto& rooms = Rooms();
    if (rooms.InRoom()) rooms.LeaveRoom();
    ZidoDizi::LevelManager::OnDestroy();
}

}  // namespace ZidoDizi::MultiPlayer

#include "app/bot_command.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/command_output.h"
#include "app/embedded_rooms.h"
#include "app/scenes.h"
#include "app/simulation.h"
#include "cards/card_notation.h"
#include "engine/log.h"
#include "engine/text.h"
#include "menu/shared_ui_manager.h"
#include "platform/backend_service.h"
#include "platform/device_identity.h"
#include "platform/local/local_room_client.h"
#include "platform/net/http_backend_service.h"
#include "platform/net/net_room_client.h"
#include "platform/net/net_table_client.h"
#include "platform/realtime_auth.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "session/room_properties.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "ui/pop_up_panel.h"

namespace app {
namespace {

constexpr const char* WHO = "shortstud bot";
using namespace ZidoDizi;
using Driver = ZidoDizi::LevelManager;

volatile std::sig_atomic_t botStop = 0;
extern "C" void OnBotStop(int signal) {
    botStop = signal;
}

struct BotArgs {
    std::string server;  // a shortstud-server's http(s) address; empty: the relay in this process
    std::string stake;
    std::string room;         // an invitation: the room to join
    std::optional<int> seat;  // an invitation: the real seat index it offered
    int games = 0;            // 0: until the bot is out of chips
    int bots = 1;
    // The first bot's seed, the next bots' one more each; without it each bot draws its own.
    std::optional<std::uint64_t> seed;
    double step = 1.0 / 30.0;
    double speed = -1;
    // The betting the bots ask for, by its rule set's name: they meet only at tables of it.
    std::string rules = Settings::SEED_RULES;  // game seconds per real second; 0: as fast as it
                                               // goes; < 0: the default
    bool json = false;
    bool events = false;
    // Tables run by their master client on the relay, not dealt by the table service.
    bool relayed = false;
    // Where each bot keeps its device id, to sign in as the same guest the next run; empty: a new
    // guest every run.
    std::string deviceFolder;
};

// One line of output, in both forms.
struct Line {
    engine::Json json;
    std::string text;
};

// A device id nobody else has: every bot is a new guest of the server, and its id is kept
// nowhere, so no bot run ever signs in as the person's own account.
std::string FreshDeviceId() {
    std::random_device random;
    std::string id = "bot-";
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        id += part;
    }
    return id;
}

// The device id bot `number` keeps in its own folder under `folder` (made there the first time,
// readable by its owner only: whoever has it signs in as that guest), or a fresh one when no
// folder is given; empty with `error` set when none could be kept.
std::string BotDeviceId(const std::string& folder, int number, std::string& error) {
    if (folder.empty()) return FreshDeviceId();
    const auto own = std::filesystem::path(folder) / ("bot-" + std::to_string(number));
    const std::string id = platform::LoadOrMakeDeviceId(own.string(), error);
    return id.empty() ? id : "bot-" + id;
}

// What a bot's random numbers start from: the seed asked for, or the system's random source,
// so that bots of different runs and processes do not all deal the same games.
std::uint64_t BotSeed(const std::optional<std::uint64_t>& asked, int number) {
    if (asked) return *asked + static_cast<std::uint64_t>(number - 1);
    std::random_device random;
    return (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

// Hears the last state of a seat as it leaves this client's table: the seat is torn down after
// every message that came before its departure was applied.
class SeatWatch : public engine::Component {
  public:
    void Watch(Player* seat, std::function<void(const Player&)> gone) {
        _seat = seat;
        _gone = std::move(gone);
    }

  protected:
    void OnDestroy() override {
        // The seat component is torn down in the same pass; its fields live until the objects
        // are reaped at the end of it.
        if (_seat && _gone) _gone(*_seat);
    }

  private:
    Player* _seat = nullptr;
    std::function<void(const Player&)> _gone;
};

// The table as everybody sees it at the settlement, from the seats' replicated state rather than
// their views: the views of another client may still be turning a card or clearing a fold.
// Folded seats show none; the face-down card shows only when the hands were turned up.
void ShowTable(const std::vector<Player*>& seats, GameRecord& r) {
    r.showdown = r.winType != Model::HandType::None;
    for (auto* p : seats) {
        std::vector<std::string> cards;
        if (p->RoundStatus() != PlayerRoundStatus::Folded) {
            const auto& dealt = p->Cards();
            for (std::size_t i = 0; i < dealt.size(); ++i)
                cards.push_back(i == 0 && !r.showdown ? GameRecord::FACE_DOWN
                                                      : Model::CardNotation(dealt[i]));
        }
        r.shown.emplace_back(p->PlayerName(), std::move(cards));
    }
}

// The stake level a bot asks for (the first online one when none is named), from the title data
// of the bot's own backend: a server's, once the sign-in has fetched it, else the built-in levels.
std::optional<std::string> StakeId(const std::string& asked) {
    const auto levels = ResourceManager::RoomInfos();
    if (asked.empty()) {
        if (levels.empty()) return std::nullopt;
        return levels[levels.size() > 1 ? 1 : 0].Id();
    }
    for (const auto& level : levels)
        if (level.Id() == asked) return level.Id();
    return std::nullopt;
}

std::string NoStakeLevel(const std::string& asked, const std::string& server) {
    std::string offered;
    for (const auto& level : ResourceManager::RoomInfos())
        offered += (offered.empty() ? "" : ", ") + level.Id();
    return "no stake level \"" + asked + "\"" + (server.empty() ? "" : " at " + server) +
           (offered.empty() ? "; there are none" : "; the levels are " + offered);
}

// One client: its World with the game's scenes, seated at an online table.
class Bot {
  public:
    enum class Phase { SigningIn, Playing, Leaving, Done };

    Bot(int number, const BotArgs& args)
        : _world(std::make_unique<engine::World>(BotSeed(args.seed, number))), _args(args) {
        engine::World::Scope scope(*_world);
        const bool online = !args.server.empty();
        std::string deviceError;
        const std::string device = BotDeviceId(args.deviceFolder, number, deviceError);
        // Names go into the results by seat: bots of several processes at one table must differ.
        _name = online && !device.empty() ? "Bot " + device.substr(4, 6)
                                          : "Bot " + std::to_string(number);
        _world->App().SetDeviceUniqueIdentifier(device);
        if (online) {
            platform::net::HttpBackendOptions backend{args.server};
            // The bot's game clock may run many times faster than a server takes to start.
            backend.clock = [] {
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
            backend.progress = [this](const std::string& line) {
                std::fprintf(stderr, "%s: %s: %s\n", WHO, _name.c_str(), line.c_str());
            };
            platform::BackendService::Install(
                *_world, std::make_unique<platform::net::HttpBackendService>(*_world, backend));
            platform::RoomService::Install(
                *_world, std::make_unique<platform::net::NetRoomClient>(
                             *_world, platform::net::NetRoomOptions{.url = args.server}));
            if (!args.relayed)
                platform::TableClient::Install(
                    *_world, std::make_unique<platform::net::NetTableClient>(
                                 *_world, platform::net::NetTableOptions{.url = args.server}));
        } else {
            auto client =
                std::make_unique<platform::local::LocalRoomClient>(EmbeddedRelay(), *_world);
            client->SetNickName(_name);
            platform::RoomService::Install(*_world, std::move(client));
            if (!args.relayed) UseEmbeddedTables(*_world);
            const std::string userId = "bot-" + std::to_string(number);
            platform::SetRealtimeAuth(*_world, {userId, userId, EmbeddedRoomToken(userId)});
        }
        RegisterScenes(*_world, {.autoplay = true, .embeddedFakeUsers = true});
        PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
        Settings::SetRuleSet(args.rules);
        _unavailable = Driver::TableUnavailable().Connect(
            [this](const std::string& message) { _unavailableMessage = message; });
        _disconnected = Driver::ConnectionStateChanged().Connect([this](ConnectionState state) {
            if (state == ConnectionState::DisConnected) _lostConnection = true;
        });
        _world->LoadScene(MAIN_MENU_SCENE);
        _world->Step(args.step);
        if (device.empty()) {
            // The folder it was given cannot keep one: as bad as an argument out of range.
            _badArgument = true;
            Fail(deviceError);
            return;
        }
        if (!online) {
            SitDown();
            return;
        }
        // A new guest, named for the table; the sign-in also fetches the relay token.
        auto* backend = PokerBackendManager::Instance();
        if (!backend) {
            Fail("the game's backend session is missing");
            return;
        }
        backend->LogInAsGuest(_name, [this](std::optional<BackendError> error) {
            if (error)
                Fail("cannot sign in at " + _args.server + ": " + error->ErrorMessage);
            else
                SitDown();
        });
    }

    ~Bot() {
        // The World's teardown still calls back (seats leaving): nothing of it is wanted now.
        _disconnected.Disconnect();
        _unavailable.Disconnect();
        _closing = true;
        _world.reset();
    }
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    const std::string& Name() const { return _name; }
    bool Done() const { return _phase == Phase::Done; }
    Phase CurrentPhase() const { return _phase; }
    int Played() const { return _played; }
    // Why the bot stopped short, when it did: for the error output and the exit status.
    const std::string& Trouble() const { return _trouble; }
    // It stopped because of what it was asked (a stake level there is not).
    bool BadArgument() const { return _badArgument; }

    ConnectionState Connection() {
        engine::World::Scope scope(*_world);
        auto* d = LevelManager::Instance();
        return d ? d->GetConnectionState() : ConnectionState::None;
    }

    // One frame; what this client has just seen goes into `out`.
    void Step(double dt, std::vector<Line>& out) {
        if (_phase == Phase::Done) return;
        engine::World::Scope scope(*_world);
        _world->Step(dt);
        if (_phase == Phase::Leaving) {
            if (_world->TimeSinceStart() >= _leaveAt) _phase = Phase::Done;
            return;
        }
        if (_phase != Phase::Playing) return;
        auto* driver = LevelManager::Instance();
        auto* dealer = GameDealer::Instance();
        const bool atTable = _world->ActiveScene() == TABLE_SCENE && driver;
        if (!atTable) {
            _gone.clear();  // the table was torn down, nobody left it
            if (_sawTable && _world->ActiveScene() == MAIN_MENU_SCENE) LeftTable(out);
            return;
        }
        _sawTable = true;
        if (!_unavailableMessage.empty()) return Unavailable(out);
        Player* me = driver->MyPlayer();
        if (driver->GetConnectionState() == ConnectionState::Connected && me && !_seated) {
            _seated = true;
            Event(out, "seated",
                  {{"seat", me->Index()},
                   {"account", platform::RealtimeAuth(*_world).userId},
                   {"master", platform::RoomService::Of(*_world).IsMasterClient()},
                   {"actor", platform::RoomService::Of(*_world).LocalPlayer().actorNumber}},
                  "seated at seat " + std::to_string(me->Index()) +
                      (platform::RoomService::Of(*_world).IsMasterClient() ? " (master)" : ""));
        }
        WatchSeats();
        for (const auto& [name, balance] : _gone)
            Event(out, "left",
                  {{"game", driver->GameCount()}, {"player", name}, {"balance", balance}},
                  name + " left with " + std::to_string(balance));
        _gone.clear();
        if (!dealer) return;
        const int number = driver->GameCount();
        if (dealer->PlayStatus() == GamePlayStatus::TurnStarted && number != _turnSeen) {
            _turnSeen = number;
            engine::Json balances = engine::Json::object();
            for (auto* p : _world->FindObjectsOfType<Player>())
                if (p->Status() == PlayerStatus::Playing)
                    balances[p->PlayerName()] = p->PlayerBalance();
            Event(out, "turn",
                  {{"game", number},
                   {"master", platform::RoomService::Of(*_world).IsMasterClient()},
                   {"balances", balances},
                   {"pot", static_cast<int>(dealer->TotalBet())}},
                  "game " + std::to_string(number) + ": first turn");
        }
        if (number != _recorded && Settled(*dealer)) {
            _recorded = number;
            out.push_back(Record(*dealer, number));
            ++_played;
            if (_args.games > 0 && _played >= _args.games) Leave();
        }
        Player* mine = driver->MyPlayer();
        if (mine && mine->Status() == PlayerStatus::GameOver) Leave();
    }

  private:
    void SitDown() {
        const auto stake = StakeId(_args.stake);
        if (!stake) {
            _badArgument = true;
            Fail(NoStakeLevel(_args.stake, _args.server));
            return;
        }
        _phase = Phase::Playing;
        GameManager::LoadTheGame(LoadGameData{
            true, *stake, _args.room.empty() ? std::nullopt : std::optional(_args.room),
            _args.seat});
    }

    // A bot that has played its games stays a moment before it goes: the last game's results
    // it wrote as the master reach the others, and they see that game end as it did.
    void Leave() {
        if (_phase != Phase::Playing) return;
        _phase = Phase::Leaving;
        _leaveAt = _world->TimeSinceStart() + LINGER_SECONDS;
    }

    void Fail(std::string why) {
        _trouble = std::move(why);
        _phase = Phase::Done;
    }

    std::string RoomName() const {
        auto* driver = LevelManager::Instance();
        const std::string table = driver ? driver->InvitationTable() : std::string();
        return table.empty() ? _lastRoom : table;
    }

    // What the pop-up of the shared screen shows now, read from its texts.
    engine::Json PopUp() const {
        engine::Json popUp{{"shown", false}, {"title", ""}, {"message", ""}};
        auto* panel = Menu::SharedUIManager::PopUpPanel();
        if (!panel) return popUp;
        popUp["shown"] = panel->Showing();
        for (auto* text : panel->GetGameObject().GetComponentsInChildren<engine::Text>(true)) {
            const std::string& object = text->GetGameObject().Name();
            if (object == "Title" && popUp["title"] == "") popUp["title"] = text->GetText();
            if (object == "Message" && popUp["message"] == "") popUp["message"] = text->GetText();
        }
        return popUp;
    }

    // Back in the menu after sitting at the table: the connection was lost (the table screen
    // put up its pop-up and went back), or this seat's table ended for it.
    void LeftTable(std::vector<Line>& out) {
        _phase = Phase::Done;
        if (!_lostConnection) return;
        const engine::Json popUp = PopUp();
        Event(out, "disconnected", {{"popup", popUp}, {"scene", _world->ActiveScene()}},
              popUp["title"].get<std::string>() + ": " + popUp["message"].get<std::string>() +
                  " (now in " + _world->ActiveScene() + ")");
        _trouble = "lost the connection to the room server";
    }

    void Unavailable(std::vector<Line>& out) {
        _phase = Phase::Done;
        const engine::Json popUp = PopUp();
        Event(out, "unavailable", {{"popup", popUp}, {"scene", _world->ActiveScene()}},
              popUp["title"].get<std::string>() + ": " + popUp["message"].get<std::string>());
        _trouble = "no seat at the table: " + _unavailableMessage;
    }

    // Every seat of the table reports its last balance when it goes.
    void WatchSeats() {
        _lastRoom = RoomName();
        for (auto* seat : _world->FindObjectsOfType<Player>()) {
            if (seat->GetComponent<SeatWatch>()) continue;
            seat->GetGameObject().AddComponent<SeatWatch>()->Watch(seat, [this](const Player& p) {
                if (!_closing && p.Status() != PlayerStatus::None)
                    _gone.emplace_back(p.PlayerName(), p.PlayerBalance());
            });
        }
    }

    void Event(std::vector<Line>& out, const char* event, engine::Json fields,
               const std::string& text) {
        if (!_args.events) return;
        engine::Json j{{"event", event}, {"bot", _name}, {"room", RoomName()}};
        for (auto& [key, value] : fields.items()) j[key] = value;
        out.push_back({std::move(j), _name + ", " + RoomName() + ": " + text});
    }

    // Every seat still in the game has its result; the master and the others see it alike.
    bool Settled(GameDealer& dealer) const {
        if (dealer.PlayStatus() != GamePlayStatus::GameCompleted) return false;
        int results = 0;
        for (auto* p : _world->FindObjectsOfType<Player>()) {
            if (p->Status() == PlayerStatus::Playing &&
                p->RoundStatus() != PlayerRoundStatus::Folded && !p->PlayerGameResult())
                return false;
            results += p->PlayerGameResult().has_value();
        }
        return results > 0;
    }

    Line Record(GameDealer& dealer, int number) const {
        GameRecord r;
        r.number = number;
        r.pot = static_cast<int>(dealer.TotalBet());
        // The seats dealt into this game; not a newcomer waiting for the next one, a seat whose
        // state is still on its way, nor one that went broke in an earlier game.
        std::map<int, Player*> byIndex;
        for (auto* p : _world->FindObjectsOfType<Player>())
            if (p->Status() == PlayerStatus::Playing) byIndex[p->Index()] = p;
        std::vector<Player*> seats;
        for (const auto& [index, p] : byIndex) {
            seats.push_back(p);
            const auto& result = p->PlayerGameResult();
            if (result && result->isWin) {
                r.winners.push_back(p->PlayerName());
                r.winType = result->handType;
            }
            r.balances.emplace_back(p->PlayerName(), p->PlayerBalance());
        }
        // As `simulate` writes it: the even part; the odd chips are in the balances.
        if (!r.winners.empty()) r.share = r.pot / static_cast<int>(r.winners.size());
        ShowTable(seats, r);
        engine::Json j = r.ToJson();
        j["room"] = RoomName();
        j["bot"] = _name;
        return {std::move(j), _name + ", " + RoomName() + ", " + r.ToLine()};
    }

    std::unique_ptr<engine::World> _world;
    const BotArgs& _args;
    std::string _name;
    static constexpr double LINGER_SECONDS = 2;
    Phase _phase = Phase::SigningIn;
    double _leaveAt = 0;
    std::string _trouble;
    std::string _lastRoom;
    engine::ScopedConnection _disconnected;
    engine::ScopedConnection _unavailable;
    std::string _unavailableMessage;
    std::vector<std::pair<std::string, int>> _gone;
    int _recorded = 0;
    int _turnSeen = 0;
    int _played = 0;
    bool _seated = false;
    bool _sawTable = false;
    bool _lostConnection = false;
    bool _closing = false;
    bool _badArgument = false;
};

int Run(BotArgs args) {
    if (!args.server.empty()) {
        const std::string url = platform::net::HttpBackendService::NormalizeServerUrl(args.server);
        if (url.empty()) {
            std::fprintf(stderr,
                         "%s: --server wants a shortstud-server's address, http://HOST:PORT "
                         "(or https://...), not \"%s\"\n",
                         WHO, args.server.c_str());
            return 2;
        }
        args.server = url;
    }
    if (args.seat && args.room.empty()) {
        std::fprintf(stderr, "%s: --seat comes with an invitation's --room\n", WHO);
        return 2;
    }
    // Against a server the table runs at a person's pace unless asked otherwise: the other
    // clients, and the turn clock, live in real time.
    const double speed = args.speed >= 0 ? args.speed : args.server.empty() ? 0 : 1;
    engine::LogSinks::SetStderr(false);
    botStop = 0;
    auto oldInt = std::signal(SIGINT, OnBotStop);
    auto oldTerm = std::signal(SIGTERM, OnBotStop);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    double gameTime = 0;
    std::vector<std::unique_ptr<Bot>> bots;
    std::vector<Line> lines;
    auto stepAll = [&] {
        for (auto& b : bots) b->Step(args.step, lines);
        gameTime += args.step;
        if (speed > 0)
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(gameTime / speed)));
    };
    int status = 0;
    std::set<std::string> rooms;
    auto flush = [&] {
        for (const auto& l : lines) {
            if (!l.json.contains("event")) rooms.insert(l.json["room"].get<std::string>());
            const std::string text = (args.json ? engine::ToJsonText(l.json) : l.text) + '\n';
            // Line by line: whoever reads along (an operator, a test) sees each game as it ends.
            if (!WriteAll(stdout, text) || std::fflush(stdout) != 0) {
                status = WriteFailed(WHO);
                break;
            }
        }
        lines.clear();
    };
    // One after the other, so that they find each other's room instead of each opening one.
    for (int i = 1; i <= args.bots && !botStop && !status; ++i) {
        bots.push_back(std::make_unique<Bot>(i, args));
        // In game time on this process's relay (which does not wait on anything outside), in
        // real time at a server, whose answers take what they take.
        const double untilGame = gameTime + 30;
        const Clock::time_point untilReal = Clock::now() + std::chrono::seconds(60);
        auto waiting = [&] {
            return args.server.empty() ? gameTime < untilGame : Clock::now() < untilReal;
        };
        while (!botStop && !status && waiting() && !bots.back()->Done() &&
               bots.back()->Connection() != ConnectionState::Connected) {
            stepAll();
            flush();
        }
        // What one bot was refused for what it was asked, the next would be too.
        if (bots.back()->BadArgument()) break;
    }
    while (!botStop && !status) {
        bool all = true;
        for (auto& b : bots) all = all && b->Done();
        if (all) break;
        stepAll();
        flush();
    }
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (status) return status;
    for (auto& b : bots)
        if (b->BadArgument()) {
            std::fprintf(stderr, "%s: %s\n", WHO, b->Trouble().c_str());
            return 2;
        }
    bool trouble = false;
    for (auto& b : bots)
        if (!b->Trouble().empty()) {
            trouble = true;
            std::fprintf(stderr, "%s: %s: %s\n", WHO, b->Name().c_str(), b->Trouble().c_str());
        }
    if (!args.json) {
        std::string summary;
        for (auto& b : bots) summary += b->Name() + ": " + std::to_string(b->Played()) + " games\n";
        summary += "rooms: " + std::to_string(rooms.size()) + "\n";
        if (!WriteAll(stdout, summary)) return WriteFailed(WHO);
    }
    if (!FinishOutput(stdout, WHO)) return WRITE_FAILED;
    if (botStop) return 128 + botStop;
    return trouble ? BOT_SERVER_TROUBLE : 0;
}

// NaN passes a range check (it compares false with both ends), so it is refused first.
std::string NotNan(std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isnan(value)) return "Value " + text + " is not a number";
    return {};
}

}  // namespace

Command AddBotCommand(CLI::App& parser) {
    auto args = std::make_shared<BotArgs>();
    CLI::App* sub = parser.add_subcommand(
        "bot", "Headless clients at an online table, each seat played by the computer's rules");
    sub->add_option("--server", args->server,
                    "Address of a shortstud-server, http://HOST:PORT: each bot signs in there as "
                    "a new guest and plays on its relay (default: the relay inside this process)");
    sub->add_option("--stake", args->stake,
                    "Stake level id, one the server's title data offers (default: the first "
                    "online level, \"bronze\" among the built-in ones)");
    sub->add_option("--games", args->games, "Stop each bot after this many games (default: out)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--bots", args->bots, "Bots in this process, at one table when they fit")
        ->check(CLI::Range(1, 64));
    sub->add_option("--room", args->room,
                    "Join this room, as an accepted invitation does, instead of any room of the "
                    "stake level");
    sub->add_option("--seat", args->seat, "The seat the invitation offers (0 to 4; with --room)")
        ->check(CLI::Range(0, 4));
    sub->add_option("--seed", args->seed,
                    "Seed of the first bot's random numbers, the next bots' one more each "
                    "(default: drawn from the system's random source for each bot)");
    sub->add_option("--step", args->step, "Seconds of game time per frame (default 1/30)")
        ->check(CLI::Validator(NotNan, ""))
        ->check(CLI::Range(0.001, 0.5));
    sub->add_option("--speed", args->speed,
                    "Seconds of game time per second of real time; 0: as fast as it goes "
                    "(default: 1 with --server, else 0)")
        ->check(CLI::Validator(NotNan, ""))
        ->check(CLI::Range(0.0, 1000.0));
    sub->add_option("--rules", args->rules,
                    "The betting of the tables the bots sit at: seed (the default) or standard; "
                    "bots meet only players of the same rules")
        ->check(CLI::IsMember({Settings::SEED_RULES, Settings::STANDARD_RULES}));
    sub->add_option("--device-folder", args->deviceFolder,
                    "Keep each bot's device id in this folder (bot N's in DIR/bot-N, readable by "
                    "its owner only), so that the next run with it signs in as the same guests "
                    "and gets their held seats back (default: a new guest every run)");
    sub->add_flag("--json", args->json, "One JSON object per game and bot");
    sub->add_flag("--relayed", args->relayed,
                  "Tables run by their master client on the room relay, not dealt by the server");
    sub->add_flag("--events", args->events,
                  "Also a line when a bot sits down (\"seated\"), at the first turn of each "
                  "game (\"turn\"), when a seat leaves the table (\"left\"), and when the "
                  "connection is lost (\"disconnected\") or the table has no seat "
                  "(\"unavailable\"), with what the table screen showed");
    sub->footer(
        "Checking a server: `shortstud bot --server http://HOST:PORT --games 2` signs in a new "
        "guest, sits down at a table of the stake level (filler players join it after a few "
        "seconds) and prints each game. Several bots, in one process (--bots) or in several, "
        "meet at one table. Exit status: 0 when every bot played its games (or ran out of "
        "chips); 2 for bad arguments; 3 when the server could not be reached, refused the "
        "sign-in, dropped the connection or had no seat (a message on standard error says "
        "which); 130 or 143 after SIGINT or SIGTERM.");
    return Command{sub, [args] { return Run(*args); }};
}

}  // namespace app

#include "app/bot_command.h"

#include <csignal>
#include <map>
#include <optional>
#include <set>

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/command_output.h"
#include "app/embedded_rooms.h"
#include "app/scenes.h"
#include "app/simulation.h"
#include "engine/log.h"
#include "platform/local/local_room_client.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "session/room_properties.h"
#include "table/game_dealer.h"
#include "table/player.h"

namespace app {
namespace {

constexpr const char* WHO = "shortstud bot";
using namespace ZidoDizi;
using Driver = ZidoDizi::MultiPlayer::LevelManager;

volatile std::sig_atomic_t botStop = 0;
extern "C" void OnBotStop(int signal) {
    botStop = signal;
}

struct BotArgs {
    std::string server;
    std::string stake;
    int games = 0;  // 0: until the bot is out of chips
    int bots = 1;
    std::uint64_t seed = 1;
    double step = 1.0 / 30.0;
    bool json = false;
};

struct BotRecord {
    GameRecord game;
    std::string room;
    std::string bot;
};

// One client: its World with the game's scenes, seated at an online table.
class Bot {
  public:
    Bot(int number, const BotArgs& args, const std::string& stake, const RoomServiceMaker& make)
        : _name("Bot " + std::to_string(number)),
          _world(std::make_unique<engine::World>(args.seed + number)) {
        engine::World::Scope scope(*_world);
        auto service = make(*_world, "bot-" + std::to_string(number));
        service->SetNickName(_name);
        platform::RoomService::Install(*_world, std::move(service));
        RegisterScenes(*_world, {.autoplay = true, .embeddedFakeUsers = true});
        PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
        _world->LoadScene(MAIN_MENU_SCENE);
        _world->Step(args.step);
        GameManager::LoadTheGame(LoadGameData{true, stake, std::nullopt, std::nullopt});
    }

    const std::string& Name() const { return _name; }
    bool Done() const { return _done; }
    int Played() const { return _played; }

    ConnectionState Connection() {
        engine::World::Scope scope(*_world);
        auto* d = dynamic_cast<Driver*>(LevelManager::Instance());
        return d ? d->GetConnectionState() : ConnectionState::None;
    }

    // One frame; a game this client has just seen settled goes into `out`.
    void Step(double dt, int games, std::vector<BotRecord>& out) {
        if (_done) return;
        engine::World::Scope scope(*_world);
        _world->Step(dt);
        auto* driver = dynamic_cast<Driver*>(LevelManager::Instance());
        auto* dealer = GameDealer::Instance();
        if (_world->ActiveScene() != TABLE_SCENE || !driver) {
            // Disconnected or refused a seat: the table screen went back to the menu.
            if (_world->ActiveScene() == MAIN_MENU_SCENE && _seated) _done = true;
            return;
        }
        if (driver->GetConnectionState() == ConnectionState::Connected) _seated = true;
        if (!dealer) return;
        const int number = driver->GameCount();
        if (number != _recorded && Settled(*dealer)) {
            _recorded = number;
            out.push_back(Record(*dealer, number));
            ++_played;
            if (games > 0 && _played >= games) _done = true;
        }
        Player* mine = driver->MyPlayer();
        if (mine && mine->Status() == PlayerStatus::GameOver) _done = true;
    }

  private:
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

    BotRecord Record(GameDealer& dealer, int number) const {
        BotRecord r;
        r.game.number = number;
        r.game.pot = static_cast<int>(dealer.TotalBet());
        std::map<int, Player*> byIndex;
        for (auto* p : _world->FindObjectsOfType<Player>()) byIndex[p->Index()] = p;
        for (const auto& [index, p] : byIndex) {
            const auto& result = p->PlayerGameResult();
            if (result && result->isWin) {
                r.game.winners.push_back(p->PlayerName());
                r.game.winType = result->handType;
                r.game.share = result->chips;
            }
            r.game.balances.emplace_back(p->PlayerName(), p->PlayerBalance());
        }
        const platform::Room* room = platform::RoomService::Of(*_world).CurrentRoom();
        r.room = room ? room->name : std::string();
        r.bot = _name;
        return r;
    }

    std::string _name;
    std::unique_ptr<engine::World> _world;
    int _recorded = 0;
    int _played = 0;
    bool _seated = false;
    bool _done = false;
};

std::unique_ptr<platform::RoomService> EmbeddedClient(engine::World& world,
                                                      const std::string& userId) {
    auto client = std::make_unique<platform::local::LocalRoomClient>(EmbeddedRelay(), world);
    client->SetAuthValues({userId, userId, EmbeddedRoomToken(userId)});
    return client;
}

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

int Run(const BotArgs& args) {
    if (!args.server.empty()) {
        std::fprintf(stderr,
                     "%s: this build has no network room client; run without --server to play "
                     "on the relay inside this process\n",
                     WHO);
        return 2;
    }
    engine::LogSinks::SetStderr(false);
    std::optional<std::string> stake;
    {
        engine::World probe;
        engine::World::Scope scope(probe);
        stake = StakeId(args.stake);
    }
    if (!stake) {
        std::fprintf(stderr, "%s: no stake level \"%s\"\n", WHO, args.stake.c_str());
        return 2;
    }
    botStop = 0;
    auto oldInt = std::signal(SIGINT, OnBotStop);
    auto oldTerm = std::signal(SIGTERM, OnBotStop);

    const RoomServiceMaker make = EmbeddedClient;
    std::vector<std::unique_ptr<Bot>> bots;
    std::vector<BotRecord> records;
    auto stepAll = [&] {
        for (auto& b : bots) b->Step(args.step, args.games, records);
    };
    // One after the other, so that they find each other's room instead of each opening one.
    for (int i = 1; i <= args.bots; ++i) {
        bots.push_back(std::make_unique<Bot>(i, args, *stake, make));
        for (int f = 0; f < static_cast<int>(10 / args.step); ++f) {
            if (bots.back()->Connection() == ConnectionState::Connected) break;
            stepAll();
        }
    }
    int status = 0;
    std::set<std::string> rooms;
    while (!botStop) {
        bool all = true;
        for (auto& b : bots) all = all && b->Done();
        if (all) break;
        stepAll();
        for (const auto& r : records) {
            rooms.insert(r.room);
            std::string line;
            if (args.json) {
                engine::Json j = r.game.ToJson();
                j["room"] = r.room;
                j["bot"] = r.bot;
                line = engine::ToJsonText(j);
            } else {
                line = r.bot + ", " + r.room + ", " + r.game.ToLine();
            }
            line += '\n';
            if (!WriteAll(stdout, line)) {
                status = WriteFailed(WHO);
                break;
            }
        }
        records.clear();
        if (status) break;
    }
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (status) return status;
    if (!args.json) {
        std::string summary;
        for (auto& b : bots) summary += b->Name() + ": " + std::to_string(b->Played()) + " games\n";
        summary += "rooms: " + std::to_string(rooms.size()) + "\n";
        if (!WriteAll(stdout, summary)) return WriteFailed(WHO);
    }
    if (!FinishOutput(stdout, WHO)) return WRITE_FAILED;
    return botStop ? 128 + botStop : 0;
}

}  // namespace

Command AddBotCommand(CLI::App& parser) {
    auto args = std::make_shared<BotArgs>();
    CLI::App* sub = parser.add_subcommand(
        "bot", "Headless clients at an online table, each seat played by the computer's rules");
    sub->add_option("--server", args->server,
                    "Address of a shortstud-server (default: the relay inside this process)");
    sub->add_option("--stake", args->stake,
                    "Stake level id (default: the first online level, \"bronze\")");
    sub->add_option("--games", args->games, "Stop each bot after this many games (default: out)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--bots", args->bots, "Bots in this process, at one table when they fit")
        ->check(CLI::Range(1, 64));
    sub->add_option("--seed", args->seed, "Seed of the first bot's random numbers");
    sub->add_flag("--json", args->json, "One JSON object per game and bot");
    return Command{sub, [args] { return Run(*args); }};
}

}  // namespace app

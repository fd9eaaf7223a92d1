#include "app/embedded_rooms.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "account/title_models.h"
#include "cards/deck.h"
#include "engine/log.h"
#include "engine/random.h"
#include "platform/local/local_backend_service.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "platform/local/local_tables.h"
#include "platform/realtime_auth.h"
#include "services/backend/api.h"
#include "services/rooms/token_verifier.h"
#include "services/table_bank/api_bank.h"

namespace app {
namespace {

struct Chosen {
    std::string secret;
    services::rooms::SessionCheck sessions;
    // Whose profiles name the players at the embedded tables.
    std::weak_ptr<services::backend::Api> backend;
};

Chosen& ChosenBackend() {
    static Chosen chosen;
    return chosen;
}

ZidoDizi::FakeUsers EmbeddedFillerUsers() {
    static const char* const NAMES[] = {"Mira",  "Dario", "Lena", "Tomas", "Asha",
                                        "Felix", "Noor",  "Ivo",  "Sana",  "Bruno"};
    ZidoDizi::FakeUsers users;
    const auto avatars = ZidoDizi::ResourceManager::AvatarUrls();
    int i = 0;
    for (const char* name : NAMES) {
        const std::string avatar =
            avatars.empty() ? std::string() : avatars[i % static_cast<int>(avatars.size())];
        users.users.push_back({"filler-" + std::to_string(i + 1), name, avatar});
        ++i;
    }
    return users;
}

// The embedded tables seat the same fillers as the relayed ones, pictures and all.
services::tables::TableServiceConfig EmbeddedTablesConfig() {
    services::tables::TableServiceConfig config;
    config.fillers.clear();
    for (const auto& user : EmbeddedFillerUsers().users)
        config.fillers.push_back({user.Name(), user.AvatarUrl()});
    return config;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The embedded tables' seats in the embedded backend's storage: one game, one node.
constexpr const char* EMBEDDED_NODE = "embedded";

// The embedded tables' clock: the game's own, so that a headless run at a faster pace (a
// screenshot, a simulation) sees its tables keep the same pace. Several Worlds in one process
// move it on as far as the one furthest on; a World made later (a game started again in the
// same process, as tests do) starts from its own time 0, and carries on from where the clock is
// rather than holding it until it catches up.
class WorldsClock {
  public:
    services::tables::Micros Now() {
        auto* world = engine::World::CurrentOrNull();
        if (!world) return _now;
        const services::tables::Micros t = world->NowMicros();
        Seen& seen = _seen[world];
        // First seen, or a new World where an ended one was: its time went back.
        if (!seen.known || t < seen.last) seen.offset = _now - t;
        seen.known = true;
        seen.last = t;
        _now = std::max(_now, t + seen.offset);
        return _now;
    }

  private:
    struct Seen {
        bool known = false;
        services::tables::Micros last = 0;
        services::tables::Micros offset = 0;
    };
    std::map<const engine::World*, Seen> _seen;
    services::tables::Micros _now = 0;
};

// A single player's own table in the game deals from the game stream of the World it is ticked
// for, as the device dealt it: a seed plays the same cards headless and in a window. The shared
// tables keep the operating system's random source, as the server's do.
engine::Random& GameStream() {
    return engine::World::Current().GameRandom();
}

class WorldDecks : public services::tables::DeckSource {
  public:
    ZidoDizi::Rules::Deck Next(bool includeEight) override {
        return ZidoDizi::Rules::Deck(ZidoDizi::ShuffledDeck(includeEight, GameStream()).Span());
    }
};

class WorldChance : public ZidoDizi::Rules::Chance {
  public:
    int Below(int count) override { return GameStream().Range(0, count); }
    float Between(float low, float high) override { return GameStream().Range(low, high); }
};

struct Embedded {
    explicit Embedded(std::string chosenSecret)
        : secret(chosenSecret.empty() ? platform::local::LocalRelay::RandomSecret()
                                      : std::move(chosenSecret)) {}
    std::string secret;
    services::rooms::TokenVerifier issuer{secret};
    platform::local::LocalRelay relay{Config(secret)};
    // The seats move the embedded account's chips through the embedded backend's ledger.
    services::table_bank::ApiBank bank{BankOptions()};
    std::shared_ptr<WorldsClock> clock = std::make_shared<WorldsClock>();
    platform::local::LocalTables tables{TablesOptions(secret, bank, clock)};

    static services::table_bank::ApiBankOptions BankOptions() {
        return {.api = [] { return ChosenBackend().backend.lock(); },
                .node = std::string(EMBEDDED_NODE),
                .run = services::table_bank::NewRunId(),
                .unixSeconds = Now,
                .log = [](const std::string& line) { engine::Log(line); }};
    }

    static services::rooms::RelayConfig Config(const std::string& secret) {
        services::rooms::RelayConfig config;
        config.tokenSecret = secret;
        // The backend chosen now, not when the relay was made: a game started again over the
        // same data (as tests do) has a backend of its own.
        config.sessions = [](std::string_view userId, std::string_view sessionId) {
            const auto& check = ChosenBackend().sessions;
            return !check || check(userId, sessionId);
        };
        config.log = [](std::string_view line) { engine::Log(line); };
        return config;
    }

    static platform::local::LocalTablesOptions TablesOptions(
        const std::string& secret, services::tables::Bank& bank,
        const std::shared_ptr<WorldsClock>& clock) {
        return {
            .tokenSecret = secret,
            .clock = [clock] { return clock->Now(); },
            .sessions =
                [](std::string_view userId, std::string_view sessionId) {
                    const auto& check = ChosenBackend().sessions;
                    return !check || check(userId, sessionId);
                },
            .profile = [](const std::string& userId) -> std::optional<services::tables::Account> {
                auto backend = ChosenBackend().backend.lock();
                auto profile = backend ? backend->PlayerProfile(userId) : std::nullopt;
                if (!profile) return std::nullopt;
                return services::tables::Account{userId, profile->name, profile->avatarUrl};
            },
            // Without an embedded backend (a screenshot) there is no account to keep chips in.
            .bank = [&bank]() -> services::tables::Bank* {
                return ChosenBackend().backend.expired() ? nullptr : &bank;
            },
            .config = EmbeddedTablesConfig(),
            .privateDecks = std::make_shared<WorldDecks>(),
            .privateChance = std::make_shared<WorldChance>()};
    }
};

// One relay per backend secret, made at its first use: a game has one. A game started again in
// the same process over other data (the tests do) gets a relay of its own, and the clients of the
// earlier one keep theirs.
std::map<std::string, std::unique_ptr<Embedded>>& BySecret() {
    static std::map<std::string, std::unique_ptr<Embedded>> bySecret;
    return bySecret;
}

Embedded& Services() {
    auto& embedded = BySecret()[ChosenBackend().secret];
    if (!embedded) embedded = std::make_unique<Embedded>(ChosenBackend().secret);
    return *embedded;
}

}  // namespace

void UseEmbeddedBackendForRooms(engine::World& world, std::string secret,
                                const std::shared_ptr<services::backend::Api>& backend) {
    ChosenBackend() = {std::move(secret), platform::local::EmbeddedSessions(backend), backend};
    if (!backend) return;
    // Seats a game that ended without closing them (a crash, a kill) left open go back at their
    // last settled balance, before this game's tables open any. Tables of this secret already
    // open (a game started again in the same process) hold theirs still.
    if (!BySecret().contains(ChosenBackend().secret)) {
        backend->RecoverSeats(EMBEDDED_NODE);
        // The game keeps its own tables' hands as long as a server does by default.
        backend->PruneHands(
            services::backend::HandsKeptFrom(static_cast<std::int64_t>(std::time(nullptr)),
                                             services::backend::DEFAULT_HAND_HISTORY_DAYS));
    }
    platform::local::OnEndedSessions(*backend, world, [](const std::string& sessionId) {
        EmbeddedRelay().Relay().EndSession(sessionId);
        EmbeddedTables().EndSession(sessionId);
    });
}

platform::local::LocalRelay& EmbeddedRelay() {
    return Services().relay;
}

platform::local::LocalTables& EmbeddedTables() {
    return Services().tables;
}

void UseEmbeddedTables(engine::World& world) {
    platform::TableClient::Install(world, EmbeddedTables().MakeClient(world));
}

std::string EmbeddedRoomToken(const std::string& userId) {
    // The expiry is in seconds since the epoch, as Now() counts: 24 * 3600 = 86400 seconds ahead.
    return Services().issuer.Issue(userId, Now() + 24 * 3600);
}

void UseEmbeddedRooms(engine::World& world) {
    auto client = std::make_unique<platform::local::LocalRoomClient>(EmbeddedRelay(), world);
    auto signedOut = [&world] {
        const std::string id = "device-" + world.App().DeviceUniqueIdentifier();
        platform::SetRealtimeAuth(world, {id, id, EmbeddedRoomToken(id)});
    };
    platform::RoomService::Install(world, std::move(client));
    signedOut();
    // After a sign-out the device plays its guest tables as itself again.
    engine::World::Scope scope(world);
    ZidoDizi::PokerBackendManager::LoggedOut().Subscribe(signedOut);
}

std::string EmbeddedFakeUsers() {
    return EmbeddedFillerUsers().ToJson().dump();
}

void ProvideEmbeddedFakeUsers() {
    auto* backend = ZidoDizi::PokerBackendManager::Instance();
    // Filler players already in the title data are kept.
    if (backend && backend->FakeUsers().empty())
        backend->StoreFetchedTitleData({{"FakeUsers", EmbeddedFakeUsers()}});
}

}  // namespace app

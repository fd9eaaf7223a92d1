#include "session/game_manager.h"

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "platform/room_service.h"
#include "platform/table_client.h"
#include "session/level_manager.h"
#include "session/room_properties.h"
#include "table/table_host.h"

namespace ZidoDizi {
namespace {
struct Request {
    LoadGameData data;
    // Decided when the table is asked for: the table keeps it however the title data changes.
    bool dealt = false;
};
Request& TheRequest() {
    return engine::World::Current().Static<Request>();
}
LoadGameData& Current() {
    return TheRequest().data;
}

// The table of the current request: online at a room of the stake level (a relayed table, run by
// the room's master client), or on this device. A table the table service deals keeps its values
// here too: it only shows what the service sends.
class SessionTableHost : public TableHost {
  public:
    bool Online() const override {
        return GameManager::MultiPlayer() && !GameManager::DealtTables();
    }
    bool RunsTheTable() const override {
        return !Online() || platform::RoomService::Of(engine::World::Current()).IsMasterClient();
    }
    int MinBet() const override {
        const auto room = ResourceManager::GetRoomInfoById(GameManager::RoomInfo());
        return room ? room->MinBet() : 0;
    }
    std::optional<int> TableChips() const override {
        const auto room = ResourceManager::GetRoomInfoById(GameManager::RoomInfo());
        return room ? std::optional<int>(room->Chips()) : std::nullopt;
    }
    bool ServerKeepsChips() const override {
        return GameManager::MultiPlayer() && GameManager::DealtTables();
    }
    std::optional<Value> Shared(const std::string& key) const override {
        return Online() ? RoomProperties::Find(key) : std::nullopt;
    }
    void Share(const std::string& key, Value value) override {
        if (Online() && RunsTheTable()) RoomProperties::Set(key, std::move(value));
    }
};
}  // namespace

LoadGameData GameManager::GetLoadGameData() {
    return Current();
}
bool GameManager::MultiPlayer() {
    return Current().MultiPlayer;
}
std::string GameManager::RoomInfo() {
    return Current().RoomInfoId;
}
bool GameManager::DealtTables() {
    return TheRequest().dealt;
}

bool GameManager::PlayingGame() {
    return LevelManager::Instance() != nullptr;
}

void GameManager::LoadTheGame(const LoadGameData& data) {
    Current() = data;
    TheRequest().dealt = data.MultiPlayer &&
                         platform::TableClient::Of(engine::World::Current()).Serves() &&
                         PokerBackendManager::ServerDealsTables();
    engine::World::Current().LoadScene(TABLE_SCENE);
}

void GameManager::LoadTheGame(const std::string& roomInfoId) {
    LoadTheGame(LoadGameData{false, roomInfoId, std::nullopt, std::nullopt});
}

void GameManager::LoadTheMainMenu() {
    engine::World::Current().LoadScene(MAIN_MENU_SCENE);
}

void GameManager::OnInit() {
    TableHost::Install(GetWorld(), std::make_unique<SessionTableHost>());
    GetWorld().App().SetScreenNeverSleeps(true);
}

}  // namespace ZidoDizi

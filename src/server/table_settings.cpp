#include "server/table_settings.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "services/backend/title_data.h"

namespace server {

void ApplyTableSettings(const ServerConfig& config, services::tables::TableServiceConfig& service) {
    using services::tables::SECOND;
    const auto data = services::backend::TitleData::Load(config.titleData);
    // The texts were checked when loaded: members are of the right kind when present.
    const auto rooms = nlohmann::json::parse(data.Texts().at("RoomInfos"));
    std::vector<services::tables::StakeLevel> stakes;
    for (const auto& room : rooms.value("_roomInfos", nlohmann::json::array())) {
        services::tables::StakeLevel level{room.value("_id", std::string()),
                                           room.value("_chips", 0), room.value("_minBet", 0)};
        // A level nobody could bet at would open tables that never deal.
        if (level.id.empty() || level.minBet <= 0 || level.chips < level.minBet)
            throw std::runtime_error("RoomInfos: the room \"" + level.id +
                                     "\" needs an id, a minimum bet above 0 and chips to cover it");
        stakes.push_back(std::move(level));
    }
    if (stakes.empty()) throw std::runtime_error("RoomInfos: no room to deal tables at");
    service.stakes = std::move(stakes);
    const auto settings = nlohmann::json::parse(data.Texts().at("GameSettings"));
    if (auto turn = settings.find("_playerTurnTime"); turn != settings.end())
        service.turnTime = static_cast<services::tables::Micros>(
            std::llround(turn->get<double>() * static_cast<double>(SECOND)));
    // Fillers sit as the title data's filler users, under their names and pictures. None: a
    // player waiting alone waits for people.
    const auto fakeUsers = nlohmann::json::parse(data.Texts().at("FakeUsers"));
    service.fillers.clear();
    for (const auto& user : fakeUsers.value("users", nlohmann::json::array())) {
        services::tables::FillerUser filler{user.value("_name", std::string()),
                                            user.value("_avatarUrl", std::string())};
        // A nameless filler could not sit: the table rules seat names.
        if (!filler.name.empty()) service.fillers.push_back(std::move(filler));
    }
    service.holdTime =
        std::chrono::duration_cast<std::chrono::microseconds>(config.tableHold).count();
}

}  // namespace server

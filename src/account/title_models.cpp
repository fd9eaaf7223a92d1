/*
 * Converts title data between JSON and settings, stake levels, store products and users, and holds
 * built-in values for when there is none. The top-level readers refuse only a root that is not an
 * object; below it, gaps become zeros, empty texts or shorter lists, so one bad member does not
 * discard the rest. Each Default asks DataProvider for its key first and takes the built-in values
 * only if nothing comes back, never mixing the two.
 */
#include "account/title_models.h"

#include "account/data_provider.h"

namespace ZidoDizi {
namespace {

int IntMember(const engine::Json& j, const char* key) {
    return engine::JsonInt(j, key).value_or(0);
}
std::string StringMember(const engine::Json& j, const char* key) {
    return engine::JsonString(j, key).value_or("");
}
// Elements that are not objects are skipped, so an array of an object, a 5 and another object
// yields two entries. This also lets the element readers assume an object.
template <class T, class F>
std::vector<T> ListMember(const engine::Json& j, const char* key, F read) {
    std::vector<T> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& e : *it)
        if (e.is_object()) out.push_back(read(e));
    return out;
}

}  // namespace

std::optional<GameSettingsJson> GameSettingsJson::FromJson(const engine::Json& j) {
    if (!j.is_object()) return std::nullopt;
    GameSettingsJson s;
    // A missing or non-numeric turn time leaves the member as constructed, whereas a missing daily
    // bonus becomes 0, not the built-in 1000.
    if (auto it = j.find("_playerTurnTime"); it != j.end() && it->is_number())
        s._playerTurnTime = it->get<float>();
    s._dailyBonus = IntMember(j, "_dailyBonus");
    return s;
}

GameSettingsJson GameSettings::BuiltIn() {
    GameSettingsJson s;
    s._playerTurnTime = 20;
    s._dailyBonus = 1000;
    return s;
}

GameSettingsJson GameSettings::Default() {
    if (auto s = DataProvider::GetValue<GameSettingsJson>("GameSettings")) return *s;
    return BuiltIn();
}

namespace Model {

// These names must stay the ones FromJson reads, or written levels come back with empty fields.
engine::Json RoomInfo::ToJson() const {
    return engine::Json{{"_id", _id}, {"_name", _name}, {"_chips", _chips}, {"_minBet", _minBet}};
}

// Cannot fail: an object holding only an "_id" gives a level with an empty name, 0 chips and a
// minimum bet of 0.
RoomInfo RoomInfo::FromJson(const engine::Json& j) {
    return RoomInfo(StringMember(j, "_id"), StringMember(j, "_name"), IntMember(j, "_chips"),
                    IntMember(j, "_minBet"));
}

Product Product::FromJson(const engine::Json& j) {
    return Product(StringMember(j, "_productId"), IntMember(j, "_value"),
                   StringMember(j, "_price"));
}

}  // namespace Model

std::optional<RoomInfosJson> RoomInfosJson::FromJson(const engine::Json& j) {
    if (!j.is_object()) return std::nullopt;
    return RoomInfosJson{ListMember<Model::RoomInfo>(j, "_roomInfos", Model::RoomInfo::FromJson)};
}

// Each row is id, name, chips and minimum bet. Practice and bronze share the same stakes and
// differ only in id and name.
std::vector<Model::RoomInfo> RoomInfos::BuiltIn() {
    return {
        {"practice", "Practice Table", 5000, 100},    {"bronze", "Bronze Table", 5000, 100},
        {"silver", "Silver Table", 25000, 500},       {"gold", "Gold Table", 100000, 2500},
        {"diamond", "Diamond Lounge", 500000, 10000},
    };
}

std::vector<Model::RoomInfo> RoomInfos::Default() {
    // An object without "_roomInfos" still counts as a value, so it gives an empty list and not
    // the built-in levels.
    if (auto r = DataProvider::GetValue<RoomInfosJson>("RoomInfos")) return r->_roomInfos;
    return BuiltIn();
}

std::optional<StoreJson> StoreJson::FromJson(const engine::Json& j) {
    if (!j.is_object()) return std::nullopt;
    return StoreJson{ListMember<Model::Product>(j, "_chipProducts", Model::Product::FromJson)};
}

// ResourceManager registers these ids with the purchase service and, without a redeemer, credits
// the number beside them. The price it shows comes from the service, not from the text here.
std::vector<Model::Product> Store::ChipProducts() {
    return {
        {"shortstud.chips.small", 10000, "$0.99"},
        {"shortstud.chips.medium", 60000, "$4.99"},
        {"shortstud.chips.large", 150000, "$9.99"},
        {"shortstud.chips.huge", 400000, "$19.99"},
    };
}

std::vector<Model::Product> Store::Default() {
    if (auto s = DataProvider::GetValue<StoreJson>("Store")) return s->_chipProducts;
    return ChipProducts();
}

engine::Json FakeUsers::ToJson() const {
    // Created as an array up front, so that having no users writes [] and not null.
    engine::Json list = engine::Json::array();
    for (const auto& u : users)
        list.push_back({{"_id", u.Id()}, {"_name", u.Name()}, {"_avatarUrl", u.AvatarUrl()}});
    return engine::Json{{"users", list}};
}

std::optional<FakeUsers> FakeUsers::FromJson(const engine::Json& j) {
    if (!j.is_object()) return std::nullopt;
    return FakeUsers{ListMember<User>(j, "users", [](const engine::Json& u) {
        return User{StringMember(u, "_id"), StringMember(u, "_name"),
                    StringMember(u, "_avatarUrl")};
    })};
}

}  // namespace ZidoDizi

#pragma once
// The configuration the operators tune on the backend (title data), with the game's built-in
// defaults. Each model reads the JSON text form whose member names are its field names; a member
// that is missing or of another type leaves the field at zero or empty, unknown members are
// ignored, and a text that is not a JSON object does not parse at all.
#include <optional>
#include <string>
#include <vector>

#include "account/user.h"
#include "engine/json.h"

namespace ZidoDizi {

class IGameSettings {
  public:
    virtual ~IGameSettings() = default;
    virtual float PlayerTurnTime() const = 0;
    virtual int DailyBonus() const = 0;
};

struct GameSettingsJson final : IGameSettings {
    float _playerTurnTime = 0;
    int _dailyBonus = 0;
    float PlayerTurnTime() const override { return _playerTurnTime; }
    int DailyBonus() const override { return _dailyBonus; }
    static std::optional<GameSettingsJson> FromJson(const engine::Json& json);
};

class GameSettings {
  public:
    // The cached title data when it parses, otherwise the built-in settings; read anew each time.
    static GameSettingsJson Default();
    static GameSettingsJson BuiltIn();
};

namespace Model {

class IRoomInfo {
  public:
    virtual ~IRoomInfo() = default;
    virtual const std::string& Id() const = 0;
    virtual const std::string& Name() const = 0;
    virtual int Chips() const = 0;
    virtual int MinBet() const = 0;
};

// A stake level: the chips a seat starts with (also the least balance needed to choose it) and
// the minimum bet.
struct RoomInfo final : IRoomInfo {
    std::string _id;
    std::string _name;
    int _chips = 0;
    int _minBet = 0;

    RoomInfo() = default;
    RoomInfo(std::string id, std::string name, int chips, int minBet)
        : _id(std::move(id)), _name(std::move(name)), _chips(chips), _minBet(minBet) {}
    const std::string& Id() const override { return _id; }
    const std::string& Name() const override { return _name; }
    int Chips() const override { return _chips; }
    int MinBet() const override { return _minBet; }
    engine::Json ToJson() const;
    static RoomInfo FromJson(const engine::Json& json);
    friend bool operator==(const RoomInfo& a, const RoomInfo& b) {
        return a._id == b._id && a._name == b._name && a._chips == b._chips &&
               a._minBet == b._minBet;
    }
};

class IProduct {
  public:
    virtual ~IProduct() = default;
    virtual const std::string& ProductId() const = 0;
    virtual int Value() const = 0;
    virtual const std::string& Price() const = 0;
};

struct Product final : IProduct {
    std::string _productId;
    int _value = 0;
    std::string _price;

    Product() = default;
    Product(std::string id, int value, std::string price)
        : _productId(std::move(id)), _value(value), _price(std::move(price)) {}
    const std::string& ProductId() const override { return _productId; }
    int Value() const override { return _value; }
    const std::string& Price() const override { return _price; }
    static Product FromJson(const engine::Json& json);
};

}  // namespace Model

struct RoomInfosJson {
    std::vector<Model::RoomInfo> _roomInfos;
    static std::optional<RoomInfosJson> FromJson(const engine::Json& json);
};

class RoomInfos {
  public:
    static std::vector<Model::RoomInfo> Default();
    // The built-in stake levels; the first is the single-player table.
    static std::vector<Model::RoomInfo> BuiltIn();
};

struct StoreJson {
    std::vector<Model::Product> _chipProducts;
    static std::optional<StoreJson> FromJson(const engine::Json& json);
};

class Store {
  public:
    static std::vector<Model::Product> Default();
    static std::vector<Model::Product> ChipProducts();  // the built-in products
};

// The filler players: their id, name and avatar address (status and statistics are not part of
// the text form).
struct FakeUsers {
    std::vector<User> users;
    engine::Json ToJson() const;
    static std::optional<FakeUsers> FromJson(const engine::Json& json);
};

}  // namespace ZidoDizi

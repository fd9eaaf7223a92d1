/*
 * Supplies one JSON text per title data key, taken from the data folder where a file exists and
 * from built-in text otherwise. Load walks Keys(), starts each key from BuiltIn, lets a file's
 * content take its place and stores the result in compact form. File content must first pass
 * Validate, which picks the rules by key and hands them to CheckMembers and CheckList. Those throw
 * std::runtime_error at the first fault, and Load adds the path. A throw leaves the caller with no
 * TitleData at all, not a partly filled one.
 */
#include "services/backend/title_data.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace services::backend {
namespace {

using Json = nlohmann::json;

// The same values the game carries, so a server without files plays like the offline game.
// Filler users have no built-in list in the game; the server brings one so online tables can
// be filled from the first start.
const std::map<std::string, std::string>& BuiltInTexts() {
    // Built on the first call and kept for the life of the program, so references into it stay
    // good. Load parses these texts but does not run Validate over them, so an edit here has to
    // follow the same rules by hand.
    static const std::map<std::string, std::string> texts = {
        {"GameSettings", R"({"_playerTurnTime":20,"_dailyBonus":1000})"},
        {"RoomInfos",
         R"({"_roomInfos":[)"
         R"({"_id":"practice","_name":"Practice Table","_chips":5000,"_minBet":100},)"
         R"({"_id":"bronze","_name":"Bronze Table","_chips":5000,"_minBet":100},)"
         R"({"_id":"silver","_name":"Silver Table","_chips":25000,"_minBet":500},)"
         R"({"_id":"gold","_name":"Gold Table","_chips":100000,"_minBet":2500},)"
         R"({"_id":"diamond","_name":"Diamond Lounge","_chips":500000,"_minBet":10000}]})"},
        {"Store", R"({"_chipProducts":[)"
                  R"({"_productId":"shortstud.chips.small","_value":10000,"_price":"$0.99"},)"
                  R"({"_productId":"shortstud.chips.medium","_value":60000,"_price":"$4.99"},)"
                  R"({"_productId":"shortstud.chips.large","_value":150000,"_price":"$9.99"},)"
                  R"({"_productId":"shortstud.chips.huge","_value":400000,"_price":"$19.99"}]})"},
        {"FakeUsers", R"({"users":[)"
                      R"({"_id":"filler-01","_name":"Marta","_avatarUrl":"local/0"},)"
                      R"({"_id":"filler-02","_name":"Dusan","_avatarUrl":"local/1"},)"
                      R"({"_id":"filler-03","_name":"Lena","_avatarUrl":"local/2"},)"
                      R"({"_id":"filler-04","_name":"Viktor","_avatarUrl":"local/3"},)"
                      R"({"_id":"filler-05","_name":"Ana","_avatarUrl":"local/4"},)"
                      R"({"_id":"filler-06","_name":"Goran","_avatarUrl":"local/5"},)"
                      R"({"_id":"filler-07","_name":"Ivana","_avatarUrl":"local/6"},)"
                      R"({"_id":"filler-08","_name":"Petar","_avatarUrl":"local/7"},)"
                      R"({"_id":"filler-09","_name":"Mila","_avatarUrl":"local/8"},)"
                      R"({"_id":"filler-10","_name":"Stefan","_avatarUrl":"local/9"}]})"},
        {"RoyaltyBonus", R"({"_targetAndRewardChips":[)"
                         R"({"collectChips":5000,"rewardChips":500},)"
                         R"({"collectChips":7500,"rewardChips":750},)"
                         R"({"collectChips":10000,"rewardChips":1000},)"
                         R"({"collectChips":15000,"rewardChips":1500},)"
                         R"({"collectChips":20000,"rewardChips":2000},)"
                         R"({"collectChips":30000,"rewardChips":3000},)"
                         R"({"collectChips":50000,"rewardChips":7500}]})"},
    };
    return texts;
}

// Integer means a whole number within 32 bits; Number also takes fractions.
enum class Kind { Integer, Number, Text };

// One rule for CheckMembers: if the object has a member of this name, it must be of this kind.
struct Member {
    const char* name;
    Kind kind;
};

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Integer:
            return "a whole number";
        case Kind::Number:
            return "a number";
        case Kind::Text:
            return "a text";
    }
    // Reached only by a value outside the enumerators; it gives each path a return.
    return "?";
}

bool Is(const Json& value, Kind kind) {
    switch (kind) {
        // The type test comes first because get on a text or list would throw the JSON library's
        // own exception. 5.0 is held as floating point and fails; 3000000000 is whole but above
        // 2147483647 and fails too.
        case Kind::Integer:
            return value.is_number_integer() && value.get<std::int64_t>() >= INT32_MIN &&
                   value.get<std::int64_t>() <= INT32_MAX;
        case Kind::Number:
            return value.is_number();
        case Kind::Text:
            return value.is_string();
    }
    return false;
}

// Members may be missing (the game reads zero or empty) but never of the wrong kind, which the
// game would silently read as zero.
void CheckMembers(const Json& object, const std::vector<Member>& members,
                  const std::string& where) {
    for (const auto& m : members) {
        auto it = object.find(m.name);
        // A null member is present but of no kind, so it is refused, unlike a missing one. Members
        // that have no rule pass unseen.
        if (it != object.end() && !Is(*it, m.kind))
            throw std::runtime_error(where + ": \"" + m.name + "\" must be " + KindName(m.kind));
    }
}

// Checks one list of objects inside a key's JSON. The place is built up on the way down, so a bad
// second product reads: Store: "_chipProducts" entry 2: "_value" must be a whole number.
void CheckList(const Json& object, const char* list, const std::vector<Member>& members,
               const std::string& where) {
    auto it = object.find(list);
    // A missing list passes here; a key that needs its list must test for that itself, as
    // RoyaltyBonus does.
    if (it == object.end()) return;
    if (!it->is_array()) throw std::runtime_error(where + ": \"" + list + "\" must be a list");
    for (std::size_t i = 0; i < it->size(); ++i) {
        const auto& entry = (*it)[i];
        // Entries are counted from 1 for the person reading the message, so index 0 is entry 1.
        std::string at = where + ": \"" + list + "\" entry " + std::to_string(i + 1);
        // Without this test a plain number or text would pass as an entry: find on a non-object
        // finds nothing, which CheckMembers takes for missing members.
        if (!entry.is_object()) throw std::runtime_error(at + " must be an object");
        CheckMembers(entry, members, at);
    }
}

}  // namespace

// A new key also needs a built-in text, or Load would parse an empty string and throw when the
// folder has no file for it. Without its own branch in Validate, its file is only checked for
// being a JSON object.
const std::vector<std::string>& TitleData::Keys() {
    static const std::vector<std::string> keys = {"FakeUsers", "Store", "RoomInfos", "GameSettings",
                                                  "RoyaltyBonus"};
    return keys;
}

std::string TitleData::BuiltIn(const std::string& key) {
    auto it = BuiltInTexts().find(key);
    return it == BuiltInTexts().end() ? std::string() : it->second;
}

void TitleData::Validate(const std::string& key, const std::string& text) {
    // The last argument turns parser exceptions off; broken text gives a discarded value, tested
    // next, so the caller gets a runtime_error that names the key.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) throw std::runtime_error(key + " is not valid JSON");
    if (!json.is_object()) throw std::runtime_error(key + " must be a JSON object");
    if (key == "GameSettings") {
        CheckMembers(json, {{"_playerTurnTime", Kind::Number}, {"_dailyBonus", Kind::Integer}},
                     key);
        auto turn = json.find("_playerTurnTime");
        // CheckMembers has already shown that a present value is a number, so get cannot throw
        // here. 0.5 passes, 0 does not.
        if (turn != json.end() && turn->get<double>() <= 0)
            throw std::runtime_error(key + ": \"_playerTurnTime\" must be above 0");
    } else if (key == "RoomInfos") {
        CheckList(json, "_roomInfos",
                  {{"_id", Kind::Text},
                   {"_name", Kind::Text},
                   {"_chips", Kind::Integer},
                   {"_minBet", Kind::Integer}},
                  key);
    } else if (key == "Store") {
        CheckList(json, "_chipProducts",
                  {{"_productId", Kind::Text}, {"_value", Kind::Integer}, {"_price", Kind::Text}},
                  key);
    } else if (key == "FakeUsers") {
        CheckList(json, "users",
                  {{"_id", Kind::Text}, {"_name", Kind::Text}, {"_avatarUrl", Kind::Text}}, key);
    } else if (key == "RoyaltyBonus") {
        CheckList(json, "_targetAndRewardChips",
                  {{"collectChips", Kind::Integer}, {"rewardChips", Kind::Integer}}, key);
        // The schedule has seven days; the server decides the bonus by them.
        auto days = json.find("_targetAndRewardChips");
        // CheckList has run before, so a present value is a list and size() counts its entries. It
        // lets a missing list through, hence the test for end().
        if (days == json.end() || days->size() != 7)
            throw std::runtime_error(key + ": Chips Length Should be 7");
    }
}

TitleData TitleData::Load(const std::string& folder) {
    TitleData data;
    for (const auto& key : Keys()) {
        std::string text = BuiltIn(key);
        // An empty folder name means built-in texts for all keys.
        if (!folder.empty()) {
            std::filesystem::path path = std::filesystem::path(folder) / (key + ".json");
            std::error_code ec;
            // With the error_code this call does not throw; a path it cannot look up counts as
            // absent and the built-in text stays.
            if (std::filesystem::exists(path, ec)) {
                std::ifstream in(path, std::ios::binary);
                if (!in) throw std::runtime_error("cannot read the title data " + path.string());
                std::stringstream buffer;
                // An empty file leaves the text empty, which Validate refuses as invalid JSON; it
                // does not fall back to the built-in text.
                buffer << in.rdbuf();
                text = buffer.str();
                try {
                    Validate(key, text);
                } catch (const std::runtime_error& e) {
                    // Validate knows the key but not the file, so the path is put in front of its
                    // message here.
                    throw std::runtime_error("invalid title data " + path.string() + ": " +
                                             e.what());
                }
            }
        }
        // Validate keeps nothing of what it parsed, so the text is parsed again. The dump drops
        // the file's spacing and line breaks and puts members in name order.
        data._texts[key] = Json::parse(text).dump();
    }
    return data;
}

}  // namespace services::backend

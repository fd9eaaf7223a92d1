#pragma once
// Typed access to the device's preferences, on top of the store's ints and strings: bools as 1 or
// 0, 64-bit numbers and moments as decimal text.
#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class World;
}

namespace ZidoDizi {

// A moment as a count of 100-nanosecond ticks since the start of year 1, local time.
using DateTimeTicks = std::int64_t;
inline constexpr DateTimeTicks TICKS_PER_SECOND = 10'000'000;
inline constexpr DateTimeTicks TICKS_PER_DAY = 86'400 * TICKS_PER_SECOND;
// The device's local wall clock, or the clock a World was given instead (tests move it across
// dates; the player may set the device clock back at any time).
DateTimeTicks NowTicks();
void SetLocalClock(engine::World& world, std::function<DateTimeTicks()> clock);

class PrefManager {
  public:
    static void SetInt(const std::string& key, int val);
    static int GetInt(const std::string& key, int defVal);
    static void SetString(const std::string& key, const std::string& val);
    static std::string GetString(const std::string& key, const std::string& def);
    static void SetBool(const std::string& key, bool val);
    // True only when the stored integer is 1.
    static bool GetBool(const std::string& key, bool def);
    static void SetLong(const std::string& key, std::int64_t val);
    // An absent key first gets the default written as text; text that is not a number reads as
    // the default.
    static std::int64_t GetLong(const std::string& key, std::int64_t def);
    static bool HasKey(const std::string& key);
    // Erases every preference and the remembered password.
    static void Clear();

    // The remembered password lives in the protected credential store under this name.
    static void SetRememberedPassword(const std::string& password);
    static std::string GetRememberedPassword();
    static void ForgetRememberedPassword();
};

// The keys every part of the game uses.
namespace PrefKeys {
inline constexpr const char* COINS = "Coins";
// Set once the device's balance has been an account's: from then on it is never offered to an
// account as the device's own (it would copy one account's chips to the next).
inline constexpr const char* COINS_FROM_ACCOUNT = "CoinsFromAccount";
inline constexpr const char* AVATAR_URL = "AvatarUrl";
inline constexpr const char* LAST_EMAIL = "LastEmail";
inline constexpr const char* LAST_PASSWORD = "LastPassword";
inline constexpr const char* LAST_LOG_IN_METHOD = "LastLogInMethod";
inline constexpr const char* TITLE_DATA_PREFIX = "TitleData_";
inline constexpr const char* FIRST_TIME = "FirstTime";
inline constexpr const char* INCLUDE_EIGHT = "IncludeEight";
inline constexpr const char* RULE_SET = "RuleSet";
inline constexpr const char* TOKEN = "Token";
inline constexpr const char* COMPLETE_DAYS = "CompleteDays";
}  // namespace PrefKeys

// The player's settings of the table.
class Settings {
  public:
    // The names of the two rule sets of the table's betting, as the table's rules name them.
    static constexpr const char* SEED_RULES = "seed";
    static constexpr const char* STANDARD_RULES = "standard";

    static bool IncludeEight() { return PrefManager::GetBool(PrefKeys::INCLUDE_EIGHT, false); }
    static void SetIncludeEight(bool on) { PrefManager::SetBool(PrefKeys::INCLUDE_EIGHT, on); }
    // The betting the player chose, by its rule set's name; the table turns it into its rules.
    static std::string RuleSet() { return PrefManager::GetString(PrefKeys::RULE_SET, SEED_RULES); }
    static void SetRuleSet(const std::string& name) {
        PrefManager::SetString(PrefKeys::RULE_SET, name);
    }
};

}  // namespace ZidoDizi

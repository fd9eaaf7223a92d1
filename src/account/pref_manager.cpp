/*
 * Reads and writes the current World's preference store, fitting bools and 64-bit numbers into the
 * ints and strings it holds, and gives the local time in ticks. The bool calls go through the int
 * ones and the long calls through the string ones, so a key has to be read as the type it was
 * written as. The password takes a separate path, into the credential store.
 */
#include "account/pref_manager.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "engine/world.h"
#include "platform/credential_store.h"

namespace ZidoDizi {
namespace {
engine::PrefStore& Store() {
    return engine::World::Current().Prefs();
}
platform::CredentialStore& Secrets() {
    return platform::CredentialStore::Of(engine::World::Current());
}
// Seconds from the start of year 1 to the start of 1970.
constexpr std::int64_t EPOCH_OFFSET_SECONDS = 62'135'596'800;
struct LocalClock {
    std::function<DateTimeTicks()> now;
};
}  // namespace

void SetLocalClock(engine::World& world, std::function<DateTimeTicks()> clock) {
    world.Static<LocalClock>().now = std::move(clock);
}

DateTimeTicks NowTicks() {
    // No current World, or one whose clock was never set, falls through to the system clock.
    if (auto* world = engine::World::CurrentOrNull())
        if (auto& clock = world->Static<LocalClock>().now) return clock();
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Microseconds since 1970 times 10 give 100-nanosecond ticks. tm_gmtoff adds the zone's
    // seconds from UTC, daylight saving included, so at UTC+2 the result is 7,200 seconds ahead of
    // UTC.
    return (EPOCH_OFFSET_SECONDS + local.tm_gmtoff) * TICKS_PER_SECOND + micros * 10;
}

void PrefManager::SetInt(const std::string& key, int val) {
    Store().SetInt(key, val);
}
int PrefManager::GetInt(const std::string& key, int defVal) {
    return Store().GetInt(key, defVal);
}
void PrefManager::SetString(const std::string& key, const std::string& val) {
    Store().SetString(key, val);
}
std::string PrefManager::GetString(const std::string& key, const std::string& def) {
    return Store().GetString(key, def);
}
void PrefManager::SetBool(const std::string& key, bool val) {
    SetInt(key, val ? 1 : 0);
}
bool PrefManager::GetBool(const std::string& key, bool def) {
    return GetInt(key, def ? 1 : 0) == 1;
}
void PrefManager::SetLong(const std::string& key, std::int64_t val) {
    SetString(key, std::to_string(val));
}
std::int64_t PrefManager::GetLong(const std::string& key, std::int64_t def) {
    const std::string text = GetString(key, std::to_string(def));
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be a number that fits: "12a" stops before the end and an overflowing
    // value sets ec, so both give def.
    if (ec != std::errc() || ptr != end || text.empty()) return def;
    return value;
}
bool PrefManager::HasKey(const std::string& key) {
    return Store().HasKey(key);
}

void PrefManager::Clear() {
    Store().DeleteAll();
    // The password lives outside the preferences, so DeleteAll does not reach it.
    Secrets().Remove(PrefKeys::LAST_PASSWORD);
}

void PrefManager::SetRememberedPassword(const std::string& password) {
    Secrets().Set(PrefKeys::LAST_PASSWORD, password);
}

std::string PrefManager::GetRememberedPassword() {
    return Secrets().Get(PrefKeys::LAST_PASSWORD).value_or("");
}

void PrefManager::ForgetRememberedPassword() {
    Secrets().Remove(PrefKeys::LAST_PASSWORD);
}

}  // namespace ZidoDizi

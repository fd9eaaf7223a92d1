#include "engine/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/log.h"

namespace engine {

int PrefStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return defaultValue;
}

std::string PrefStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return defaultValue;
}

void PrefStore::SetInt(const std::string& key, int value) {
    Value v = value;
    auto it = _values.find(key);
    if (it != _values.end() && it->second == v) return;
    _values[key] = v;
    Store(key, v);
}

void PrefStore::SetString(const std::string& key, const std::string& value) {
    Value v = value;
    auto it = _values.find(key);
    if (it != _values.end() && it->second == v) return;
    _values[key] = v;
    Store(key, v);
}

void PrefStore::DeleteKey(const std::string& key) {
    if (_values.erase(key)) Erase(key);
}

void PrefStore::DeleteAll() {
    _values.clear();
    EraseAll();
}

namespace {

std::string Stamp() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

SqlitePrefStore::SqlitePrefStore(std::string path) : _path(std::move(path)) {
    if (Open() && Load()) return;
    Close();
    std::error_code ec;
    if (std::filesystem::exists(_path, ec)) {
        const std::string aside = _path + ".corrupt-" + Stamp();
        std::filesystem::rename(_path, aside, ec);
        if (ec) std::filesystem::remove(_path, ec);
        Log("Preferences file " + _path + " could not be read; moved aside to " + aside +
            " and started afresh");
    }
    if (Open() && Load()) return;
    Close();
    Log("Preferences file " + _path + " cannot be used; preferences are kept in memory only");
}

SqlitePrefStore::~SqlitePrefStore() {
    Close();
}

void SqlitePrefStore::Close() {
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

bool SqlitePrefStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    Log(std::string("Preferences: ") + (error ? error : "error"));
    sqlite3_free(error);
    return false;
}

bool SqlitePrefStore::Open() {
    std::error_code ec;
    auto parent = std::filesystem::path(_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_busy_timeout(_db, 200);
    return Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") &&
           Exec(
               "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
               "int_value INTEGER, text_value TEXT)");
}

bool SqlitePrefStore::Load() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_db, "SELECT key, int_value, text_value FROM prefs", -1, &st, nullptr) !=
        SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!key) continue;
        if (sqlite3_column_type(st, 2) == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            _values[key] = std::string(text ? text : "");
        } else {
            _values[key] = static_cast<int>(sqlite3_column_int64(st, 1));
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

void SqlitePrefStore::Store(const std::string& key, const Value& value) {
    if (!_db) return;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_db,
                           "INSERT INTO prefs (key, int_value, text_value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET int_value = ?2, text_value = ?3",
                           -1, &st, nullptr) != SQLITE_OK) {
        Log("Preferences: cannot write " + key + ": " + sqlite3_errmsg(_db));
        return;
    }
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int>(&value)) {
        sqlite3_bind_int64(st, 2, *i);
        sqlite3_bind_null(st, 3);
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_null(st, 2);
        sqlite3_bind_text(st, 3, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(st) != SQLITE_DONE)
        Log("Preferences: cannot write " + key + ": " + sqlite3_errmsg(_db));
    sqlite3_finalize(st);
}

void SqlitePrefStore::Erase(const std::string& key) {
    if (!_db) return;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_db, "DELETE FROM prefs WHERE key = ?1", -1, &st, nullptr) !=
        SQLITE_OK) {
        Log("Preferences: cannot delete " + key + ": " + sqlite3_errmsg(_db));
        return;
    }
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        Log("Preferences: cannot delete " + key + ": " + sqlite3_errmsg(_db));
    sqlite3_finalize(st);
}

void SqlitePrefStore::EraseAll() {
    if (_db) Exec("DELETE FROM prefs");
}

}  // namespace engine

/*
 * Keeps preferences in a map in memory and copies each change to an SQLite table. Reads are
 * answered from the map alone; the setters and deleters change the map first and then call the
 * persistence hooks. The SQLite store fills the map once, in its constructor, by running Open,
 * Load and CheckWritable in that order, and the stage and code of the first failure decide how it
 * recovers. A null _db means memory only, and the hooks then do nothing.
 */
#include "engine/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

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

// Setting the value already held writes nothing. The comparison covers the kind as well as the
// content, so an int 5 replaces a string "5". The map changes before the write, so the new value
// holds for this run even if Store fails.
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

// Only these say the bytes themselves are bad; every other failure (no permission, read-only,
// locked, disk full) is about the surroundings, and the file must survive it untouched.
bool IsDamage(int code) {
    // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A path as an SQLite URI, so that '?', '#' and '%' in folder names stay part of the path.
std::string FileUri(const std::string& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    // The path falls back to its given form if it cannot be made absolute. Bytes are taken as
    // unsigned so that those of UTF-8 names index HEX correctly: '?' is 0x3F and becomes "%3F",
    // while a space stays as it is.
    for (const unsigned char c : ec ? path : full.string()) {
        if (c == '?' || c == '#' || c == '%' || c < 0x20 || c >= 0x7f) {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

}  // namespace

// Returns with _db open only when all three steps succeed, on the first try or on a fresh file
// after a damaged one was moved aside. Each other path ends with _db closed and one log line that
// gives the reason.
SqlitePrefStore::SqlitePrefStore(std::string path) : _path(std::move(path)) {
    if (Open() && Load() && CheckWritable()) return;
    // Copied because a second Open or the Load inside ReadOnlyCopy may overwrite _failure, and the
    // messages below need the first cause.
    const Failure first = _failure;
    Close();
    if (IsDamage(first.code)) {
        // Load may have stored some rows before it met the damage; they must not leak into the new
        // store.
        _values.clear();
        const std::string aside = _path + ".corrupt-" + Stamp();
        std::error_code ec;
        std::filesystem::rename(_path, aside, ec);
        if (ec) {
            Log("Preferences file " + _path + " is damaged (" + first.text +
                ") and cannot be moved aside (" + ec.message() +
                "); it is left as it is and preferences are kept in memory only");
            return;
        }
        // The log of the damaged file goes with it, so it is never replayed into the new one.
        if (std::filesystem::exists(_path + "-wal", ec))
            std::filesystem::rename(_path + "-wal", aside + "-wal", ec);
        // The -shm file is only an index of the -wal file, which SQLite rebuilds, so it is removed
        // rather than kept.
        std::filesystem::remove(_path + "-shm", ec);
        Log("Preferences file " + _path + " is damaged (" + first.text + "); moved aside to " +
            aside + " and started afresh");
        if (Open() && Load() && CheckWritable()) return;
        const Failure again = _failure;
        Close();
        _values.clear();
        Log("Preferences file " + _path + " cannot be used (" + again.text +
            "); preferences are kept in memory only");
        return;
    }
    // The file is sound but out of reach: keep what can be read of it, so the player's settings
    // still apply, and leave it for a later run that can write again.
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec)) {
        _values.clear();
        Log("Preferences file " + _path + " cannot be created (" + first.text +
            "); preferences are kept in memory only");
        return;
    }
    // CheckWritable runs last and is the one step here that reports Stage::Write, so this stage
    // means Load finished and _values is complete.
    const bool loaded = first.stage == Stage::Write;
    if (!loaded) {
        // Drops the rows of a Load that stopped midway; ReadOnlyCopy then starts from an empty
        // map.
        _values.clear();
        // A locked file is being written by someone else: reading it without locks could see
        // half of that write, so it is only read when the lock is not the problem.
        if ((first.code & 0xff) != SQLITE_BUSY && (first.code & 0xff) != SQLITE_LOCKED)
            ReadOnlyCopy();
    }
    const char* verb = first.stage == Stage::Open ? "opened" : loaded ? "written" : "read";
    std::string line = "Preferences file " + _path + " cannot be " + verb + " (" + first.text +
                       "); it is left as it is and preferences are kept in memory only";
    if (!_values.empty())
        line += ", starting from the " + std::to_string(_values.size()) + " read from it";
    Log(line);
}

SqlitePrefStore::~SqlitePrefStore() {
    Close();
}

// sqlite3_close refuses while a statement is still open, so each statement must be finalized
// before this runs. Clearing the pointer makes a second call harmless and marks the store as
// memory only.
void SqlitePrefStore::Close() {
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

// Must run straight after the failing call, before another SQLite call replaces the error held by
// the connection. A null _db after an open means SQLite could not allocate even the handle.
void SqlitePrefStore::NoteFailure(Stage stage) {
    _failure.stage = stage;
    _failure.code = _db ? sqlite3_extended_errcode(_db) : SQLITE_CANTOPEN;
    _failure.text = _db ? sqlite3_errmsg(_db) : "out of memory";
    if (const int err = _db ? sqlite3_system_errno(_db) : 0; err != 0)
        _failure.text += std::string(": ") + std::strerror(err);
}

bool SqlitePrefStore::Exec(const char* sql, Stage stage) {
    if (sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    NoteFailure(stage);
    return false;
}

bool SqlitePrefStore::Open() {
    std::error_code ec;
    auto parent = std::filesystem::path(_path).parent_path();
    // A failure here is not examined; the open that follows then fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually leaves a handle even when opening fails. It supplies the error text here,
        // and the constructor closes it.
        NoteFailure(Stage::Open);
        return false;
    }
    sqlite3_extended_result_codes(_db, 1);
    // Waits up to 200 ms for another connection's lock before giving up with SQLITE_BUSY.
    sqlite3_busy_timeout(_db, 200);
    // SQLite puts off reading the file until a statement needs it, so a file that is not a
    // database typically fails here rather than at the open above.
    return Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", Stage::Open) &&
           Exec(
               "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
               "int_value INTEGER, text_value TEXT)",
               Stage::Open);
}

bool SqlitePrefStore::CheckWritable() {
    // SQLite may quietly open a write-protected file as read-only. No call has failed in that
    // case, so the failure is filled in by hand.
    if (sqlite3_db_readonly(_db, "main") == 1) {
        _failure = {Stage::Write, SQLITE_READONLY, "the file is read-only"};
        return false;
    }
    // Opening succeeds on a file that cannot take a write (read-only folder, full disk); a write
    // that is taken back finds out now rather than at the first setting the player changes.
    const bool ok =
        Exec("SAVEPOINT probe; INSERT OR REPLACE INTO prefs (key, int_value) VALUES ('', 0)",
             Stage::Write);
    // Runs even when the insert failed, since the savepoint may already be open. ROLLBACK TO
    // undoes the row but keeps the savepoint, and RELEASE then ends it. Exec has already saved the
    // error, so these calls cannot hide it.
    sqlite3_exec(_db, "ROLLBACK TO probe; RELEASE probe", nullptr, nullptr, nullptr);
    return ok;
}

// Fills _values through a short-lived read-only connection and closes it on both outcomes, so
// later changes stay in memory. A Load that fails partway leaves nothing behind.
void SqlitePrefStore::ReadOnlyCopy() {
    // immutable: no locks and no side files, which is all a read-only folder allows.
    const std::string uri = FileUri(_path) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK ||
        !Load())
        _values.clear();
    Close();
}

// Copies rows straight into _values without calling Store. Text in text_value decides that a row
// is a string; otherwise int_value must be an integer in int range, so 3000000000 is logged and
// skipped while the other rows still load.
bool SqlitePrefStore::Load() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_db, "SELECT key, int_value, text_value FROM prefs", -1, &st, nullptr) !=
        SQLITE_OK) {
        NoteFailure(Stage::Read);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!key) continue;
        if (sqlite3_column_type(st, 2) == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            _values[key] = std::string(text ? text : "");
            continue;
        }
        // A value the game cannot hold is refused rather than cut down to some other number.
        const sqlite3_int64 v = sqlite3_column_int64(st, 1);
        if (sqlite3_column_type(st, 1) != SQLITE_INTEGER || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max()) {
            const auto* shown = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            Log("Preferences file " + _path + ": " + key + " holds " +
                (shown ? std::string(shown) : std::string("no value")) +
                ", not a whole number from " + std::to_string(std::numeric_limits<int>::min()) +
                " to " + std::to_string(std::numeric_limits<int>::max()) +
                "; it is ignored and the game's default is used");
            continue;
        }
        _values[key] = static_cast<int>(v);
    }
    // The loop also ends on an error. Only SQLITE_DONE means every row was seen, and the error is
    // noted before finalize.
    if (rc != SQLITE_DONE) NoteFailure(Stage::Read);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Writes both value columns, one of them null, so a key that changes kind keeps no trace of its
// old value for Load to prefer.
void SqlitePrefStore::Store(const std::string& key, const Value& value) {
    if (!_db) return;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_db,
                           "INSERT INTO prefs (key, int_value, text_value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET int_value = ?2, text_value = ?3",
                           -1, &st, nullptr) != SQLITE_OK) {
        Log("Preferences: cannot write " + key + ": " + sqlite3_errmsg(_db));
        // A failed prepare leaves st null, so there is nothing to finalize.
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

// Needs no bound values, so it goes through Exec, whose NoteFailure supplies the text logged here.
void SqlitePrefStore::EraseAll() {
    if (_db && !Exec("DELETE FROM prefs", Stage::Write))
        Log("Preferences: cannot delete all: " + _failure.text);
}

}  // namespace engine

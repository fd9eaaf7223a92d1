#pragma once
// The preference store: ints and strings per key. The game keeps it in an SQLite file in the
// user's data folder; tests keep it in memory. A key holds one kind: reading an int from a
// string key gives the default.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

struct sqlite3;

namespace engine {

class PrefStore {
  public:
    virtual ~PrefStore() = default;

    int GetInt(const std::string& key, int defaultValue = 0) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    bool HasKey(const std::string& key) const { return _values.contains(key); }

    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();

  protected:
    using Value = std::variant<int, std::string>;
    // Persistence hooks; a failure is logged by the implementation, never thrown.
    virtual void Store(const std::string& key, const Value& value) = 0;
    virtual void Erase(const std::string& key) = 0;
    virtual void EraseAll() = 0;

    std::map<std::string, Value> _values;
};

class MemoryPrefStore final : public PrefStore {
  protected:
    void Store(const std::string&, const Value&) override {}
    void Erase(const std::string&) override {}
    void EraseAll() override {}
};

// Opens (or creates) the file. Only a file SQLite finds damaged is moved aside to
// "<path>.corrupt-<time>" and a new one started. Any other failure (no permission, read-only,
// locked, disk full) leaves the file exactly as it is: the store then works in memory, starting
// from whatever could be read, and the log says which of these happened. A stored number that
// does not fit an int is ignored with a log line, never cut down.
class SqlitePrefStore final : public PrefStore {
  public:
    explicit SqlitePrefStore(std::string path);
    ~SqlitePrefStore() override;
    bool Persistent() const { return _db != nullptr; }
    const std::string& Path() const { return _path; }

  protected:
    void Store(const std::string& key, const Value& value) override;
    void Erase(const std::string& key) override;
    void EraseAll() override;

  private:
    enum class Stage { Open, Read, Write };
    struct Failure {
        Stage stage = Stage::Open;
        int code = 0;
        std::string text;
    };
    bool Open();
    bool Load();
    bool CheckWritable();
    void ReadOnlyCopy();
    void Close();
    bool Exec(const char* sql, Stage stage);
    void NoteFailure(Stage stage);

    Failure _failure;

    std::string _path;
    ::sqlite3* _db = nullptr;
};

}  // namespace engine

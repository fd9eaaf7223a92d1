// What the two stores the game keeps on disk (preferences, credentials) do when the file or its
// folder is out of reach, damaged or shared: the player's data must never be lost, and the log
// must say what really happened.
//
// Each case runs the store in a child process, as the game would run it. Permissions mean nothing
// to root, so when the tests run as root the child drops to the user "nobody" first.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/credential_store.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::map<std::string, std::string>;

// Decides three things in a case: the store UseStore opens, the format Peek reads, and the file
// name the test uses.
enum class Kind { Prefs, Credentials };
// What must hold for the file once the writers have exited. The switch at the end of the test
// turns each value into its own set of checks.
enum class Fate {
    Untouched,   // the same bytes and mode as before
    MovedAside,  // the old bytes kept beside it, a new file in its place with the new entries
    Updated,     // every old entry kept, every new one added
};

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns void because ASSERT_EQ leaves the enclosing function with a bare return. A failure here
// ends only this helper, and the caller carries on.
void Sql(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(h);
}

// The entries a file holds, read the way the store writes them (root reads any mode).
Entries Peek(Kind kind, const fs::path& path) {
    Entries entries;
    if (kind == Kind::Credentials) {
        // Text that does not parse, or whose top level is not an object, gives an empty map.
        // Values are kept in serialized form, so entries of different kinds can be compared as
        // strings.
        auto json = engine::ParseJson(ReadBytes(path));
        if (json && json->is_object())
            for (auto it = json->begin(); it != json->end(); ++it) entries[it.key()] = it->dump();
        return entries;
    }
    // immutable: reading as root must leave no side files that the store could not then open.
    const std::string uri = "file:" + path.string() + "?immutable=1";
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        // Starts as null so that sqlite3_finalize below does nothing when the prepare fails, for
        // instance on a damaged file.
        sqlite3_stmt* st = nullptr;
        // A row fills either the text or the integer column. COALESCE takes the one that is set,
        // so Coins comes out as the text "1500" and fits the same map as Name.
        if (sqlite3_prepare_v2(h, "SELECT key, COALESCE(text_value, int_value) FROM prefs", -1, &st,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                entries[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        sqlite3_finalize(st);
    }
    // Outside the if on purpose: SQLite usually hands back a handle even when opening fails, and
    // that handle has to be released too.
    sqlite3_close(h);
    return entries;
}

// A preference file as the game leaves it: Coins 1500, Name "Zoë".
void GoodPrefs(const fs::path& path) {
    // This setup runs in the test's own process, so its log output is turned off here as well as
    // in each child.
    engine::LogSinks::SetStderr(false);
    // The store is destroyed when this function returns, so a case changes the mode, size or
    // contents of a file that this store no longer has open.
    engine::SqlitePrefStore store(path.string());
    store.SetInt("Coins", 1500);
    store.SetString("Name", "Zoë");
}

// Writes the text directly instead of going through the store, which lets a case supply JSON that
// is cut short or holds the wrong kind of entry.
void GoodCredentials(const fs::path& path,
                     const std::string& text = R"({"token":"t1","other":"o"})") {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the mode is set.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0600);
}

// What the store did, seen from inside the child that used it.
struct Seen {
    std::string read;   // the value of the old entry (Coins, token), "" when there was none
    // For preferences this is Persistent(), asked before the writes. For credentials it is true
    // only if every Set returned true.
    bool kept = false;  // every write was accepted for the file
    std::vector<std::string> log;
};

// Opens the store, reads the old entry and writes `keys` new ones named after the writer.
void UseStore(Kind kind, const fs::path& path, int writer, int keys,
              std::chrono::milliseconds lockWait, Seen& seen) {
    // Writer 1's third key is New-1-2. Names never overlap between writers, so an entry lost by
    // either one is noticed when the test counts them.
    const std::string prefix = "New-" + std::to_string(writer) + "-";
    if (kind == Kind::Prefs) {
        engine::SqlitePrefStore store(path.string());
        // HasKey is asked first so that an absent or ignored entry leaves the text empty and is
        // not mistaken for a stored 0.
        if (store.HasKey("Coins")) seen.read = std::to_string(store.GetInt("Coins"));
        seen.kept = store.Persistent();
        for (int k = 0; k < keys; ++k) store.SetInt(prefix + std::to_string(k), k);
    } else {
        platform::FileCredentialStore store(path.string(), lockWait);
        seen.read = store.Get("token").value_or("");
        seen.kept = true;
        // Set stands to the left of the && so that every key is tried even after one has failed.
        // The value contains the marker the test later searches for in the log.
        for (int k = 0; k < keys; ++k)
            seen.kept = store.Set(prefix + std::to_string(k), "s3cr3t-value") && seen.kept;
    }
}

// Looked up once in the parent, before any fork, so the children need only the ids. A missing user
// matters only when the tests run as root.
struct Nobody {
    bool root = ::geteuid() == 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false;
    Nobody() {
        if (const passwd* pw = ::getpwnam("nobody")) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
            found = true;
        }
    }
};

// Runs UseStore in `writers` children started at the same moment; the children drop to nobody
// when the test runs as root. Gives what each child saw.
std::vector<Seen> RunWriters(Kind kind, const fs::path& path, int writers, int keys,
                             std::chrono::milliseconds lockWait, const Nobody& nobody) {
    // A starting gate. Nothing is ever written to this pipe: the children block reading it until
    // its last write end is closed, then all see end of file together.
    int go[2];
    EXPECT_EQ(::pipe(go), 0);
    std::vector<std::pair<pid_t, int>> children;
    for (int w = 0; w < writers; ++w) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            ::close(go[1]);
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. The exit code 3 reaches the parent through the child's status.
            if (nobody.root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 ||
                                ::setuid(nobody.uid) != 0))
                ::_exit(3);
            char c;
            // Returns 0 only when no process holds the write end any more, which is why each child
            // closes its own copy of go[1] first.
            while (::read(go[0], &c, 1) > 0) {
            }
            engine::LogSinks::SetStderr(false);
            Seen seen;
            {
                engine::LogCapture log;
                UseStore(kind, path, w, keys, lockWait, seen);
                // UseStore has returned, so its store is already destroyed and anything logged
                // while closing is included. The lines must be copied before the capture itself
                // goes out of scope.
                seen.log = log.Lines();
            }
            // The report is framed by lines: the old entry, then 1 or 0 for kept, then the log. An
            // empty old entry still takes up its own line, so the parent can read by position.
            std::string report = seen.read + "\n" + (seen.kept ? "1" : "0") + "\n";
            for (const auto& line : seen.log) report += line + "\n";
            // A pipe may accept only part of the data at a time, so the rest is sent until nothing
            // is left. The child then leaves with _exit, which skips the exit handlers and test
            // state inherited from the parent.
            for (std::size_t done = 0; done < report.size();) {
                const ssize_t put = ::write(out[1], report.data() + done, report.size() - done);
                if (put <= 0) ::_exit(4);
                done += static_cast<std::size_t>(put);
            }
            ::_exit(0);
        }
        ::close(out[1]);
        // The parent has just closed its copy of the write end. Otherwise the reading loop below
        // would never reach end of file, and later children would inherit the descriptor.
        children.emplace_back(pid, out[0]);
    }
    ::close(go[0]);
    ::close(go[1]);  // all children start now
    std::vector<Seen> seen;
    // Each pipe is drained before its child is waited for: a child whose report exceeds the pipe's
    // capacity blocks in write, so waiting first would deadlock. Results come back in writer
    // order.
    for (auto [pid, fd] : children) {
        std::string report;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) report.append(buffer, got);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Fails for a child killed by a signal as well as for the exit codes 3 (could not drop
        // root) and 4 (could not write the report).
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        std::istringstream lines(report);
        Seen s;
        std::string kept, line;
        std::getline(lines, s.read);
        std::getline(lines, kept);
        s.kept = kept == "1";
        while (std::getline(lines, line)) s.log.push_back(line);
        seen.push_back(std::move(s));
    }
    return seen;
}

// Hands the folder and everything in it to the user the children become, so that the modes set by
// a case apply to them as owner. lchown changes a symbolic link itself, not its target. Without
// root it does nothing.
void ChownAll(const fs::path& dir, const Nobody& nobody) {
    if (!nobody.root) return;
    ASSERT_EQ(::lchown(dir.c_str(), nobody.uid, nobody.gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ASSERT_EQ(::lchown(e.path().c_str(), nobody.uid, nobody.gid), 0) << e.path();
}

struct StorageCase {
    const char* name;
    Kind kind;
    // Makes the file and its trouble; what it returns holds the trouble (a lock) while the
    // store runs.
    std::function<std::shared_ptr<void>(const fs::path& file)> make;
    // With 2 writers and 100 keys, the file must gain 200 entries.
    int writers, keys;
    Fate fate;
    const char* read;              // the old entry as the store must give it
    bool kept;                     // the writes reach the file
    // Each piece has to occur in the log of every writer; other lines may stand around it.
    std::vector<const char*> log;  // pieces of the log; none means the log stays empty
    // How long a credential write waits for the lock; the case that holds it holds it throughout.
    std::chrono::milliseconds lockWait = std::chrono::seconds(10);
};

TEST(StorageFailures, TheFileSurvivesAndTheLogSaysWhatHappened) {
    const Nobody nobody;
    if (nobody.root && !nobody.found)
        GTEST_SKIP() << "running as root with no user 'nobody' to drop to: root ignores file "
                        "modes, so these cases cannot happen";
    // The pointer is null but the deleter still runs when the last owner lets go, so resetting the
    // result restores the folder's mode. The path is captured by value because the deleter
    // outlives this call.
    const auto readOnlyFolder = [](const fs::path& file) {
        return std::shared_ptr<void>(nullptr, [dir = file.parent_path()](void*) {
            ::chmod(dir.c_str(), 0700);  // so the test can clean up
        });
    };
    const std::vector<StorageCase> cases = {
        {"preferences, mode 000",
         Kind::Prefs,
         [](const fs::path& f) {
             GoodPrefs(f);
             ::chmod(f.c_str(), 0);
             return nullptr;
         },
         1,
         1,
         Fate::Untouched,
         "",
         false,
         {"cannot be opened (unable to open database file: Permission denied); it is left as it "
          "is and preferences are kept in memory only"}},
        {"preferences, read-only file",
         Kind::Prefs,
         [](const fs::path& f) {
             // Reading still works here, so Coins must come back as 1500 although the new entry
             // stays out of the file. The 2 entries in the expected log are Coins and Name.
             GoodPrefs(f);
             ::chmod(f.c_str(), 0400);
             return nullptr;
         },
         1,
         1,
         Fate::Untouched,
         "1500",
         false,
         {"cannot be written (the file is read-only); it is left as it is",
          "starting from the 2 read from it"}},
        {"preferences, read-only folder",
         Kind::Prefs,
         [&](const fs::path& f) {
             // The file itself stays writable. Only its folder refuses new files, and SQLite
             // creates side files there when it writes.
             GoodPrefs(f);
             ::chmod(f.parent_path().c_str(), 0500);
             return readOnlyFolder(f);
         },
         1,
         1,
         Fate::Untouched,
         "1500",
         false,
         {"it is left as it is and preferences are kept in memory only, starting from the 2 read"}},
        {"preferences, locked by another program",
         Kind::Prefs,
         [](const fs::path& f) -> std::shared_ptr<void> {
             GoodPrefs(f);
             sqlite3* h = nullptr;
             sqlite3_open(f.c_str(), &h);
             EXPECT_EQ(sqlite3_exec(h, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             // The connection travels as the shared pointer's target and is closed by the deleter
             // when the test resets it, after the writers have exited.
             return {h, [](void* p) { sqlite3_close(static_cast<sqlite3*>(p)); }};
         },
         1,
         1,
         Fate::Untouched,
         "",
         false,
         {"cannot be opened (database is locked", "it is left as it is"}},
        {"preferences, truncated",
         Kind::Prefs,
         [](const fs::path& f) {
             GoodPrefs(f);
             {
                 // Adds 200 values of 100 bytes, at least 20,000 bytes, so the file spans several
                 // pages. The block closes this store before the file is cut.
                 engine::SqlitePrefStore store(f.string());
                 for (int i = 0; i < 200; ++i)
                     store.SetString("Filler" + std::to_string(i), std::string(100, 'x'));
             }
             // Keeping the first half preserves the database header, so the file is still
             // recognised as SQLite but found malformed, unlike the next case, which has no header
             // at all.
             fs::resize_file(f, fs::file_size(f) / 2);
             return nullptr;
         },
         1,
         1,
         Fate::MovedAside,
         "",
         true,
         {"is damaged (database disk image is malformed); moved aside to"}},
        {"preferences, damaged in a read-only folder",
         Kind::Prefs,
         [&](const fs::path& f) {
             // Damage would normally lead to a move aside, but renaming needs write access to the
             // folder, which mode 0500 denies.
             std::ofstream(f, std::ios::binary) << "not a database" << std::string(5000, 'x');
             ::chmod(f.parent_path().c_str(), 0500);
             return readOnlyFolder(f);
         },
         1,
         1,
         Fate::Untouched,
         "",
         false,
         {"is damaged (file is not a database) and cannot be moved aside (Permission denied); it "
          "is left as it is and preferences are kept in memory only"}},
        {"preferences, a number out of range",
         Kind::Prefs,
         [](const fs::path& f) {
             GoodPrefs(f);
             // 4294967301 is 2^32 + 5, so cutting it to 32 bits would give 5 and show up in what
             // the child read. The Updated checks also require the odd value to remain in the
             // file.
             Sql(f, "UPDATE prefs SET int_value = 4294967301 WHERE key = 'Coins'");
             return nullptr;
         },
         1,
         1,
         Fate::Updated,
         "",
         true,
         {"Coins holds 4294967301, not a whole number from -2147483648 to 2147483647; it is "
          "ignored"}},
        {"preferences, two writers",
         Kind::Prefs,
         [](const fs::path& f) {
             GoodPrefs(f);
             return nullptr;
         },
         2,
         100,
         Fate::Updated,
         "1500",
         true,
         {}},
        {"credentials, mode 000",
         Kind::Credentials,
         [](const fs::path& f) {
             GoodCredentials(f);
             ::chmod(f.c_str(), 0);
             return nullptr;
         },
         1,
         1,
         Fate::Untouched,
         "",
         false,
         {"cannot be read (Permission denied); it is left as it is"}},
        {"credentials, read-only folder",
         Kind::Credentials,
         [&](const fs::path& f) {
             // The token can still be read, so "t1" is expected; what fails is taking the lock for
             // the write.
             GoodCredentials(f);
             ::chmod(f.parent_path().c_str(), 0500);
             return readOnlyFolder(f);
         },
         1,
         1,
         Fate::Untouched,
         "t1",
         false,
         {"cannot lock it to save a secret (Permission denied); nothing is changed"}},
        {"credentials, locked by another copy",
         Kind::Credentials,
         [](const fs::path& f) -> std::shared_ptr<void> {
             GoodCredentials(f);
             // Created before ChownAll runs, so this 0600 lock file also passes to the user the
             // children run as, and they are stopped by the lock, not by its mode.
             const int fd = ::open((f.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
             // flock belongs to the open file description, so a child that opens the lock file
             // anew conflicts with it even though it was forked from the holder.
             EXPECT_EQ(::flock(fd, LOCK_EX), 0);
             // The descriptor is boxed on the heap because the shared pointer needs an address to
             // hold; the deleter closes it and frees the box.
             return {new int(fd), [](void* p) {
                         ::close(*static_cast<int*>(p));
                         delete static_cast<int*>(p);
                     }};
         },
         1,
         1,
         Fate::Untouched,
         "t1",
         false,
         {"cannot lock it to save a secret (another copy of the game holds it); nothing is "
          "changed"},
         std::chrono::milliseconds(50)},
        {"credentials, truncated",
         Kind::Credentials,
         [](const fs::path& f) {
             // The cut falls inside the second key. Although the token before it is complete,
             // nothing is expected to be salvaged from the text.
             GoodCredentials(f, R"({"token":"t1","oth)");
             return nullptr;
         },
         1,
         1,
         Fate::Untouched,
         "",
         false,
         {"is not in the expected form; it is left as it is and not written over"}},
        {"credentials, an entry of the wrong kind",
         Kind::Credentials,
         [](const fs::path& f) {
             // This is valid JSON and the token is readable, but the number is not a secret.
             // Writing must be refused so that the unknown entry is not lost.
             GoodCredentials(f, R"({"token":"t1","pin":4294967301})");
             return nullptr;
         },
         1,
         1,
         Fate::Untouched,
         "t1",
         false,
         {"holds entries that are not secrets; it is left as it is and not written over"}},
        {"credentials, two writers",
         Kind::Credentials,
         [](const fs::path& f) {
             // Two processes make 100 Set calls each; if one overwrote the other's entries, the
             // missing count below would rise above 0.
             GoodCredentials(f);
             return nullptr;
         },
         2,
         100,
         Fate::Updated,
         "t1",
         true,
         {}},
    };

    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path root =
        fs::temp_directory_path() / ("shortstud-storage-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change the mode of this inner folder only. The root around it stays open to others
        // at 0755, so the unprivileged child can reach it.
        const fs::path dir = root / "data";
        fs::remove_all(root);
        fs::create_directories(dir);
        ::chmod(root.c_str(), 0755);
        const fs::path file = dir / (c.kind == Kind::Prefs ? "prefs.sqlite" : "credentials.json");
        auto trouble = c.make(file);
        // Must follow make, so that files created by the trouble change owner too, and precede the
        // children, which need that ownership.
        ChownAll(dir, nobody);
        // Taken after the trouble is in place: Untouched means identical to the damaged or locked
        // file, not to the good one it was made from.
        const std::string before = ReadBytes(file);
        const auto modeBefore = fs::status(file).permissions();
        const Entries entriesBefore = Peek(c.kind, file);

        const auto seen = RunWriters(c.kind, file, c.writers, c.keys, c.lockWait, nobody);
        // Releases the lock or restores the folder's mode only after all children have exited, and
        // before the folder is examined and later removed.
        trouble.reset();

        for (const auto& s : seen) {
            EXPECT_EQ(s.read, c.read);
            EXPECT_EQ(s.kept, c.kept);
            std::string all;
            for (const auto& line : s.log) all += line + "\n";
            if (c.log.empty()) {
                EXPECT_EQ(all, "");
            }
            for (const char* piece : c.log) EXPECT_NE(all.find(piece), std::string::npos) << all;
            EXPECT_EQ(all.find("s3cr3t"), std::string::npos) << "a secret reached the log";
        }
        std::vector<std::string> asides;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "left behind: " << name;
            // A -wal file moved aside along with the database is not counted, so one incident
            // gives exactly one entry.
            if (name.starts_with(file.filename().string() + ".corrupt-") && !name.ends_with("-wal"))
                asides.push_back(name);
        }
        switch (c.fate) {
            case Fate::Untouched:
                // Compared inside EXPECT_TRUE so that a failure prints a short message and not the
                // raw bytes of both files.
                EXPECT_TRUE(ReadBytes(file) == before) << "the file changed";
                EXPECT_EQ(fs::status(file).permissions(), modeBefore);
                EXPECT_TRUE(asides.empty());
                break;
            case Fate::MovedAside:
                // ASSERT rather than EXPECT, because the next line indexes the first element.
                ASSERT_EQ(asides.size(), 1u);
                EXPECT_TRUE(ReadBytes(dir / asides[0]) == before) << "the aside copy differs";
                EXPECT_TRUE(Peek(c.kind, file).contains("New-0-0"));
                break;
            case Fate::Updated: {
                EXPECT_TRUE(asides.empty());
                const Entries after = Peek(c.kind, file);
                for (const auto& [key, value] : entriesBefore) {
                    auto it = after.find(key);
                    EXPECT_TRUE(it != after.end() && it->second == value) << "lost " << key;
                }
                // Counts the absent keys so that a failure gives one number, not up to 200
                // separate messages.
                int missing = 0;
                for (int w = 0; w < c.writers; ++w)
                    for (int k = 0; k < c.keys; ++k)
                        missing +=
                            !after.contains("New-" + std::to_string(w) + "-" + std::to_string(k));
                EXPECT_EQ(missing, 0);
                break;
            }
        }
    }
    fs::remove_all(root);
}

}  // namespace

// SQLite: one connection behind a mutex. Writes are short, so serialising them costs less than
// the lock contention of several connections on one file would.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include "services/backend/schema.h"
#include "services/backend/storage.h"

namespace services::backend {
namespace {

// Owns one prepared statement. Callers chain Reset, then one Bind per placeholder from left to
// right, then Step for rows or Execute for a write. The column readers count from 0 and apply to
// the row that the last Step reached, so they must run before the next Reset.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : _db(db) {
        // When this throws, the destructor does not run, but nothing leaks: SQLite sets the handle
        // to null if preparing fails. The message is copied out of the connection at once, because
        // a later call on it would replace the text.
        if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite could not prepare a statement: ") +
                                     sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    // A copy would finalize the same handle a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Makes the statement ready for another run. sqlite3_reset alone keeps the old bindings, so
    // they are cleared too, and a forgotten Bind yields NULL instead of a value from the previous
    // call. The result of sqlite3_reset is ignored because it only repeats the error of the last
    // step, which Step or Execute has already handled.
    Statement& Reset() {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
        _next = 1;
        return *this;
    }
    Statement& Bind(const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so callers may bind temporaries such as
        // std::string(CHIPS_STATISTIC) that are gone before the statement runs. The length is
        // passed explicitly, so the text does not end at an embedded zero byte.
        Check(sqlite3_bind_text(_stmt, _next++, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // An empty optional becomes SQL NULL, which stays distinct from an empty string.
    // UpdateStatistics also uses this overload to write NULL into a numeric column.
    Statement& Bind(const std::optional<std::string>& text) {
        if (!text) {
            Check(sqlite3_bind_null(_stmt, _next++));
            return *this;
        }
        return Bind(*text);
    }
    Statement& Bind(std::int64_t value) {
        Check(sqlite3_bind_int64(_stmt, _next++, value));
        return *this;
    }
    Statement& Bind(int value) { return Bind(static_cast<std::int64_t>(value)); }
    // Has a name of its own because the bytes travel in a std::string, for which Bind would pick
    // the text overload and store TEXT instead of a BLOB.
    Statement& BindBlob(const std::string& bytes) {
        Check(sqlite3_bind_blob(_stmt, _next++, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row.
    bool Step() {
        // Any result other than a row or the end throws. That includes SQLITE_BUSY, once the busy
        // timeout set in the SqliteStorage constructor has run out.
        int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("SQLite failed: ") + sqlite3_errmsg(_db));
    }
    // Runs a statement that writes; false when a uniqueness constraint refused it.
    bool Execute() {
        // A row counts as success too, for statements that return one. On a false result an
        // enclosing transaction is still open, and the caller decides whether to go on or to leave
        // without Commit.
        int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        // The extended code is asked for because sqlite3_step by default returns just the general
        // constraint error. Only key and uniqueness conflicts are an expected answer; a broken
        // foreign key, for example, goes on to the throw below.
        if (sqlite3_extended_errcode(_db) == SQLITE_CONSTRAINT_PRIMARYKEY ||
            sqlite3_extended_errcode(_db) == SQLITE_CONSTRAINT_UNIQUE)
            return false;
        throw std::runtime_error(std::string("SQLite failed: ") + sqlite3_errmsg(_db));
    }

    // The text must be fetched before its size: the first call may convert the value, and
    // sqlite3_column_bytes then counts the converted bytes. The result is a copy that outlives the
    // row. NULL reads as an empty string; use OptionalText where the difference matters.
    std::string Text(int column) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)))
                 : std::string();
    }
    std::optional<std::string> OptionalText(int column) const {
        if (sqlite3_column_type(_stmt, column) == SQLITE_NULL) return std::nullopt;
        return Text(column);
    }
    // SQLite reads NULL as 0 here; OptionalInt keeps the two apart.
    std::int64_t Int(int column) const { return sqlite3_column_int64(_stmt, column); }
    // SQLite returns a null pointer for a blob of length zero as well as for NULL, so both come
    // back as an empty string.
    std::string Blob(int column) const {
        auto* p = static_cast<const char*>(sqlite3_column_blob(_stmt, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)))
                 : std::string();
    }
    std::optional<std::int64_t> OptionalInt(int column) const {
        if (sqlite3_column_type(_stmt, column) == SQLITE_NULL) return std::nullopt;
        return Int(column);
    }

  private:
    // Binding fails for instance when there are more Bind calls than placeholders, so a mismatch
    // in that direction surfaces as an exception.
    void Check(int rc) {
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite could not bind: ") + sqlite3_errmsg(_db));
    }

    // Borrowed from the storage, which must finalize its statements before it closes the
    // connection.
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
    // Index of the placeholder the next Bind fills. SQLite numbers placeholders from 1, unlike
    // result columns, which start at 0.
    int _next = 1;
};

// The storage over a single connection. A method that touches the database takes Locked first and,
// when several writes must stand or fall together, a Transaction after it. The private helpers
// expect the caller to hold the lock. The mutex is not recursive, so code holding it must not call
// a method that locks again.
class SqliteStorage final : public Storage {
  public:
    SqliteStorage(const std::string& path, StorageAccess access) {
        const bool serve = access == StorageAccess::Serve;
        // The file holds password hashes: only its owner may read it. SQLite gives its log
        // files the same mode.
        if (serve && path != ":memory:" && !path.empty()) {
            // The mode counts only if this call creates the file, so it has to come before
            // sqlite3_open_v2, which would otherwise create it with a default mode of its own. The
            // descriptor has no further use and is closed at once. A failure is not reported here,
            // since SQLite makes its own attempt next.
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        // Turns off SQLite's own locking of the connection; _mutex takes its place, so using _db
        // without Locked from several threads would be a data race. Only Serve may create the
        // database: with any other access a wrong path is an error and does not leave an empty
        // file behind.
        int flags = SQLITE_OPEN_NOMUTEX;
        if (access == StorageAccess::ReadOnly)
            flags |= SQLITE_OPEN_READONLY;
        else
            flags |= SQLITE_OPEN_READWRITE | (serve ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a connection even when opening fails, to carry the message,
            // and that connection must be closed as well. It is null only when there was no memory
            // for it. The text is copied first because closing frees it.
            std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
            sqlite3_close(_db);
            throw std::runtime_error("cannot open the SQLite database \"" + path +
                                     "\": " + message);
        }
        // A constructor that throws gets no destructor call, so the connection is closed here by
        // hand. No cached statement can be alive yet: Exec and ReadVersion do not go through
        // Prepared.
        try {
            // Another process may hold the file's lock. SQLite retries for up to 5000 milliseconds
            // before it reports SQLITE_BUSY, which then becomes an exception.
            sqlite3_busy_timeout(_db, 5000);
            // SQLite keeps this setting per connection and not in the file, so it has to be made
            // at each open.
            Exec("PRAGMA foreign_keys = ON");
            // WAL with NORMAL: a commit is in the log file before it is acknowledged, so a
            // killed process loses nothing; only a power cut may lose the newest commits. The
            // journal mode stays in the file, so only the server sets it.
            if (serve) Exec("PRAGMA journal_mode = WAL");
            Exec("PRAGMA synchronous = NORMAL");
            // The server brings the file up to the current schema. Any other access leaves the
            // schema alone and gives up with the text of the refusal if the version it finds does
            // not suit.
            if (serve)
                Migrate();
            else if (auto refusal = SchemaRefusal(ReadVersion(), access))
                throw std::runtime_error(*refusal);
        } catch (...) {
            sqlite3_close(_db);
            throw;
        }
    }
    ~SqliteStorage() override {
        // Statements first: a connection with live statements does not close.
        _statements.clear();
        sqlite3_close(_db);
    }

    int SchemaVersion() override {
        Locked lock(*this);
        return ReadVersion();
    }

    // None for an unknown id. A missing name, picture or login time stays an empty optional. The
    // record is built before the lock's destructor resets the statement, so its columns are still
    // readable at that point.
    std::optional<AccountRecord> Account(const std::string& accountId) override {
        Locked lock(*this);
        auto& s = Prepared(
            "SELECT id, display_name, avatar_url, last_login_at FROM accounts WHERE id = ?");
        s.Reset().Bind(accountId);
        if (!s.Step()) return std::nullopt;
        return AccountRecord{s.Text(0), s.OptionalText(1), s.OptionalText(2), s.OptionalInt(3)};
    }

    // An empty optional stores NULL, which removes the name. An unknown account matches no row,
    // and the call then does nothing, without an error.
    void SetDisplayName(const std::string& accountId,
                        const std::optional<std::string>& name) override {
        Locked lock(*this);
        Prepared("UPDATE accounts SET display_name = ? WHERE id = ?")
            .Reset()
            .Bind(name)
            .Bind(accountId)
            .Execute();
    }

    void SetAvatarUrl(const std::string& accountId,
                      const std::optional<std::string>& url) override {
        Locked lock(*this);
        Prepared("UPDATE accounts SET avatar_url = ? WHERE id = ?")
            .Reset()
            .Bind(url)
            .Bind(accountId)
            .Execute();
    }

    // Looks up first and opens a transaction only when an account has to be created, so a
    // returning device costs one read. The flag in the answer tells whether the account is new.
    // With create false, an unknown device gives none and nothing is written.
    std::optional<AccountLookup> DeviceAccount(const std::string& deviceId, bool create,
                                               const std::string& newAccountId,
                                               std::int64_t now) override {
        Locked lock(*this);
        auto& find = Prepared("SELECT account_id FROM device_logins WHERE device_id = ?");
        find.Reset().Bind(deviceId);
        if (find.Step()) return AccountLookup{find.Text(0), false};
        if (!create) return std::nullopt;
        // The account and its device row go in together: if the second insert throws, the
        // destructor takes the account back, and no account is left that no device leads to.
        Transaction t(*this);
        InsertAccount(newAccountId, std::nullopt, now);
        Prepared("INSERT INTO device_logins (device_id, account_id) VALUES (?, ?)")
            .Reset()
            .Bind(deviceId)
            .Bind(newAccountId)
            .Execute();
        t.Commit();
        return AccountLookup{newAccountId, true};
    }

    std::optional<EmailLogin> EmailAccount(const std::string& emailKey) override {
        Locked lock(*this);
        auto& s =
            Prepared("SELECT account_id, password_hash FROM email_logins WHERE email_key = ?");
        s.Reset().Bind(emailKey);
        if (!s.Step()) return std::nullopt;
        return EmailLogin{s.Text(0), s.Text(1)};
    }

    // The account row goes in before the login row that refers to it. False means that a
    // uniqueness constraint refused the login row; the caller's new account id is then unused, as
    // the account goes with the rollback.
    bool CreateEmailAccount(const std::string& emailKey, const std::string& email,
                            const std::string& passwordHash, const std::string& newAccountId,
                            const std::optional<std::string>& displayName,
                            std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        InsertAccount(newAccountId, displayName, now);
        bool inserted =
            Prepared(
                "INSERT INTO email_logins (email_key, email, account_id, password_hash) "
                "VALUES (?, ?, ?, ?)")
                .Reset()
                .Bind(emailKey)
                .Bind(email)
                .Bind(newAccountId)
                .Bind(passwordHash)
                .Execute();
        if (!inserted) return false;  // the transaction rolls the account back
        t.Commit();
        return true;
    }

    void SetPasswordHash(const std::string& accountId, const std::string& hash) override {
        Locked lock(*this);
        Prepared("UPDATE email_logins SET password_hash = ? WHERE account_id = ?")
            .Reset()
            .Bind(hash)
            .Bind(accountId)
            .Execute();
    }

    LoginFailures EmailLoginFailures(const std::string& emailKey) override {
        Locked lock(*this);
        auto& s =
            Prepared("SELECT failed_count, locked_until FROM login_failures WHERE email_key = ?");
        s.Reset().Bind(emailKey);
        // A key without a row gets the default value, the same as for someone whose failures were
        // cleared.
        if (!s.Step()) return {};
        return {static_cast<int>(s.Int(0)), s.Int(1)};
    }

    // Counts one failure and returns the time until which the key is locked, or 0 if the query
    // yields no row. The lock's possible end is worked out here: with now 1000 and lockSeconds
    // 300, the query is given 1300.
    std::int64_t RecordLoginFailure(const std::string& emailKey, std::int64_t now,
                                    int failuresToLock, std::int64_t lockSeconds) override {
        Locked lock(*this);
        Transaction t(*this);
        // Makes sure that a row exists for the query below to work on. A new row starts at zero
        // failures and no lock; for a known key the conflict clause leaves count and lock as they
        // are.
        Prepared(
            "INSERT INTO login_failures (email_key, failed_count, locked_until, last_failed_at) "
            "VALUES (?, 0, 0, ?) ON CONFLICT (email_key) DO NOTHING")
            .Reset()
            .Bind(emailKey)
            .Bind(now)
            .Execute();
        auto& s = Prepared(LOGIN_FAILURE_QUERY);
        s.Reset().Bind(failuresToLock).Bind(now + lockSeconds).Bind(emailKey).Bind(now);
        const std::int64_t lockedUntil = s.Step() ? s.Int(0) : 0;
        // Ends the statement before COMMIT, since SQLite will not commit while a writing statement
        // is still in progress. The result has been copied into lockedUntil by then.
        s.Reset();
        t.Commit();
        return lockedUntil;
    }

    void ClearLoginFailures(const std::string& emailKey) override {
        Locked lock(*this);
        Prepared("DELETE FROM login_failures WHERE email_key = ?").Reset().Bind(emailKey).Execute();
    }

    // Removes rows whose last failure is strictly older than the given time; one exactly at that
    // time stays.
    void DeleteStaleLoginFailures(std::int64_t before) override {
        Locked lock(*this);
        Prepared("DELETE FROM login_failures WHERE last_failed_at < ?")
            .Reset()
            .Bind(before)
            .Execute();
    }

    // Works like DeviceAccount, but the key is the pair of provider and identity id, so equal ids
    // from two providers lead to different accounts.
    std::optional<AccountLookup> SocialAccount(const std::string& provider,
                                               const std::string& identityId, bool create,
                                               const std::string& newAccountId,
                                               std::int64_t now) override {
        Locked lock(*this);
        auto& find =
            Prepared("SELECT account_id FROM social_logins WHERE provider = ? AND identity_id = ?");
        find.Reset().Bind(provider).Bind(identityId);
        if (find.Step()) return AccountLookup{find.Text(0), false};
        if (!create) return std::nullopt;
        Transaction t(*this);
        InsertAccount(newAccountId, std::nullopt, now);
        Prepared("INSERT INTO social_logins (provider, identity_id, account_id) VALUES (?, ?, ?)")
            .Reset()
            .Bind(provider)
            .Bind(identityId)
            .Bind(newAccountId)
            .Execute();
        t.Commit();
        return AccountLookup{newAccountId, true};
    }

    // Links an identity to an existing account. The lookup answers the cases where the identity is
    // already in use: by this account, or by another one. It needs no explicit transaction,
    // because the insert is its only write and SQLite commits that by itself.
    LinkOutcome LinkSocial(const std::string& accountId, const std::string& provider,
                           const std::string& identityId) override {
        Locked lock(*this);
        auto& owner =
            Prepared("SELECT account_id FROM social_logins WHERE provider = ? AND identity_id = ?");
        owner.Reset().Bind(provider).Bind(identityId);
        if (owner.Step())
            return owner.Text(0) == accountId ? LinkOutcome::AlreadyLinked
                                              : LinkOutcome::TakenByOther;
        // The lookup has just found the identity free, so a refused insert is taken to mean that
        // the account already has a different identity.
        bool inserted =
            Prepared(
                "INSERT INTO social_logins (provider, identity_id, account_id) VALUES (?, ?, ?)")
                .Reset()
                .Bind(provider)
                .Bind(identityId)
                .Bind(accountId)
                .Execute();
        return inserted ? LinkOutcome::Linked : LinkOutcome::AccountHasOther;
    }

    // Replaces the stored list of one provider; lists of other providers stay. With bob and carol
    // stored, a new list of carol and dave leaves exactly those two, and an empty list leaves
    // none. The transaction keeps other connections from seeing the moment between the delete and
    // the inserts.
    void SetSocialFriends(const std::string& accountId, const std::string& provider,
                          const std::vector<std::string>& friendIdentityIds) override {
        Locked lock(*this);
        Transaction t(*this);
        Prepared("DELETE FROM social_friends WHERE account_id = ? AND provider = ?")
            .Reset()
            .Bind(accountId)
            .Bind(provider)
            .Execute();
        // OR IGNORE passes over a row that a uniqueness constraint refuses, so an id that occurs
        // twice in the list does not stop the rest.
        auto& insert = Prepared(
            "INSERT OR IGNORE INTO social_friends (account_id, provider, friend_identity_id) "
            "VALUES (?, ?, ?)");
        for (const auto& id : friendIdentityIds)
            insert.Reset().Bind(accountId).Bind(provider).Bind(id).Execute();
        t.Commit();
    }

    // Records the login time and stores the ticket as one unit. The table gets the hash of the
    // ticket, as its parameter says, so TicketAccount and EndSession have to be given the same
    // hash.
    void StartSession(const std::string& ticketHash, const std::string& accountId,
                      std::int64_t expiresAt, std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        Prepared("UPDATE accounts SET last_login_at = ? WHERE id = ?")
            .Reset()
            .Bind(now)
            .Bind(accountId)
            .Execute();
        // A repeated hash is an exception and not a result. Leaving this way also undoes the login
        // time written just above.
        if (!Prepared("INSERT INTO sessions (ticket_hash, account_id, expires_at) VALUES (?, ?, ?)")
                 .Reset()
                 .Bind(ticketHash)
                 .Bind(accountId)
                 .Bind(expiresAt)
                 .Execute())
            throw std::runtime_error("a session ticket repeated");
        t.Commit();
    }

    // A ticket ends at its expiry time, not after it: one with expires_at 1000 is accepted at 999
    // and no longer at 1000. DeleteExpiredTickets uses the opposite comparison, so it removes just
    // those tickets that this query already turns away.
    std::optional<std::string> TicketAccount(const std::string& ticketHash,
                                             std::int64_t now) override {
        Locked lock(*this);
        auto& s =
            Prepared("SELECT account_id FROM sessions WHERE ticket_hash = ? AND expires_at > ?");
        s.Reset().Bind(ticketHash).Bind(now);
        if (!s.Step()) return std::nullopt;
        return s.Text(0);
    }

    void DeleteExpiredTickets(std::int64_t now) override {
        Locked lock(*this);
        Prepared("DELETE FROM sessions WHERE expires_at <= ?").Reset().Bind(now).Execute();
    }

    void EndSession(const std::string& ticketHash) override {
        Locked lock(*this);
        Prepared("DELETE FROM sessions WHERE ticket_hash = ?").Reset().Bind(ticketHash).Execute();
    }

    std::vector<StatisticRecord> Statistics(const std::string& accountId) override {
        Locked lock(*this);
        return ReadStatistics(accountId);
    }

    // Writes the values that differ from the stored ones, each with a row in statistic_changes
    // that keeps the old and the new value. Names that are not in the list keep their values.
    void UpdateStatistics(const std::string& accountId,
                          const std::vector<std::pair<std::string, std::int64_t>>& values,
                          std::int64_t now) override {
        // Checked for the whole list before anything is locked or written, so one forbidden name
        // refuses the entire call. Chips change through Move, which keeps the ledger and this
        // statistic in step.
        for (const auto& value : values)
            if (value.first == CHIPS_STATISTIC)
                throw std::invalid_argument("the chips move through the ledger only");
        Locked lock(*this);
        Transaction t(*this);
        // The three statements are used side by side in the loop. That works because each has SQL
        // of its own and therefore its own entry in the statement cache.
        auto& old =
            Prepared("SELECT value FROM player_statistics WHERE account_id = ? AND name = ?");
        auto& audit = Prepared(
            "INSERT INTO statistic_changes (account_id, name, old_value, new_value, changed_at) "
            "VALUES (?, ?, ?, ?, ?)");
        auto& upsert = Prepared(
            "INSERT INTO player_statistics (account_id, name, value, version, write_seq) "
            "VALUES (?, ?, ?, 0, ?) ON CONFLICT (account_id, name) DO UPDATE SET "
            "value = excluded.value, write_seq = excluded.write_seq");
        for (const auto& [name, value] : values) {
            old.Reset().Bind(accountId).Bind(name);
            std::optional<std::int64_t> before;
            if (old.Step()) before = old.Int(0);
            old.Reset();
            // An empty optional equals no value, so a statistic seen for the first time is written
            // even if it is 0. A stored 5 that is set to 5 again leaves no audit row and keeps its
            // write_seq.
            if (before == value) continue;
            audit.Reset().Bind(accountId).Bind(name);
            // NULL as the old value records that there was none before, as opposed to an old value
            // of 0.
            if (before)
                audit.Bind(*before);
            else
                audit.Bind(std::optional<std::string>());
            // Must stay directly before the upsert: sqlite3_last_insert_rowid gives the id of the
            // newest insert on the connection, and an insert in between would put a foreign number
            // into write_seq.
            audit.Bind(value).Bind(now).Execute();
            // The change's own number orders equal values by the time they were written.
            upsert.Reset()
                .Bind(accountId)
                .Bind(name)
                .Bind(value)
                .Bind(static_cast<std::int64_t>(sqlite3_last_insert_rowid(_db)))
                .Execute();
        }
        t.Commit();
    }

    // The changes in the order they were written. A row without a source comes back with an empty
    // one.
    std::vector<StatisticChange> StatisticChanges(const std::string& accountId) override {
        Locked lock(*this);
        auto& s = Prepared(
            "SELECT account_id, name, old_value, new_value, changed_at, source "
            "FROM statistic_changes WHERE account_id = ? ORDER BY id");
        s.Reset().Bind(accountId);
        std::vector<StatisticChange> out;
        while (s.Step())
            out.push_back({s.Text(0), s.Text(1), s.OptionalInt(2), s.Int(3), s.Int(4),
                           s.OptionalText(5).value_or("")});
        return out;
    }

    // A single move in a transaction of its own. With any outcome but Moved there is no commit,
    // and the caller learns the reason from the outcome.
    ChipMove MoveChips(const std::string& accountId, std::int64_t amount, ChipReason reason,
                       const std::string& reference, std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        const ChipMove move = Move(accountId, amount, reason, reference, now);
        if (move.outcome == ChipMoveOutcome::Moved) t.Commit();
        return move;
    }

    // Credits the chips a device held to an account that has none. An account at 0 that claims 500
    // gets 500. If it claims again, the balance is no longer 0 but the claim is on record, so the
    // call goes on to Move, which reports the repeat. A balance from elsewhere gives
    // AccountHasChips.
    DeviceBalanceClaim ClaimDeviceBalance(const std::string& accountId, std::int64_t chips,
                                          std::int64_t now) override {
        // Comes before the lock and the transaction, so an amount it rejects costs no database
        // work.
        CheckDeviceChips(chips);
        Locked lock(*this);
        Transaction t(*this);
        const std::int64_t balance = ReadChips(accountId).value_or(0);
        const char* reason = ReasonText(ChipReason::DeviceBalance);
        if (balance != 0 && !Recorded(accountId, reason, DEVICE_BALANCE_REFERENCE))
            return {DeviceBalanceOutcome::AccountHasChips, balance};
        // At 0, or claimed before: the move credits, or tells it was recorded.
        const auto claim = DeviceBalanceResult(
            Move(accountId, chips, ChipReason::DeviceBalance, DEVICE_BALANCE_REFERENCE, now));
        if (claim.outcome == DeviceBalanceOutcome::Taken) t.Commit();
        return claim;
    }

    std::vector<LedgerRow> Ledger(const std::string& accountId) override {
        Locked lock(*this);
        auto& s = Prepared(
            "SELECT id, account_id, amount, reason, reference, created_at, balance "
            "FROM chip_ledger WHERE account_id = ? ORDER BY id");
        s.Reset().Bind(accountId);
        std::vector<LedgerRow> out;
        while (s.Step())
            out.push_back({s.Int(0), s.Text(1), s.Int(2), s.Text(3), s.OptionalText(4).value_or(""),
                           s.Int(5), s.Int(6)});
        return out;
    }

    // Takes the chips off the account and remembers them in open_seats, in one transaction, so
    // they cannot leave the balance without a seat row from which CloseSeat can find the account
    // again. If the move is refused, no seat is opened.
    ChipMove OpenSeat(const OpenSeatRecord& seat, std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        const ChipReason reason = seat.singlePlayer ? ChipReason::SinglePlayer : ChipReason::BuyIn;
        const ChipMove move = Move(seat.accountId, -seat.chips, reason, seat.reference, now);
        if (move.outcome != ChipMoveOutcome::Moved) return move;
        // On a conflict the move above is undone too, so the balance in the answer has to be the
        // one from before it. With 1000 chips and a seat of 200, the move reported 800, and 800 +
        // 200 gives 1000 again.
        if (!Prepared("INSERT INTO open_seats (reference, account_id, node, reason, chips, "
                      "opened_at) VALUES (?, ?, ?, ?, ?, ?)")
                 .Reset()
                 .Bind(seat.reference)
                 .Bind(seat.accountId)
                 .Bind(seat.node)
                 .Bind(std::string(ReasonText(reason)))
                 .Bind(seat.chips)
                 .Bind(now)
                 .Execute())
            return {ChipMoveOutcome::AlreadyRecorded, move.balance + seat.chips};  // rolled back
        t.Commit();
        return move;
    }

    // Pays the given chips back to the account that the seat row names, then removes the row. None
    // means no seat is open under this reference, as after an earlier close, so a repeated call
    // cannot pay twice. If the move is refused, the seat stays open.
    std::optional<ChipMove> CloseSeat(const std::string& reference, std::int64_t chips,
                                      std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        auto& find = Prepared("SELECT account_id, reason FROM open_seats WHERE reference = ?");
        find.Reset().Bind(reference);
        if (!find.Step()) return std::nullopt;
        // Both values are read out before Reset, which ends the access to the row.
        const std::string account = find.Text(0);
        const bool single = find.Text(1) == ReasonText(ChipReason::SinglePlayer);
        find.Reset();
        // A buy-in and its cash-out have different reasons and can share a reference. A
        // single-player game uses one reason for both its start and its end, so the end needs a
        // reference of its own; with the seat's, Move would find the opening row and answer
        // AlreadyRecorded.
        const ChipMove move =
            single ? Move(account, chips, ChipReason::SinglePlayer, SinglePlayerEnd(reference), now)
                   : Move(account, chips, ChipReason::CashOut, reference, now);
        if (move.outcome != ChipMoveOutcome::Moved) return move;
        Prepared("DELETE FROM open_seats WHERE reference = ?").Reset().Bind(reference).Execute();
        t.Commit();
        return move;
    }

    // Updates the chips noted for open seats, without a ledger row and without touching a balance.
    // A reference with no open seat matches nothing and is passed over, so a late write does not
    // bring a closed seat back.
    void WriteSeatChips(const std::vector<std::pair<std::string, std::int64_t>>& seats) override {
        Locked lock(*this);
        Transaction t(*this);
        auto& write = Prepared("UPDATE open_seats SET chips = ? WHERE reference = ?");
        for (const auto& [reference, chips] : seats)
            write.Reset().Bind(chips).Bind(reference).Execute();
        t.Commit();
    }

    // Takes no lock here because ReadOpenSeats does; locking in both would deadlock on the
    // non-recursive mutex.
    std::vector<OpenSeatRecord> OpenSeats(const std::string& node) override {
        return ReadOpenSeats(
            "SELECT reference, account_id, node, reason, chips FROM open_seats WHERE node = ? "
            "ORDER BY opened_at, reference",
            node);
    }

    std::vector<OpenSeatRecord> AccountOpenSeats(const std::string& accountId) override {
        return ReadOpenSeats(
            "SELECT reference, account_id, node, reason, chips FROM open_seats WHERE account_id = "
            "? ORDER BY opened_at, reference",
            accountId);
    }

    // Runs one of the two seat queries, which have to select the same five columns in the same
    // order and take one parameter. The sql must be a string literal, since Prepared remembers the
    // statement by its address.
    std::vector<OpenSeatRecord> ReadOpenSeats(const char* sql, const std::string& key) {
        Locked lock(*this);
        auto& s = Prepared(sql);
        s.Reset().Bind(key);
        std::vector<OpenSeatRecord> out;
        while (s.Step())
            out.push_back({s.Text(0), s.Text(1), s.Text(2),
                           s.Text(3) == ReasonText(ChipReason::SinglePlayer), s.Int(4)});
        return out;
    }

    // Stores the hand, then a row for each seat that points to it, in one transaction. Returns the
    // new hand's id; the id inside the given record is not used.
    std::int64_t AddHand(const HandRow& hand) override {
        Locked lock(*this);
        Transaction t(*this);
        Prepared(
            "INSERT INTO hands (played_at, table_id, stake, rules, flags, pot, record) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .Reset()
            .Bind(hand.time)
            .Bind(hand.table)
            .Bind(hand.stake)
            .Bind(hand.rules)
            .Bind(HandFlags(hand))
            .Bind(hand.pot)
            .BindBlob(hand.record)
            .Execute();
        // Has to be read before the loop, because an insert into hand_players changes the
        // connection's last row id.
        const std::int64_t id = sqlite3_last_insert_rowid(_db);
        // Gives each account one row with a number, which hand_seats stores in place of the
        // account id. For an account that has played before, the insert is ignored and the
        // subquery below finds its existing number.
        auto& player = Prepared("INSERT OR IGNORE INTO hand_players (account_id) VALUES (?)");
        auto& seat = Prepared(
            "INSERT INTO hand_seats (player, hand_id, seat, net, flags, cards) "
            "VALUES ((SELECT id FROM hand_players WHERE account_id = ?), ?, ?, ?, ?, ?)");
        for (const auto& s : hand.seats) {
            player.Reset().Bind(s.accountId).Execute();
            seat.Reset()
                .Bind(s.accountId)
                .Bind(id)
                .Bind(s.seat)
                .Bind(s.net)
                .Bind(SeatFlags(s))
                .Bind(s.cards)
                .Execute();
        }
        t.Commit();
        return id;
    }

    // One page of an account's hands, newest first, without the full records. To get the next
    // page, pass the smallest id of this one as before; a value of 0 or less starts at the newest
    // hand.
    std::vector<PlayerHand> AccountHands(const std::string& accountId, std::int64_t before,
                                         int limit) override {
        Locked lock(*this);
        auto& s = Prepared("SELECT " PLAYER_HAND_COLUMNS SHORTSTUD_PLAYER_HANDS(
            "?") " AND s.hand_id < ? ORDER BY s.hand_id DESC LIMIT ?");
        // The comparison in the query is strict, so INT64_MAX stands for no upper bound.
        s.Reset().Bind(accountId).Bind(before > 0 ? before : INT64_MAX).Bind(limit);
        std::vector<PlayerHand> out;
        while (s.Step()) out.push_back(ReadPlayerHand(s, accountId, false));
        return out;
    }

    // Gives the hand as this account saw it. Both account and id go into the query, so an id that
    // does not belong to one of the account's hands gives none. The record is added as column 11,
    // behind the columns shared with AccountHands.
    std::optional<PlayerHand> AccountHand(const std::string& accountId, std::int64_t id) override {
        Locked lock(*this);
        auto& s = Prepared("SELECT " PLAYER_HAND_COLUMNS
                           ", h.record" SHORTSTUD_PLAYER_HANDS("?") " AND s.hand_id = ?");
        s.Reset().Bind(accountId).Bind(id);
        if (!s.Step()) return std::nullopt;
        return ReadPlayerHand(s, accountId, true);
    }

    std::vector<HandStakeTotals> HandTotals(const std::string& accountId) override {
        Locked lock(*this);
        auto& s = Prepared(HAND_TOTALS_QUERY);
        s.Reset().Bind(accountId);
        std::vector<HandStakeTotals> out;
        while (s.Step())
            out.push_back(
                {s.Text(0), s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6), s.Int(7)});
        return out;
    }

    // Deletes the seats first, since their hands are found by the date in the hands table and
    // could not be found once those rows were gone. Rows in hand_players stay. Hands played
    // exactly at the given time are kept.
    int DeleteHandsBefore(std::int64_t before) override {
        Locked lock(*this);
        Transaction t(*this);
        Prepared(
            "DELETE FROM hand_seats WHERE hand_id IN (SELECT id FROM hands WHERE "
            "played_at < ?)")
            .Reset()
            .Bind(before)
            .Execute();
        Prepared("DELETE FROM hands WHERE played_at < ?").Reset().Bind(before).Execute();
        // Counts the rows of the latest delete only, so the result is the number of hands and does
        // not include the seats.
        const int deleted = sqlite3_changes(_db);
        t.Commit();
        return deleted;
    }

    // Turns the current row into a record by column position: 0 to 6 describe the hand, 7 to 10
    // the account's seat. A change to PLAYER_HAND_COLUMNS has to be matched here. Pass withRecord
    // only for a query that also selects column 11.
    static PlayerHand ReadPlayerHand(const Statement& s, const std::string& accountId,
                                     bool withRecord) {
        PlayerHand out;
        HandRow& h = out.hand;
        h.id = s.Int(0);
        h.time = s.Int(1);
        h.table = s.Text(2);
        h.stake = s.Text(3);
        h.rules = s.Text(4);
        ReadHandFlags(s.Int(5), h);
        h.pot = s.Int(6);
        // The three false values are placeholders; ReadSeatFlags fills in the flags from column 9
        // right after.
        out.seat = {accountId, static_cast<int>(s.Int(7)), s.Int(8), false, false, false,
                    s.Text(10)};
        ReadSeatFlags(s.Int(9), out.seat);
        if (withRecord) h.record = s.Blob(11);
        return out;
    }

    // Reads the reward state, lets step decide on a change, and applies it, all in one
    // transaction, so the decision cannot rest on records that another writer has changed
    // meanwhile. Step runs with the lock held and must not call back into this storage, or it
    // would deadlock.
    RewardUpdate UpdateRewards(const std::string& accountId, std::int64_t now,
                               const RewardStep& step) override {
        Locked lock(*this);
        Transaction t(*this);
        RewardUpdate update;
        auto& account = Prepared("SELECT 1 FROM accounts WHERE id = ?");
        account.Reset().Bind(accountId);
        if (!account.Step()) {
            update.move = {ChipMoveOutcome::UnknownAccount};
            return update;
        }
        account.Reset();
        update.records = ReadRewards(accountId);
        // Filled in before the decision, so the caller gets the current balance even when step
        // wants no change or the change moves no chips.
        update.move.balance = ReadChips(accountId).value_or(0);
        update.change = step(update.records);
        if (!update.change) return update;
        const RewardChange& change = *update.change;
        if (change.chips) {
            // The chips go first. If their move is refused, for example as already recorded, the
            // call returns before the loyalty row is written, so progress is not advanced for a
            // payment that did not happen. The change that was wanted still stands in the result.
            update.move = Move(accountId, *change.chips, change.reason, change.reference, now);
            if (update.move.outcome != ChipMoveOutcome::Moved) return update;
        }
        // Overwrites all five fields of the account's single row, so step has to supply a complete
        // state and not just the fields that differ.
        if (const auto& l = change.loyalty)
            Prepared(
                "INSERT INTO loyalty_progress (account_id, today_credit, progress_date, "
                "first_day_complete, last_day_complete, last_day_collect) VALUES (?, ?, ?, ?, ?, "
                "?) "
                "ON CONFLICT (account_id) DO UPDATE SET today_credit = excluded.today_credit, "
                "progress_date = excluded.progress_date, "
                "first_day_complete = excluded.first_day_complete, "
                "last_day_complete = excluded.last_day_complete, "
                "last_day_collect = excluded.last_day_collect")
                .Reset()
                .Bind(accountId)
                .Bind(l->todayCreditCoins)
                .Bind(l->progressDate)
                .Bind(l->firstDayComplete)
                .Bind(l->lastDayComplete)
                .Bind(l->lastDayCollect)
                .Execute();
        t.Commit();
        return update;
    }

    // Credits a purchase once. The row in purchases acts as the gate: it is inserted before the
    // chips move, and a conflict there ends the call with AlreadyRedeemed. An amount of 0 or less
    // is an error of the caller and throws before anything is locked.
    Redemption RedeemPurchase(const std::string& accountId, const std::string& store,
                              const std::string& transactionId, const std::string& productId,
                              std::int64_t chips, std::int64_t now) override {
        if (chips <= 0) throw std::invalid_argument("a purchase credits chips");
        Locked lock(*this);
        Transaction t(*this);
        const bool first = Prepared(
                               "INSERT INTO purchases (store, transaction_id, account_id, "
                               "product_id, chips, redeemed_at) VALUES (?, ?, ?, ?, ?, ?)")
                               .Reset()
                               .Bind(store)
                               .Bind(transactionId)
                               .Bind(accountId)
                               .Bind(productId)
                               .Bind(chips)
                               .Bind(now)
                               .Execute();
        // Either refusal rolls the transaction back: nothing of it is kept.
        if (!first) return {RedeemOutcome::AlreadyRedeemed};
        // The ledger reference is built from store and transaction id, so the once-only check in
        // Move covers the purchase as well.
        const ChipMove move = Move(accountId, chips, ChipReason::Purchase,
                                   PurchaseReference(store, transactionId), now);
        if (auto refused = RefusedRedemption(move.outcome)) return *refused;
        t.Commit();
        return {RedeemOutcome::Credited, move.balance};
    }

    std::map<std::string, std::string> UserData(const std::string& accountId) override {
        Locked lock(*this);
        auto& s = Prepared("SELECT key, value FROM user_data WHERE account_id = ?");
        s.Reset().Bind(accountId);
        std::map<std::string, std::string> out;
        while (s.Step()) out[s.Text(0)] = s.Text(1);
        return out;
    }

    // Merges into the stored data: the given keys are added or overwritten, and others stay. There
    // is no way to delete a key here; an empty value is stored as such.
    void SetUserData(const std::string& accountId,
                     const std::map<std::string, std::string>& values) override {
        Locked lock(*this);
        Transaction t(*this);
        auto& upsert = Prepared(
            "INSERT INTO user_data (account_id, key, value) VALUES (?, ?, ?) "
            "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value");
        for (const auto& [key, value] : values)
            upsert.Reset().Bind(accountId).Bind(key).Bind(value).Execute();
        t.Commit();
    }

    // The query yields one line per account and statistic, and the loop folds these into one row
    // per account. The placeholders are bound as statistic, row limit, then start.
    std::vector<LeaderboardRow> Leaderboard(const std::string& statistic, int start,
                                            int max) override {
        Locked lock(*this);
        auto& s = Prepared(LEADERBOARD_SQL);
        s.Reset().Bind(statistic).Bind(max).Bind(start);
        std::vector<LeaderboardRow> rows;
        while (s.Step()) {
            // Compares with the last row only, so it relies on the lines of an account being
            // adjacent. Lines for A, A and B give two rows, the first with two statistics.
            if (rows.empty() || rows.back().accountId != s.Text(0))
                rows.push_back({s.Text(0), s.OptionalText(1), s.OptionalText(2), s.Int(3), {}});
            rows.back().statistics.push_back({s.Text(4), s.Int(5), s.Int(6)});
        }
        return rows;
    }

    std::vector<FriendRecord> Friends(const std::string& accountId,
                                      bool includeSocialFriends) override {
        Locked lock(*this);
        auto& s = Prepared(includeSocialFriends ? FRIENDS_WITH_SOCIAL_SQL : FRIENDS_SQL);
        s.Reset().Bind(accountId);
        // These fill the second and third placeholder of the longer query: whose social friends to
        // read, and the account to leave out of its own list.
        if (includeSocialFriends) s.Bind(accountId).Bind(accountId);
        std::vector<FriendRecord> out;
        while (s.Step()) out.push_back({s.Text(0), s.OptionalText(1), s.OptionalText(2)});
        return out;
    }

    void AddFriendship(const std::string& a, const std::string& b, std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        AcceptFriendship(a, b, now);
        t.Commit();
    }

    // Display names need not be unique, so this returns a list, capped at max. Sorting by id makes
    // the same accounts come back when the cap cuts the list short.
    std::vector<AccountRecord> AccountsNamed(const std::string& displayName, int max) override {
        Locked lock(*this);
        auto& s = Prepared(
            "SELECT id, display_name, avatar_url, last_login_at FROM accounts "
            "WHERE display_name = ? ORDER BY id LIMIT ?");
        s.Reset().Bind(displayName).Bind(max);
        std::vector<AccountRecord> out;
        while (s.Step())
            out.push_back({s.Text(0), s.OptionalText(1), s.OptionalText(2), s.OptionalInt(3)});
        return out;
    }

    // Decides by the two rows that can exist between the accounts, one per direction. If bob has
    // already asked alice and alice now asks bob, this counts as her acceptance and both become
    // friends at once, without a second request.
    FriendRequestOutcome RequestFriendship(const std::string& from, const std::string& to,
                                           std::int64_t now, int maxPending) override {
        Locked lock(*this);
        Transaction t(*this);
        const auto mine = FriendshipState(from, to);
        const auto theirs = FriendshipState(to, from);
        FriendRequestOutcome outcome;
        if (mine == "accepted") {
            outcome = FriendRequestOutcome::AlreadyFriends;
        } else if (theirs == "requested") {
            AcceptFriendship(from, to, now);
            outcome = FriendRequestOutcome::Accepted;
        } else if (mine == "requested") {
            outcome = FriendRequestOutcome::AlreadyRequested;
        } else {
            auto& count = Prepared(
                "SELECT COUNT(*) FROM friendships WHERE account_id = ? AND state = 'requested'");
            // COUNT always yields one row, so the result of Step needs no check.
            count.Reset().Bind(from).Step();
            // Limits the open requests sent by this account; received ones do not count. With
            // maxPending 3 and three open, the fourth is refused. Checked only on this branch, so
            // the limit does not stop anyone from accepting a request.
            if (count.Int(0) >= maxPending) return FriendRequestOutcome::TooMany;
            Prepared(
                "INSERT INTO friendships (account_id, friend_id, state, created_at) "
                "VALUES (?, ?, 'requested', ?)")
                .Reset()
                .Bind(from)
                .Bind(to)
                .Bind(now)
                .Execute();
            outcome = FriendRequestOutcome::Requested;
        }
        t.Commit();
        return outcome;
    }

    PendingFriendRequests FriendRequests(const std::string& accountId) override {
        Locked lock(*this);
        PendingFriendRequests out;
        // Both queries take the account id as their one parameter and yield the same columns, so
        // one reader serves both lists.
        auto read = [&](const char* sql, std::vector<FriendRequestRecord>& into) {
            auto& s = Prepared(sql);
            s.Reset().Bind(accountId);
            while (s.Step())
                into.push_back({s.Text(0), s.OptionalText(1), s.OptionalText(2), s.Int(3)});
        };
        read(INCOMING_REQUESTS_SQL, out.incoming);
        read(OUTGOING_REQUESTS_SQL, out.outgoing);
        return out;
    }

    // Only an open request from the other side can be answered; otherwise the result is false and
    // nothing changes. Accepting sets the rows of both directions. Refusing deletes the request,
    // so no trace of it stops the sender from asking again.
    bool AnswerFriendRequest(const std::string& to, const std::string& from, bool accept,
                             std::int64_t now) override {
        Locked lock(*this);
        Transaction t(*this);
        if (FriendshipState(from, to) != "requested") return false;
        if (accept) {
            auto& upsert = Prepared(
                "INSERT INTO friendships (account_id, friend_id, state, created_at) "
                "VALUES (?, ?, 'accepted', ?) "
                "ON CONFLICT (account_id, friend_id) DO UPDATE SET state = 'accepted'");
            upsert.Reset().Bind(from).Bind(to).Bind(now).Execute();
            upsert.Reset().Bind(to).Bind(from).Bind(now).Execute();
        } else {
            Prepared("DELETE FROM friendships WHERE account_id = ? AND friend_id = ?")
                .Reset()
                .Bind(from)
                .Bind(to)
                .Execute();
        }
        t.Commit();
        return true;
    }

  private:
    static constexpr const char* LEADERBOARD_SQL = LEADERBOARD_QUERY;
    // The joined account is the sender, found through account_id, because the row belongs to
    // whoever asked. The outgoing query below joins through friend_id to show the receiver.
    static constexpr const char* INCOMING_REQUESTS_SQL =
        "SELECT a.id, a.display_name, a.avatar_url, f.created_at FROM friendships f "
        "JOIN accounts a ON a.id = f.account_id WHERE f.friend_id = ? AND f.state = 'requested' "
        "ORDER BY f.created_at, a.id";
    static constexpr const char* OUTGOING_REQUESTS_SQL =
        "SELECT a.id, a.display_name, a.avatar_url, f.created_at FROM friendships f "
        "JOIN accounts a ON a.id = f.friend_id WHERE f.account_id = ? AND f.state = 'requested' "
        "ORDER BY f.created_at, a.id";

    // The state of the row (a, b), empty when there is none; with _mutex held.
    std::string FriendshipState(const std::string& a, const std::string& b) {
        auto& s = Prepared("SELECT state FROM friendships WHERE account_id = ? AND friend_id = ?");
        s.Reset().Bind(a).Bind(b);
        return s.Step() ? s.Text(0) : std::string();
    }

    // Both rows of a friendship become accepted; with _mutex held, inside a transaction.
    void AcceptFriendship(const std::string& a, const std::string& b, std::int64_t now) {
        // On a conflict only the state changes, so a row that began as a request keeps the
        // created_at of that request, while the row for the other direction gets now.
        auto& upsert = Prepared(
            "INSERT INTO friendships (account_id, friend_id, state, created_at) "
            "VALUES (?, ?, 'accepted', ?) "
            "ON CONFLICT (account_id, friend_id) DO UPDATE SET state = 'accepted'");
        upsert.Reset().Bind(a).Bind(b).Bind(now).Execute();
        upsert.Reset().Bind(b).Bind(a).Bind(now).Execute();
    }

    static constexpr const char* FRIENDS_SQL =
        "SELECT a.id, a.display_name, a.avatar_url FROM friendships f "
        "JOIN accounts a ON a.id = f.friend_id WHERE f.account_id = ? AND f.state = 'accepted' "
        "ORDER BY a.id";
    // Adds accounts linked to identities on this account's stored friend lists. Provider and
    // identity must both match. The link is followed from this account's list only, not from the
    // lists of others. UNION drops an account that is a friend in both ways, and the last
    // condition removes the account itself.
    static constexpr const char* FRIENDS_WITH_SOCIAL_SQL =
        "SELECT a.id, a.display_name, a.avatar_url FROM accounts a WHERE a.id IN ("
        " SELECT f.friend_id FROM friendships f WHERE f.account_id = ? AND f.state = 'accepted'"
        " UNION SELECT l.account_id FROM social_friends sf JOIN social_logins l"
        " ON l.provider = sf.provider AND l.identity_id = sf.friend_identity_id"
        " WHERE sf.account_id = ?) AND a.id <> ? ORDER BY a.id";

    // Rolls back unless committed; used with _mutex held.
    class Transaction {
      public:
        // IMMEDIATE takes the write lock at the start. A plain BEGIN that reads first could find
        // at its first write that another connection had changed the file, and would fail. Create
        // it after Locked, so that it is destroyed first and rolls back while the mutex is still
        // held. SQLite does not nest transactions, so helpers must not open their own.
        explicit Transaction(SqliteStorage& s) : _s(s) {
            _s.Prepared("BEGIN IMMEDIATE").Reset().Execute();
        }
        ~Transaction() {
            // SQLite may have rolled back already after some errors; nothing to report then.
            if (!_done && !sqlite3_get_autocommit(_s._db))
                sqlite3_exec(_s._db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void Commit() {
            _s.Prepared("COMMIT").Reset().Execute();
            // Set only after COMMIT has succeeded; if that throws, the destructor still rolls
            // back.
            _done = true;
        }

      private:
        SqliteStorage& _s;
        bool _done = false;
    };

    // Holds the connection; on release resets every statement used, so no half-read query
    // keeps a read snapshot open (which would stop WAL checkpoints).
    class Locked {
      public:
        explicit Locked(SqliteStorage& s) : _s(s), _lock(s._mutex) {}
        // The resets run in the destructor's body, and the mutex is released after it, when the
        // members are destroyed. So no other thread can pick up a statement that is about to be
        // reset. A statement listed twice is just reset twice, which does no harm.
        ~Locked() {
            for (auto* statement : _s._used) statement->Reset();
            _s._used.clear();
        }

      private:
        SqliteStorage& _s;
        std::lock_guard<std::mutex> _lock;
    };

    // Returns the cached statement for this SQL, preparing it on first use. The key is the pointer
    // and not the text, so pass only literals or static constants: the address of a temporary
    // buffer could later hold other SQL and find the wrong statement. Callers need Locked, whose
    // release empties _used.
    Statement& Prepared(const char* sql) {
        auto it = _statements.find(sql);
        if (it == _statements.end())
            it = _statements.emplace(sql, std::make_unique<Statement>(_db, sql)).first;
        _used.push_back(it->second.get());
        return *it->second;
    }

    // For SQL without parameters or results, including scripts of several statements, which
    // sqlite3_exec runs one after another. SQLite allocates the error text, so it is copied and
    // then given back with sqlite3_free.
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("SQLite failed: " + message);
        }
    }

    int ReadVersion() {
        // A local statement instead of a cached one, because the constructor calls this without
        // Locked and must be able to close the connection if it fails. A new database file reports
        // version 0.
        Statement s(_db, "PRAGMA user_version");
        s.Step();
        return static_cast<int>(s.Int(0));
    }

    // Step v takes the schema from version v to v + 1. A file at version 3 with SCHEMA_VERSION at
    // 5 runs steps 3 and 4; a new file runs them from 0. Steps already released must therefore
    // keep their position in the list.
    void Migrate() {
        int version = ReadVersion();
        if (auto refusal = SchemaRefusal(version, StorageAccess::Serve))
            throw std::runtime_error(*refusal);
        const auto& steps = SqliteMigrations();
        for (int v = version; v < SCHEMA_VERSION; ++v) {
            // Each step commits together with its new version number. If the process stops
            // halfway, the file stands at the last completed step, and the next start goes on from
            // there.
            Exec("BEGIN IMMEDIATE");
            try {
                Exec(steps[static_cast<std::size_t>(v)]);
                // A version is a number of our own, never outside input.
                Exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
                Exec("COMMIT");
            } catch (...) {
                Exec("ROLLBACK");
                throw;
            }
        }
    }

    // The callers pass a fresh id, so a conflict here is an exception and not a result. They hold
    // a transaction, which is rolled back on the way out.
    void InsertAccount(const std::string& id, const std::optional<std::string>& displayName,
                       std::int64_t now) {
        if (!Prepared("INSERT INTO accounts (id, display_name, created_at) VALUES (?, ?, ?)")
                 .Reset()
                 .Bind(id)
                 .Bind(displayName)
                 .Bind(now)
                 .Execute())
            throw std::runtime_error("an account id repeated");
    }

    // One move inside the caller's transaction, with _mutex held; a refusal writes nothing.
    // The exactly-once check reads before it writes, so that a repeated claim is told so even
    // when it would be refused for its amount too; the unique index stands behind it.
    ChipMove Move(const std::string& accountId, std::int64_t amount, ChipReason reason,
                  const std::string& reference, std::int64_t now) {
        CheckReference(reference);
        auto& account = Prepared("SELECT 1 FROM accounts WHERE id = ?");
        account.Reset().Bind(accountId);
        if (!account.Step()) return {ChipMoveOutcome::UnknownAccount};
        account.Reset();
        // Kept as an optional because no row and a row with 0 differ further down: a first move of
        // 0 chips still creates the statistic, while a later one leaves it alone.
        const auto before = ReadChips(accountId);
        const std::int64_t balance = before.value_or(0);
        const std::string reasonText = ReasonText(reason);
        if (!reference.empty() && Recorded(accountId, reasonText, reference))
            return {ChipMoveOutcome::AlreadyRecorded, balance};
        if (auto refusal = MoveRefusal(balance, amount)) return {*refusal, balance};
        // An empty reference is stored as NULL. A unique index in SQLite treats NULLs as different
        // from one another, so moves without a reference may repeat, just as the check above skips
        // them.
        const std::optional<std::string> named =
            reference.empty() ? std::nullopt : std::optional(reference);
        // Each ledger row carries the balance it led to: 800 chips and an amount of -200 give a
        // row with balance 600. The same figure goes into player_statistics below, and that insert
        // must follow directly because it takes this row's id as write_seq.
        if (!Prepared("INSERT INTO chip_ledger (account_id, amount, reason, reference, created_at, "
                      "balance) VALUES (?, ?, ?, ?, ?, ?)")
                 .Reset()
                 .Bind(accountId)
                 .Bind(amount)
                 .Bind(reasonText)
                 .Bind(named)
                 .Bind(now)
                 .Bind(balance + amount)
                 .Execute())
            return {ChipMoveOutcome::AlreadyRecorded, balance};
        // The row's number orders equal balances by the time they were reached; an unchanged
        // balance keeps its place.
        if (!before || amount != 0)
            Prepared(
                "INSERT INTO player_statistics (account_id, name, value, version, write_seq) "
                "VALUES (?, ?, ?, 0, ?) ON CONFLICT (account_id, name) DO UPDATE SET "
                "value = excluded.value, write_seq = excluded.write_seq")
                .Reset()
                .Bind(accountId)
                .Bind(std::string(CHIPS_STATISTIC))
                .Bind(balance + amount)
                .Bind(static_cast<std::int64_t>(sqlite3_last_insert_rowid(_db)))
                .Execute();
        return {ChipMoveOutcome::Moved, balance + amount};
    }

    // Whether the account has a row of this reason and reference; _mutex held.
    bool Recorded(const std::string& accountId, const std::string& reasonText,
                  const std::string& reference) {
        // The account is part of the match, so the same reference may occur in the ledgers of
        // different accounts.
        auto& recorded = Prepared(
            "SELECT 1 FROM chip_ledger WHERE account_id = ? AND reason = ? AND reference = ?");
        recorded.Reset().Bind(accountId).Bind(reasonText).Bind(reference);
        const bool found = recorded.Step();
        recorded.Reset();
        return found;
    }

    // Gathers what a reward step decides on; the caller holds the lock. Without a loyalty row or
    // an earlier daily reward, the corresponding part stays at its default.
    RewardRecords ReadRewards(const std::string& accountId) {
        RewardRecords records;
        auto& loyalty = Prepared(
            "SELECT today_credit, progress_date, first_day_complete, last_day_complete, "
            "last_day_collect FROM loyalty_progress WHERE account_id = ?");
        loyalty.Reset().Bind(accountId);
        if (loyalty.Step())
            records.loyalty = LoyaltyState{loyalty.Int(0), loyalty.Int(1), loyalty.Int(2),
                                           loyalty.Int(3), loyalty.Int(4)};
        loyalty.Reset();
        // The last daily reward is not stored separately: it is the newest ledger row with that
        // reason, the one with the highest id.
        auto& daily = Prepared(
            "SELECT id, account_id, amount, reason, reference, created_at, balance FROM "
            "chip_ledger "
            "WHERE account_id = ? AND reason = ? ORDER BY id DESC LIMIT 1");
        daily.Reset().Bind(accountId).Bind(std::string(ReasonText(ChipReason::DailyReward)));
        if (daily.Step())
            records.lastDailyReward = LedgerRow{daily.Int(0),
                                                daily.Text(1),
                                                daily.Int(2),
                                                daily.Text(3),
                                                daily.OptionalText(4).value_or(""),
                                                daily.Int(5),
                                                daily.Int(6)};
        daily.Reset();
        return records;
    }

    // The balance is the chips statistic that Move maintains, not a sum over the ledger. None
    // means the account has no such row yet; callers that need a number take it as 0.
    std::optional<std::int64_t> ReadChips(const std::string& accountId) {
        auto& s = Prepared("SELECT value FROM player_statistics WHERE account_id = ? AND name = ?");
        s.Reset().Bind(accountId).Bind(std::string(CHIPS_STATISTIC));
        std::optional<std::int64_t> value;
        if (s.Step()) value = s.Int(0);
        s.Reset();
        return value;
    }

    // The chips balance lives in the same table, so it appears in this list among the other
    // statistics.
    std::vector<StatisticRecord> ReadStatistics(const std::string& accountId) {
        auto& s = Prepared(
            "SELECT name, value, version FROM player_statistics WHERE account_id = ? ORDER BY "
            "name");
        s.Reset().Bind(accountId);
        std::vector<StatisticRecord> out;
        while (s.Step()) out.push_back({s.Text(0), s.Int(1), s.Int(2)});
        return out;
    }

    sqlite3* _db = nullptr;
    // Guards the connection, the statement cache and _used. Locked is the way to take it.
    std::mutex _mutex;
    // Keyed by the address of the SQL text. The unique_ptr keeps a statement in place, so
    // references from Prepared remain valid while others are added.
    std::map<const char*, std::unique_ptr<Statement>> _statements;
    // Statements handed out since the lock was taken; borrowed from _statements and emptied when
    // Locked ends.
    std::vector<Statement*> _used;
};

}  // namespace

// Throws if the file cannot be opened, its schema version is refused or, when serving, a migration
// fails; a returned storage is ready for use.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, StorageAccess access) {
    return std::make_unique<SqliteStorage>(path, access);
}

}  // namespace services::backend

// PostgreSQL through libpqxx: a small pool of connections, each with every statement prepared.
// Several backend nodes may share one database, so anything that must not race runs in one
// transaction with ON CONFLICT instead of a read followed by a write.
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>

#include "services/backend/schema.h"
#include "services/backend/storage.h"

namespace services::backend {
namespace {

// Keeps accounts, sign-ins, sessions, statistics, chips, seats, hands and friendships in
// PostgreSQL. A public call hands its work to Run, which borrows a pooled connection, opens a
// transaction, commits and gives the connection back; single reads go through Read, which does
// without the transaction block. Chips change in Move alone: it locks the account's row, appends
// to chip_ledger and sets the chips statistic, so the two agree. Nodes share no memory, so row
// locks and unique keys settle their races. The schema step must precede preparing, as the
// statements name its tables.
constexpr int POOL_SIZE = 4;
// Held while migrating, so two nodes starting together do not both create the schema.
constexpr long long MIGRATION_LOCK = 0x5353'4241'434b;  // "SSBACK"

// Null becomes SQL NULL, while an empty string stays an empty string. The pointer looks into the
// optional, which must therefore outlive the statement that uses it.
const char* Nullable(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

std::optional<std::string> OptionalText(const pqxx::field& f) {
    if (f.is_null()) return std::nullopt;
    return f.as<std::string>();
}

// Converting a NULL field straight to a number would throw, so nullable columns are read through
// this or OptionalText.
std::optional<std::int64_t> OptionalInt(const pqxx::field& f) {
    if (f.is_null()) return std::nullopt;
    return f.as<std::int64_t>();
}

// Each name is paired with its SQL, and the calls pass parameters by position: set_name takes the
// value first and the account second, open_seat_chips the reference first. Results are read by
// column number too, so a changed column list needs its reader changed with it. A misspelled name
// only shows when the call runs.
const std::pair<const char*, const char*> STATEMENTS[] = {
    {"account", "SELECT id, display_name, avatar_url, last_login_at FROM accounts WHERE id = $1"},
    {"set_name", "UPDATE accounts SET display_name = $1 WHERE id = $2"},
    {"set_avatar", "UPDATE accounts SET avatar_url = $1 WHERE id = $2"},
    {"set_login", "UPDATE accounts SET last_login_at = $1 WHERE id = $2"},
    {"insert_account", "INSERT INTO accounts (id, display_name, created_at) VALUES ($1, $2, $3)"},
    {"device_find", "SELECT account_id FROM device_logins WHERE device_id = $1"},
    {"device_insert",
     "INSERT INTO device_logins (device_id, account_id) VALUES ($1, $2) "
     "ON CONFLICT (device_id) DO NOTHING"},
    {"email_find", "SELECT account_id, password_hash FROM email_logins WHERE email_key = $1"},
    {"email_insert",
     "INSERT INTO email_logins (email_key, email, account_id, password_hash) "
     "VALUES ($1, $2, $3, $4) ON CONFLICT (email_key) DO NOTHING"},
    {"set_hash", "UPDATE email_logins SET password_hash = $1 WHERE account_id = $2"},
    {"login_failures",
     "SELECT failed_count, locked_until FROM login_failures WHERE email_key = $1"},
    {"login_failure_row",
     "INSERT INTO login_failures (email_key, failed_count, locked_until, last_failed_at) "
     "VALUES ($1, 0, 0, $2) ON CONFLICT (email_key) DO NOTHING"},
    {"login_failure", LOGIN_FAILURE_QUERY_PG},
    {"login_failures_clear", "DELETE FROM login_failures WHERE email_key = $1"},
    {"login_failures_stale", "DELETE FROM login_failures WHERE last_failed_at < $1"},
    {"social_find",
     "SELECT account_id FROM social_logins WHERE provider = $1 AND identity_id = $2"},
    {"social_insert",
     "INSERT INTO social_logins (provider, identity_id, account_id) VALUES ($1, $2, $3) "
     "ON CONFLICT DO NOTHING"},
    {"social_friends_clear", "DELETE FROM social_friends WHERE account_id = $1 AND provider = $2"},
    {"social_friends_insert",
     "INSERT INTO social_friends (account_id, provider, friend_identity_id) "
     "VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
    {"ticket_insert",
     "INSERT INTO sessions (ticket_hash, account_id, expires_at) VALUES ($1, $2, $3)"},
    {"ticket_find", "SELECT account_id FROM sessions WHERE ticket_hash = $1 AND expires_at > $2"},
    {"ticket_expire", "DELETE FROM sessions WHERE expires_at <= $1"},
    {"ticket_end", "DELETE FROM sessions WHERE ticket_hash = $1"},
    {"statistics",
     "SELECT name, value, version FROM player_statistics WHERE account_id = $1 ORDER BY name"},
    {"account_lock", "SELECT id FROM accounts WHERE id = $1 FOR UPDATE"},
    {"statistic_lock",
     "SELECT value FROM player_statistics WHERE account_id = $1 AND name = $2 FOR UPDATE"},
    {"statistic_audit",
     "INSERT INTO statistic_changes (account_id, name, old_value, new_value, changed_at) "
     "VALUES ($1, $2, $3, $4, $5) RETURNING id"},
    {"statistic_upsert",
     "INSERT INTO player_statistics (account_id, name, value, version, write_seq) "
     "VALUES ($1, $2, $3, 0, $4) ON CONFLICT (account_id, name) DO UPDATE SET "
     "value = excluded.value, write_seq = excluded.write_seq"},
    {"statistic_changes",
     "SELECT account_id, name, old_value, new_value, changed_at, source FROM statistic_changes "
     "WHERE account_id = $1 ORDER BY id"},
    {"purchase_insert",
     "INSERT INTO purchases (store, transaction_id, account_id, product_id, chips, redeemed_at) "
     "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING store"},
    {"open_seat_insert",
     "INSERT INTO open_seats (reference, account_id, node, reason, chips, opened_at) "
     "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (reference) DO NOTHING RETURNING reference"},
    {"open_seat_lock", "SELECT account_id, reason FROM open_seats WHERE reference = $1 FOR UPDATE"},
    {"open_seat_delete", "DELETE FROM open_seats WHERE reference = $1"},
    {"open_seat_chips", "UPDATE open_seats SET chips = $2 WHERE reference = $1"},
    {"open_seats",
     "SELECT reference, account_id, node, reason, chips FROM open_seats WHERE node = $1 "
     "ORDER BY opened_at, reference"},
    {"account_open_seats",
     "SELECT reference, account_id, node, reason, chips FROM open_seats WHERE account_id = $1 "
     "ORDER BY opened_at, reference"},
    {"hand_insert",
     "INSERT INTO hands (played_at, table_id, stake, rules, flags, pot, record) "
     "VALUES ($1, $2, $3, $4, $5, $6, decode($7, 'hex')) RETURNING id"},
    {"hand_player_insert",
     "INSERT INTO hand_players (account_id) VALUES ($1) ON CONFLICT (account_id) DO NOTHING"},
    {"hand_seat_insert",
     "INSERT INTO hand_seats (player, hand_id, seat, net, flags, cards) "
     "VALUES ((SELECT id FROM hand_players WHERE account_id = $1), $2, $3, $4, $5, $6)"},
    {"account_hands", "SELECT " PLAYER_HAND_COLUMNS SHORTSTUD_PLAYER_HANDS(
                          "$1") " AND s.hand_id < $2 ORDER BY s.hand_id DESC LIMIT $3"},
    {"account_hand",
     "SELECT " PLAYER_HAND_COLUMNS
     ", encode(h.record, 'hex')" SHORTSTUD_PLAYER_HANDS("$1") " AND s.hand_id = $2"},
    {"hand_totals", HAND_TOTALS_QUERY_PG},
    {"hand_seats_prune",
     "DELETE FROM hand_seats WHERE hand_id IN (SELECT id FROM hands WHERE played_at < $1)"},
    {"hands_prune", "DELETE FROM hands WHERE played_at < $1"},
    {"ledger_recorded",
     "SELECT 1 FROM chip_ledger WHERE account_id = $1 AND reason = $2 AND reference = $3"},
    {"ledger_insert",
     "INSERT INTO chip_ledger (account_id, amount, reason, reference, created_at, balance) "
     "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING id"},
    {"ledger",
     "SELECT id, account_id, amount, reason, reference, created_at, balance FROM chip_ledger "
     "WHERE account_id = $1 ORDER BY id"},
    {"loyalty",
     "SELECT today_credit, progress_date, first_day_complete, last_day_complete, "
     "last_day_collect FROM loyalty_progress WHERE account_id = $1"},
    {"loyalty_upsert",
     "INSERT INTO loyalty_progress (account_id, today_credit, progress_date, first_day_complete, "
     "last_day_complete, last_day_collect) VALUES ($1, $2, $3, $4, $5, $6) "
     "ON CONFLICT (account_id) DO UPDATE SET today_credit = excluded.today_credit, "
     "progress_date = excluded.progress_date, first_day_complete = excluded.first_day_complete, "
     "last_day_complete = excluded.last_day_complete, last_day_collect = "
     "excluded.last_day_collect"},
    {"ledger_last_of_reason",
     "SELECT id, account_id, amount, reason, reference, created_at, balance FROM chip_ledger "
     "WHERE account_id = $1 AND reason = $2 ORDER BY id DESC LIMIT 1"},
    {"user_data", "SELECT key, value FROM user_data WHERE account_id = $1"},
    {"user_data_upsert",
     "INSERT INTO user_data (account_id, key, value) VALUES ($1, $2, $3) "
     "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value"},
    {"leaderboard", LEADERBOARD_QUERY_PG},
    {"friends",
     "SELECT a.id, a.display_name, a.avatar_url FROM friendships f "
     "JOIN accounts a ON a.id = f.friend_id WHERE f.account_id = $1 AND f.state = 'accepted' "
     "ORDER BY a.id"},
    {"friends_social",
     "SELECT a.id, a.display_name, a.avatar_url FROM accounts a WHERE a.id IN ("
     " SELECT f.friend_id FROM friendships f WHERE f.account_id = $1 AND f.state = 'accepted'"
     " UNION SELECT l.account_id FROM social_friends sf JOIN social_logins l"
     " ON l.provider = sf.provider AND l.identity_id = sf.friend_identity_id"
     " WHERE sf.account_id = $1) AND a.id <> $1 ORDER BY a.id"},
    {"accounts_named",
     "SELECT id, display_name, avatar_url, last_login_at FROM accounts "
     "WHERE display_name = $1 ORDER BY id LIMIT $2"},
    // Holds both accounts of a friend request until the transaction ends, always in the same
    // order, so that requests between the same two players take turns.
    {"friend_pair_lock", "SELECT id FROM accounts WHERE id IN ($1, $2) ORDER BY id FOR UPDATE"},
    {"friendship_state", "SELECT state FROM friendships WHERE account_id = $1 AND friend_id = $2"},
    {"friend_requests_waiting",
     "SELECT COUNT(*) FROM friendships WHERE account_id = $1 AND state = 'requested'"},
    {"friend_request_insert",
     "INSERT INTO friendships (account_id, friend_id, state, created_at) "
     "VALUES ($1, $2, 'requested', $3)"},
    {"friend_request_delete", "DELETE FROM friendships WHERE account_id = $1 AND friend_id = $2"},
    {"friend_requests_incoming",
     "SELECT a.id, a.display_name, a.avatar_url, f.created_at FROM friendships f "
     "JOIN accounts a ON a.id = f.account_id WHERE f.friend_id = $1 AND f.state = 'requested' "
     "ORDER BY f.created_at, a.id"},
    {"friend_requests_outgoing",
     "SELECT a.id, a.display_name, a.avatar_url, f.created_at FROM friendships f "
     "JOIN accounts a ON a.id = f.friend_id WHERE f.account_id = $1 AND f.state = 'requested' "
     "ORDER BY f.created_at, a.id"},
    {"friendship_upsert",
     "INSERT INTO friendships (account_id, friend_id, state, created_at) "
     "VALUES ($1, $2, 'accepted', $3) "
     "ON CONFLICT (account_id, friend_id) DO UPDATE SET state = 'accepted'"},
};

// One object serves many threads. A connection belongs to a single call from Borrow to GiveBack,
// and the pool's lists are the only state the calls share; everything else lives in the database.
class PostgresStorage final : public Storage {
  public:
    PostgresStorage(const std::string& url, StorageAccess access) {
        // The operator's commands make one request each.
        const int connections = access == StorageAccess::Serve ? POOL_SIZE : 1;
        try {
            // The first connection settles the schema before the others are opened. If anything
            // throws, the connections made so far are closed as the members are destroyed.
            for (int i = 0; i < connections; ++i) {
                auto c = std::make_unique<pqxx::connection>(url);
                // Kept by libpqxx across a reconnection too.
                if (access == StorageAccess::ReadOnly)
                    c->set_variable("default_transaction_read_only", "on");
                // A serving backend brings the schema up to date; the other kinds of access only
                // look at its version.
                if (i == 0 && access == StorageAccess::Serve)
                    Migrate(*c);
                else if (i == 0)
                    CheckVersion(*c, access);
                for (const auto& [name, sql] : STATEMENTS) c->prepare(name, sql);
                // _idle holds plain pointers and _connections owns the objects. Moving the
                // unique_ptr on the next line does not move the connection, so the pointer stays
                // valid.
                _idle.push_back(c.get());
                _connections.push_back(std::move(c));
            }
        } catch (const pqxx::broken_connection& e) {
            // The message names the host, never the password.
            throw std::runtime_error(std::string("cannot connect to PostgreSQL: ") + e.what());
        } catch (const pqxx::sql_error& e) {
            // The refusals that Migrate and CheckVersion throw themselves are plain runtime
            // errors: neither handler catches them, and they leave with their own text.
            throw std::runtime_error(std::string("PostgreSQL refused the schema: ") + e.what());
        }
    }

    int SchemaVersion() override {
        return Run([](pqxx::transaction_base& w) {
            return w.exec("SELECT version FROM schema_version")[0][0].as<int>();
        });
    }

    std::optional<AccountRecord> Account(const std::string& accountId) override {
        return Read([&](pqxx::transaction_base& w) -> std::optional<AccountRecord> {
            auto r = w.exec_prepared("account", accountId);
            if (r.empty()) return std::nullopt;
            return AccountRecord{r[0][0].as<std::string>(), OptionalText(r[0][1]),
                                 OptionalText(r[0][2]), OptionalInt(r[0][3])};
        });
    }

    // No name writes NULL and so clears it. An unknown account matches no row, and the call ends
    // without an error.
    void SetDisplayName(const std::string& accountId,
                        const std::optional<std::string>& name) override {
        Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("set_name", Nullable(name), accountId);
        });
    }

    void SetAvatarUrl(const std::string& accountId,
                      const std::optional<std::string>& url) override {
        Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("set_avatar", Nullable(url), accountId);
        });
    }

    // Gives FindOrCreate the two steps that are particular to devices. The insert reports 1 row
    // when this call made the login and 0 when the device already had one.
    std::optional<AccountLookup> DeviceAccount(const std::string& deviceId, bool create,
                                               const std::string& newAccountId,
                                               std::int64_t now) override {
        return FindOrCreate(
            [&](pqxx::transaction_base& w) { return w.exec_prepared("device_find", deviceId); },
            [&](pqxx::transaction_base& w) {
                return w.exec_prepared("device_insert", deviceId, newAccountId).affected_rows();
            },
            create, newAccountId, now);
    }

    std::optional<EmailLogin> EmailAccount(const std::string& emailKey) override {
        return Read([&](pqxx::transaction_base& w) -> std::optional<EmailLogin> {
            auto r = w.exec_prepared("email_find", emailKey);
            if (r.empty()) return std::nullopt;
            return EmailLogin{r[0][0].as<std::string>(), r[0][1].as<std::string>()};
        });
    }

    // Writes the account and its e-mail login together. When the e-mail is taken, ON CONFLICT
    // leaves 0 rows, the work returns false and Run rolls back. Committing on false would leave
    // behind an account that no login leads to.
    bool CreateEmailAccount(const std::string& emailKey, const std::string& email,
                            const std::string& passwordHash, const std::string& newAccountId,
                            const std::optional<std::string>& displayName,
                            std::int64_t now) override {
        return Run(
            [&](pqxx::transaction_base& w) {
                w.exec_prepared("insert_account", newAccountId, Nullable(displayName), now);
                return w.exec_prepared("email_insert", emailKey, email, newAccountId, passwordHash)
                           .affected_rows() == 1;
            },
            /*commitOnFalse=*/false);
    }

    void SetPasswordHash(const std::string& accountId, const std::string& hash) override {
        Run([&](pqxx::transaction_base& w) { w.exec_prepared("set_hash", hash, accountId); });
    }

    // An address without a row has no recorded failures and gives a default LoginFailures.
    LoginFailures EmailLoginFailures(const std::string& emailKey) override {
        return Read([&](pqxx::transaction_base& w) -> LoginFailures {
            auto r = w.exec_prepared("login_failures", emailKey);
            if (r.empty()) return {};
            return {r[0][0].as<int>(), r[0][1].as<std::int64_t>()};
        });
    }

    // Makes a row with count 0 if the address has none, so the second statement has a row to work
    // on even at the first failure. The possible end of a lock is computed here: at now = 1000
    // with lockSeconds = 300 the query is given 1300. The result is the query's first column, or 0
    // when it returns no row.
    std::int64_t RecordLoginFailure(const std::string& emailKey, std::int64_t now,
                                    int failuresToLock, std::int64_t lockSeconds) override {
        return Run([&](pqxx::transaction_base& w) -> std::int64_t {
            // The update holds the row until the commit: racing guesses count one by one.
            w.exec_prepared("login_failure_row", emailKey, now);
            auto r =
                w.exec_prepared("login_failure", failuresToLock, now + lockSeconds, emailKey, now);
            return r.empty() ? 0 : r[0][0].as<std::int64_t>();
        });
    }

    void ClearLoginFailures(const std::string& emailKey) override {
        Run([&](pqxx::transaction_base& w) { w.exec_prepared("login_failures_clear", emailKey); });
    }

    // The comparison is strict: a failure recorded exactly at `before` is kept.
    void DeleteStaleLoginFailures(std::int64_t before) override {
        Run([&](pqxx::transaction_base& w) { w.exec_prepared("login_failures_stale", before); });
    }

    std::optional<AccountLookup> SocialAccount(const std::string& provider,
                                               const std::string& identityId, bool create,
                                               const std::string& newAccountId,
                                               std::int64_t now) override {
        return FindOrCreate(
            [&](pqxx::transaction_base& w) {
                return w.exec_prepared("social_find", provider, identityId);
            },
            [&](pqxx::transaction_base& w) {
                return w.exec_prepared("social_insert", provider, identityId, newAccountId)
                    .affected_rows();
            },
            create, newAccountId, now);
    }

    // Looks for the owner first, then inserts, and looks again only when the insert was skipped.
    // The insert names no conflict target, so it gives way to any unique key of the table; the
    // second look is what tells the cases apart.
    LinkOutcome LinkSocial(const std::string& accountId, const std::string& provider,
                           const std::string& identityId) override {
        return Run([&](pqxx::transaction_base& w) {
            auto owner = w.exec_prepared("social_find", provider, identityId);
            if (!owner.empty())
                return owner[0][0].as<std::string>() == accountId ? LinkOutcome::AlreadyLinked
                                                                  : LinkOutcome::TakenByOther;
            if (w.exec_prepared("social_insert", provider, identityId, accountId).affected_rows() ==
                1)
                return LinkOutcome::Linked;
            // Either another identity of this network is linked already, or this identity
            // was linked by someone else a moment ago.
            owner = w.exec_prepared("social_find", provider, identityId);
            if (!owner.empty() && owner[0][0].as<std::string>() == accountId)
                return LinkOutcome::AlreadyLinked;
            return owner.empty() ? LinkOutcome::AccountHasOther : LinkOutcome::TakenByOther;
        });
    }

    // Replaces the whole list for this provider. Clearing and filling share a transaction, so
    // another reader sees the old list or the new one, not a gap. Repeated ids are dropped by ON
    // CONFLICT, and an empty list just clears.
    void SetSocialFriends(const std::string& accountId, const std::string& provider,
                          const std::vector<std::string>& friendIdentityIds) override {
        Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("social_friends_clear", accountId, provider);
            for (const auto& id : friendIdentityIds)
                w.exec_prepared("social_friends_insert", accountId, provider, id);
        });
    }

    // The login time and the ticket are stored together or not at all.
    void StartSession(const std::string& ticketHash, const std::string& accountId,
                      std::int64_t expiresAt, std::int64_t now) override {
        Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("set_login", now, accountId);
            w.exec_prepared("ticket_insert", ticketHash, accountId, expiresAt);
        });
    }

    // A ticket ends at its expiry second: one with expires_at 1000 is found at 999 and no longer
    // at 1000. DeleteExpiredTickets uses the matching opposite test, so it removes only tickets
    // this query already ignores.
    std::optional<std::string> TicketAccount(const std::string& ticketHash,
                                             std::int64_t now) override {
        return Read([&](pqxx::transaction_base& w) -> std::optional<std::string> {
            auto r = w.exec_prepared("ticket_find", ticketHash, now);
            if (r.empty()) return std::nullopt;
            return r[0][0].as<std::string>();
        });
    }

    void DeleteExpiredTickets(std::int64_t now) override {
        Run([&](pqxx::transaction_base& w) { w.exec_prepared("ticket_expire", now); });
    }

    // A hash without a session deletes nothing and raises no error, so ending twice is allowed.
    void EndSession(const std::string& ticketHash) override {
        Run([&](pqxx::transaction_base& w) { w.exec_prepared("ticket_end", ticketHash); });
    }

    std::vector<StatisticRecord> Statistics(const std::string& accountId) override {
        return Read([&](pqxx::transaction_base& w) { return ReadStatistics(w, accountId); });
    }

    // Records each changed value in statistic_changes and then stores it, in one transaction for
    // the whole list. Names are checked before anything is written, because a chips value set here
    // would no longer match the ledger's last balance.
    void UpdateStatistics(const std::string& accountId,
                          const std::vector<std::pair<std::string, std::int64_t>>& values,
                          std::int64_t now) override {
        for (const auto& value : values)
            if (value.first == CHIPS_STATISTIC)
                throw std::invalid_argument("the chips move through the ledger only");
        Run([&](pqxx::transaction_base& w) {
            // One account's writes take turns, so each change records the value it replaced,
            // even for a statistic that has no row to lock yet.
            w.exec_prepared("account_lock", accountId);
            for (const auto& [name, value] : values) {
                auto old = w.exec_prepared("statistic_lock", accountId, name);
                std::optional<std::int64_t> before;
                if (!old.empty()) before = old[0][0].as<std::int64_t>();
                // An unchanged value leaves neither a change row nor a new write_seq. A missing
                // statistic has no value and equals nothing, so a first write of 0 is still
                // recorded.
                if (before == value) continue;
                // The change row comes first because its id becomes the statistic's write_seq.
                // Going from 5 to 7 with change row 42 stores value 7 and write_seq 42. A first
                // value has no predecessor, so its old value is NULL.
                auto seq = before ? w.exec_prepared("statistic_audit", accountId, name, *before,
                                                    value, now)
                                  : w.exec_prepared("statistic_audit", accountId, name,
                                                    static_cast<const char*>(nullptr), value, now);
                w.exec_prepared("statistic_upsert", accountId, name, value,
                                seq[0][0].as<std::int64_t>());
            }
        });
    }

    // Rows come in id order, which is the order they were inserted for one account, since
    // UpdateStatistics holds the account's lock. A NULL source reads as empty text.
    std::vector<StatisticChange> StatisticChanges(const std::string& accountId) override {
        return Run([&](pqxx::transaction_base& w) {
            std::vector<StatisticChange> out;
            for (const auto& row : w.exec_prepared("statistic_changes", accountId))
                out.push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                               OptionalInt(row[2]), row[3].as<std::int64_t>(),
                               row[4].as<std::int64_t>(), OptionalText(row[5]).value_or("")});
            return out;
        });
    }

    // Runs a single Move in a transaction of its own. Outcomes such as UnknownAccount or
    // AlreadyRecorded are returned, not thrown.
    ChipMove MoveChips(const std::string& accountId, std::int64_t amount, ChipReason reason,
                       const std::string& reference, std::int64_t now) override {
        // A refused move has written nothing, so its transaction may commit as well.
        return Run([&](pqxx::transaction_base& w) {
            return Move(w, accountId, amount, reason, reference, now);
        });
    }

    // Credits the chips a device held, once per account. A balance of 500 with no earlier claim is
    // refused as AccountHasChips. The same balance with a claim in the ledger goes on to Move,
    // which reports it as already recorded, and a balance of 0 without a claim is credited.
    DeviceBalanceClaim ClaimDeviceBalance(const std::string& accountId, std::int64_t chips,
                                          std::int64_t now) override {
        CheckDeviceChips(chips);
        // A refusal has written nothing, so its transaction may commit as well.
        return Run([&](pqxx::transaction_base& w) -> DeviceBalanceClaim {
            // Held first, so that parallel claims on any node take turns: the second finds the
            // first one's row.
            if (w.exec_prepared("account_lock", accountId).empty())
                return {DeviceBalanceOutcome::UnknownAccount};
            auto chipsRow = w.exec_prepared("statistic_lock", accountId, CHIPS_STATISTIC);
            const std::int64_t balance = chipsRow.empty() ? 0 : chipsRow[0][0].as<std::int64_t>();
            // The ledger is asked only when there is a balance, since at 0 both cases go on to
            // Move anyway.
            if (balance != 0 &&
                w.exec_prepared("ledger_recorded", accountId, ReasonText(ChipReason::DeviceBalance),
                                DEVICE_BALANCE_REFERENCE)
                    .empty())
                return {DeviceBalanceOutcome::AccountHasChips, balance};
            // At 0, or claimed before: the move credits, or tells it was recorded.
            return DeviceBalanceResult(Move(w, accountId, chips, ChipReason::DeviceBalance,
                                            DEVICE_BALANCE_REFERENCE, now));
        });
    }

    // Oldest move first. Move stores an empty reference as NULL, and this turns it back into empty
    // text.
    std::vector<LedgerRow> Ledger(const std::string& accountId) override {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<LedgerRow> out;
            for (const auto& row : w.exec_prepared("ledger", accountId))
                out.push_back({row[0].as<std::int64_t>(), row[1].as<std::string>(),
                               row[2].as<std::int64_t>(), row[3].as<std::string>(),
                               OptionalText(row[4]).value_or(""), row[5].as<std::int64_t>(),
                               row[6].as<std::int64_t>()});
            return out;
        });
    }

    // Takes the seat's chips from the account and records the open seat in one transaction, so
    // chips never leave a balance without a seat that accounts for them. The local Refused type is
    // not a pqxx error, so it passes through Run's handlers and the uncommitted transaction is
    // rolled back.
    ChipMove OpenSeat(const OpenSeatRecord& seat, std::int64_t now) override {
        // Thrown out of the transaction, which then keeps nothing.
        struct Refused {
            ChipMove move;
        };
        const ChipReason reason = seat.singlePlayer ? ChipReason::SinglePlayer : ChipReason::BuyIn;
        try {
            return Run([&](pqxx::transaction_base& w) {
                const ChipMove move =
                    Move(w, seat.accountId, -seat.chips, reason, seat.reference, now);
                // Move has written nothing when it refuses, so a plain return, which commits, is
                // enough here.
                if (move.outcome != ChipMoveOutcome::Moved) return move;
                if (w.exec_prepared("open_seat_insert", seat.reference, seat.accountId, seat.node,
                                    ReasonText(reason), seat.chips, now)
                        .empty())
                    throw Refused{{ChipMoveOutcome::AlreadyRecorded, move.balance + seat.chips}};
                return move;
            });
        } catch (const Refused& refused) {
            return refused.move;
        }
    }

    // Pays a seat's chips back and removes the seat. No value means no seat is open under the
    // reference; a second close that waited for the row lock finds the row gone and gets the same
    // answer.
    std::optional<ChipMove> CloseSeat(const std::string& reference, std::int64_t chips,
                                      std::int64_t now) override {
        // The seat's row is held to the end, so two closes of one seat, even on two nodes, move
        // chips once.
        return Run([&](pqxx::transaction_base& w) -> std::optional<ChipMove> {
            auto r = w.exec_prepared("open_seat_lock", reference);
            if (r.empty()) return std::nullopt;
            const auto account = r[0][0].as<std::string>();
            const bool single = r[0][1].as<std::string>() == ReasonText(ChipReason::SinglePlayer);
            // The ledger takes a reason and reference once per account. A cash-out differs from
            // its buy-in by reason and can share the reference, but a single-player seat uses one
            // reason at both ends, so its end needs the separate reference from SinglePlayerEnd.
            const ChipMove move =
                single ? Move(w, account, chips, ChipReason::SinglePlayer,
                              SinglePlayerEnd(reference), now)
                       : Move(w, account, chips, ChipReason::CashOut, reference, now);
            // After a refused move the row stays, so the seat remains listed as open.
            if (move.outcome == ChipMoveOutcome::Moved)
                w.exec_prepared("open_seat_delete", reference);
            return move;
        });
    }

    // Updates what each seat holds without touching balances or the ledger. The whole list commits
    // together, and a reference whose seat has closed matches no row.
    void WriteSeatChips(const std::vector<std::pair<std::string, std::int64_t>>& seats) override {
        Run([&](pqxx::transaction_base& w) {
            for (const auto& [reference, chips] : seats)
                w.exec_prepared("open_seat_chips", reference, chips);
        });
    }

    std::vector<OpenSeatRecord> OpenSeats(const std::string& node) override {
        return ReadOpenSeats("open_seats", node);
    }

    std::vector<OpenSeatRecord> AccountOpenSeats(const std::string& accountId) override {
        return ReadOpenSeats("account_open_seats", accountId);
    }

    // Shared by both lists because their statements select the same five columns in the same
    // order. Whether a seat is single-player is not stored as a flag but told from its reason
    // text.
    std::vector<OpenSeatRecord> ReadOpenSeats(const char* statement, const std::string& key) {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<OpenSeatRecord> out;
            for (const auto& row : w.exec_prepared(statement, key))
                out.push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                               row[2].as<std::string>(),
                               row[3].as<std::string>() == ReasonText(ChipReason::SinglePlayer),
                               row[4].as<std::int64_t>()});
            return out;
        });
    }

    // Stores the hand, then a row for each seat, all in one transaction, so a hand is not left
    // with part of its seats. The new id comes from RETURNING and is what ties the seats to it.
    std::int64_t AddHand(const HandRow& hand) override {
        return Run([&](pqxx::transaction_base& w) {
            const auto id =
                w.exec_prepared("hand_insert", hand.time, hand.table, hand.stake, hand.rules,
                                HandFlags(hand), hand.pot, Hex(hand.record))[0][0]
                    .as<std::int64_t>();
            for (const auto& s : hand.seats) {
                // Must come before the seat: hand_seat_insert finds the player's number by a
                // sub-select on hand_players, which would give NULL for an account in its first
                // hand. A player who is already there is left alone.
                w.exec_prepared("hand_player_insert", s.accountId);
                w.exec_prepared("hand_seat_insert", s.accountId, id, s.seat, s.net, SeatFlags(s),
                                s.cards);
            }
            return id;
        });
    }

    // Pages through a player's hands from the newest back. A `before` of 0 or less becomes the
    // largest id and so starts at the newest; after a page that ends with hand 120, passing 120
    // continues with ids below it.
    std::vector<PlayerHand> AccountHands(const std::string& accountId, std::int64_t before,
                                         int limit) override {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<PlayerHand> out;
            for (const auto& row : w.exec_prepared("account_hands", accountId,
                                                   before > 0 ? before : INT64_MAX, limit))
                out.push_back(ReadPlayerHand(row, accountId, false));
            return out;
        });
    }

    std::optional<PlayerHand> AccountHand(const std::string& accountId, std::int64_t id) override {
        return Read([&](pqxx::transaction_base& w) -> std::optional<PlayerHand> {
            auto r = w.exec_prepared("account_hand", accountId, id);
            if (r.empty()) return std::nullopt;
            // Only the account_hand statement adds the hex record after the shared columns.
            // Passing true for a row of account_hands would read a column that is not there.
            return ReadPlayerHand(r[0], accountId, true);
        });
    }

    // The eight columns are matched by position with the fields of HandStakeTotals, from stake to
    // net. Seven of them have the same type, so a changed order in the query or the struct would
    // compile and mix up the totals.
    std::vector<HandStakeTotals> HandTotals(const std::string& accountId) override {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<HandStakeTotals> out;
            for (const auto& row : w.exec_prepared("hand_totals", accountId))
                out.push_back({row[0].as<std::string>(), row[1].as<std::int64_t>(),
                               row[2].as<std::int64_t>(), row[3].as<std::int64_t>(),
                               row[4].as<std::int64_t>(), row[5].as<std::int64_t>(),
                               row[6].as<std::int64_t>(), row[7].as<std::int64_t>()});
            return out;
        });
    }

    // Returns the number of hands removed, not of seats. A hand played exactly at `before` stays,
    // which fits HandsKeptFrom: 90 days give now - 7776000, the oldest moment still kept.
    int DeleteHandsBefore(std::int64_t before) override {
        return Run([&](pqxx::transaction_base& w) {
            // Seats go first, because they are found through the played_at of their hands. With
            // the hands already deleted, the sub-select would find none.
            w.exec_prepared("hand_seats_prune", before);
            return static_cast<int>(w.exec_prepared("hands_prune", before).affected_rows());
        });
    }

    // Two lower-case digits for each byte, high half first.
    static std::string Hex(const std::string& bytes) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string out;
        out.reserve(bytes.size() * 2);
        // The unsigned type matters: as a signed char a byte from 0x80 up would be negative and b
        // >> 4 would index before the table. Byte 0xA7 gives DIGITS[10] and DIGITS[7], "a7".
        for (unsigned char b : bytes) {
            out.push_back(DIGITS[b >> 4]);
            out.push_back(DIGITS[b & 15]);
        }
        return out;
    }

    // Undoes the hex text that PostgreSQL's encode returns. It understands digits and lower-case
    // letters, as encode writes them, and does not check for others. "a7" becomes 10 << 4 | 7,
    // which is 167.
    static std::string FromHex(const std::string& hex) {
        auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1])));
        return out;
    }

    // Reads the columns both player-hand statements share, 0 to 10, and the record from column 11
    // when asked. The account is not selected, so the caller passes it in.
    static PlayerHand ReadPlayerHand(const pqxx::row& r, const std::string& accountId,
                                     bool withRecord) {
        PlayerHand out;
        HandRow& h = out.hand;
        h.id = r[0].as<std::int64_t>();
        h.time = r[1].as<std::int64_t>();
        h.table = r[2].as<std::string>();
        h.stake = r[3].as<std::string>();
        h.rules = r[4].as<std::string>();
        ReadHandFlags(r[5].as<std::int64_t>(), h);
        h.pot = r[6].as<std::int64_t>();
        // The three flags start as false and are filled from column 9 just below. ReadSeatFlags
        // has to come after this line, since the assignment replaces the whole seat.
        out.seat = {accountId, r[7].as<int>(), r[8].as<std::int64_t>(), false,
                    false,     false,          r[10].as<std::string>()};
        ReadSeatFlags(r[9].as<std::int64_t>(), out.seat);
        if (withRecord) h.record = FromHex(r[11].as<std::string>());
        return out;
    }

    // Lets the caller's step decide on a reward from records that cannot change meanwhile, then
    // applies its decision. The account is locked, its loyalty state, last daily reward and
    // balance are read, and the step returns a change or nothing. Chips and loyalty progress then
    // commit together.
    RewardUpdate UpdateRewards(const std::string& accountId, std::int64_t now,
                               const RewardStep& step) override {
        // Thrown out of the transaction, which then keeps nothing.
        struct Refused {
            RewardUpdate update;
        };
        try {
            return Run([&](pqxx::transaction_base& w) {
                RewardUpdate update;
                // Held to the end: a parallel claim of the same account waits here, then reads
                // what this one left.
                if (w.exec_prepared("account_lock", accountId).empty()) {
                    update.move = {ChipMoveOutcome::UnknownAccount};
                    return update;
                }
                update.records = ReadRewards(w, accountId);
                auto chips = w.exec_prepared("statistic_lock", accountId, CHIPS_STATISTIC);
                update.move.balance = chips.empty() ? 0 : chips[0][0].as<std::int64_t>();
                // The step runs with the account locked and a connection borrowed, so it should be
                // quick. A write to the same account through this storage from inside it would
                // wait for the lock this very call holds.
                update.change = step(update.records);
                // No change still returns the records and the balance read above, with nothing
                // written.
                if (!update.change) return update;
                const RewardChange& change = *update.change;
                if (change.chips) {
                    update.move =
                        Move(w, accountId, *change.chips, change.reason, change.reference, now);
                    // Move has replaced update.move by now, so the caller gets the refusal along
                    // with the records and the change that was tried.
                    if (update.move.outcome != ChipMoveOutcome::Moved) throw Refused{update};
                }
                // Comes after the payment, so a refused one cannot advance the loyalty progress. A
                // change without chips arrives here directly.
                if (const auto& l = change.loyalty)
                    w.exec_prepared("loyalty_upsert", accountId, l->todayCreditCoins,
                                    l->progressDate, l->firstDayComplete, l->lastDayComplete,
                                    l->lastDayCollect);
                return update;
            });
        } catch (const Refused& refused) {
            return refused.update;
        }
    }

    // Records the store's transaction and credits its chips as one unit. The purchase row goes in
    // first and acts as the guard: a rival insert of the same transaction waits for this one, then
    // finds the row if it committed or goes ahead itself if it was rolled back.
    Redemption RedeemPurchase(const std::string& accountId, const std::string& store,
                              const std::string& transactionId, const std::string& productId,
                              std::int64_t chips, std::int64_t now) override {
        if (chips <= 0) throw std::invalid_argument("a purchase credits chips");
        // Thrown out of the transaction, which then keeps nothing, not even the purchase's row.
        struct Refused {
            Redemption redemption;
        };
        try {
            return Run([&](pqxx::transaction_base& w) -> Redemption {
                // A second redemption of the same transaction, even racing on another node,
                // finds the row and credits nothing.
                if (w.exec_prepared("purchase_insert", store, transactionId, accountId, productId,
                                    chips, now)
                        .empty())
                    return {RedeemOutcome::AlreadyRedeemed};
                const ChipMove move = Move(w, accountId, chips, ChipReason::Purchase,
                                           PurchaseReference(store, transactionId), now);
                // A refused credit has to take the purchase row with it. If that row were
                // committed, a later try would be told AlreadyRedeemed although no chips had
                // arrived.
                if (auto refused = RefusedRedemption(move.outcome)) throw Refused{*refused};
                return {RedeemOutcome::Credited, move.balance};
            });
        } catch (const Refused& refused) {
            return refused.redemption;
        }
    }

    std::map<std::string, std::string> UserData(const std::string& accountId) override {
        return Read([&](pqxx::transaction_base& w) {
            std::map<std::string, std::string> out;
            for (const auto& row : w.exec_prepared("user_data", accountId))
                out[row[0].as<std::string>()] = row[1].as<std::string>();
            return out;
        });
    }

    // Merges into what is stored: given keys are added or replaced, others stay. The map yields
    // its keys in sorted order, so two calls for one account take shared rows in the same order
    // and do not block each other crosswise.
    void SetUserData(const std::string& accountId,
                     const std::map<std::string, std::string>& values) override {
        Run([&](pqxx::transaction_base& w) {
            for (const auto& [key, value] : values)
                w.exec_prepared("user_data_upsert", accountId, key, value);
        });
    }

    // The query gives a row for each statistic of each listed account, and this folds them into
    // one entry per account. Note the order of the parameters: statistic, max, start.
    std::vector<LeaderboardRow> Leaderboard(const std::string& statistic, int start,
                                            int max) override {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<LeaderboardRow> rows;
            for (const auto& row : w.exec_prepared("leaderboard", statistic, max, start)) {
                auto id = row[0].as<std::string>();
                // A new entry starts when the id differs from the previous row's. Rows A, A, B
                // give two entries, the first with two statistics. This relies on the query
                // keeping an account's rows next to each other; A, B, A would list A twice.
                if (rows.empty() || rows.back().accountId != id)
                    rows.push_back({id,
                                    OptionalText(row[1]),
                                    OptionalText(row[2]),
                                    row[3].as<std::int64_t>(),
                                    {}});
                rows.back().statistics.push_back({row[4].as<std::string>(),
                                                  row[5].as<std::int64_t>(),
                                                  row[6].as<std::int64_t>()});
            }
            return rows;
        });
    }

    // The social variant adds the accounts linked to identities in the player's stored social
    // list. Its UNION keeps someone who is a friend both ways from appearing twice, and the player
    // is left out of the result. Both statements return the same three columns.
    std::vector<FriendRecord> Friends(const std::string& accountId,
                                      bool includeSocialFriends) override {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<FriendRecord> out;
            for (const auto& row :
                 w.exec_prepared(includeSocialFriends ? "friends_social" : "friends", accountId))
                out.push_back(
                    {row[0].as<std::string>(), OptionalText(row[1]), OptionalText(row[2])});
            return out;
        });
    }

    // A friendship is two rows, one in each direction, because Friends reads only the rows that
    // start at the account asked about. A row still in the "requested" state becomes "accepted".
    void AddFriendship(const std::string& a, const std::string& b, std::int64_t now) override {
        Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("friendship_upsert", a, b, now);
            w.exec_prepared("friendship_upsert", b, a, now);
        });
    }

    // Names are matched exactly, and several accounts may share one; the order by id makes the cut
    // at `max` repeatable.
    std::vector<AccountRecord> AccountsNamed(const std::string& displayName, int max) override {
        return Read([&](pqxx::transaction_base& w) {
            std::vector<AccountRecord> out;
            for (const auto& row : w.exec_prepared("accounts_named", displayName, max))
                out.push_back({row[0].as<std::string>(), OptionalText(row[1]), OptionalText(row[2]),
                               OptionalInt(row[3])});
            return out;
        });
    }

    // Decides from the two directed rows between the players while both accounts are locked.
    // Without that lock, two players asking each other at once could each miss the other's request
    // and leave two open requests instead of a friendship.
    FriendRequestOutcome RequestFriendship(const std::string& from, const std::string& to,
                                           std::int64_t now, int maxPending) override {
        return Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("friend_pair_lock", from, to);
            const auto mine = State(w, from, to);
            const auto theirs = State(w, to, from);
            if (mine == "accepted") return FriendRequestOutcome::AlreadyFriends;
            // A request towards someone who has already asked counts as a yes. It is tested before
            // the limit, so a player with too many requests waiting can still accept this way.
            if (theirs == "requested") {
                w.exec_prepared("friendship_upsert", from, to, now);
                w.exec_prepared("friendship_upsert", to, from, now);
                return FriendRequestOutcome::Accepted;
            }
            if (mine == "requested") return FriendRequestOutcome::AlreadyRequested;
            // Counts the requests this player has sent and that are unanswered. With maxPending
            // 50, the 50th goes in while 49 wait and the next is refused. The lock covers the
            // sender's account too, so parallel requests to different players cannot pass the
            // limit together.
            if (w.exec_prepared("friend_requests_waiting", from)[0][0].as<std::int64_t>() >=
                maxPending)
                return FriendRequestOutcome::TooMany;
            w.exec_prepared("friend_request_insert", from, to, now);
            return FriendRequestOutcome::Requested;
        });
    }

    PendingFriendRequests FriendRequests(const std::string& accountId) override {
        return Run([&](pqxx::transaction_base& w) {
            PendingFriendRequests out;
            // The two lists differ only in statement and target. In one f.account_id is the other
            // player, in the other f.friend_id, but both return the same four columns.
            auto read = [&](const char* statement, std::vector<FriendRequestRecord>& into) {
                for (const auto& row : w.exec_prepared(statement, accountId))
                    into.push_back({row[0].as<std::string>(), OptionalText(row[1]),
                                    OptionalText(row[2]), row[3].as<std::int64_t>()});
            };
            read("friend_requests_incoming", out.incoming);
            read("friend_requests_outgoing", out.outgoing);
            return out;
        });
    }

    // False means there is no open request from that player: it was not made, or it has been
    // answered. Two answers take turns at the lock, so the second finds the state changed.
    // Declining deletes the row, which leaves the way open for a new request.
    bool AnswerFriendRequest(const std::string& to, const std::string& from, bool accept,
                             std::int64_t now) override {
        return Run([&](pqxx::transaction_base& w) {
            w.exec_prepared("friend_pair_lock", from, to);
            if (State(w, from, to) != "requested") return false;
            if (accept) {
                w.exec_prepared("friendship_upsert", from, to, now);
                w.exec_prepared("friendship_upsert", to, from, now);
            } else {
                w.exec_prepared("friend_request_delete", from, to);
            }
            return true;
        });
    }

  private:
    // Looks in one direction only, from a to b. Empty text stands for no row, and the callers'
    // comparisons treat it as neither "requested" nor "accepted".
    static std::string State(pqxx::transaction_base& w, const std::string& a,
                             const std::string& b) {
        auto r = w.exec_prepared("friendship_state", a, b);
        return r.empty() ? std::string() : r[0][0].as<std::string>();
    }

    // Borrows a connection for one transaction. The work commits when fn returns; a bool
    // result of false with commitOnFalse unset rolls back instead.
    // A single read needs no BEGIN and COMMIT round trips.
    template <class F>
    auto Read(F&& fn) -> std::invoke_result_t<F&, pqxx::transaction_base&> {
        // Here each statement stands by itself and the commit in Run has nothing to finish. Work
        // that takes FOR UPDATE locks or writes several rows belongs in Run, as a lock taken here
        // would be gone when its statement ends.
        return Run<F, pqxx::nontransaction>(std::forward<F>(fn));
    }

    template <class F, class Transaction = pqxx::work>
    auto Run(F&& fn, bool commitOnFalse = true)
        -> std::invoke_result_t<F&, pqxx::transaction_base&> {
        pqxx::connection* c = Borrow();
        // Gives the connection back on return and on exception alike. It is declared outside the
        // try block, so the transaction inside is closed first; the other order would hand another
        // thread a connection with a transaction still open.
        struct Return {
            PostgresStorage& s;
            pqxx::connection* c;
            ~Return() { s.GiveBack(c); }
        } giveBack{*this, c};
        try {
            Transaction w(*c);
            using R = std::invoke_result_t<F&, pqxx::transaction_base&>;
            if constexpr (std::is_void_v<R>) {
                fn(w);
                w.commit();
            } else {
                R result = fn(w);
                if constexpr (std::is_same_v<R, bool>) {
                    // Leaving without a commit lets the transaction's destructor roll it back.
                    // CreateEmailAccount and FindOrCreate rely on this to drop the account row
                    // they have just inserted.
                    if (result || commitOnFalse) w.commit();
                } else {
                    // Any result other than bool commits, even one that reports a refusal. Work
                    // that has already written and wants to take it back must throw, as OpenSeat
                    // and RedeemPurchase do.
                    w.commit();
                }
                return result;
            }
        } catch (const pqxx::broken_connection&) {
            // libpqxx opens the connection again on its next use; this request fails.
            throw StorageUnavailable("lost the connection to PostgreSQL");
        } catch (const pqxx::sql_error& e) {
            // Only the first line: PostgreSQL's DETAIL line may quote the values involved.
            std::string what = e.what();
            // Text without a line break is kept whole, as find then returns npos.
            throw std::runtime_error("PostgreSQL failed: " + what.substr(0, what.find('\n')));
        }
    }

    // Shared by device and social sign-ins: look, make if allowed, look again if someone else was
    // quicker. The first look is a plain read, so a returning player costs no transaction. The
    // flag in the result is true only when this call made the account.
    template <class Find, class Insert>
    std::optional<AccountLookup> FindOrCreate(Find find, Insert insert, bool create,
                                              const std::string& newAccountId, std::int64_t now) {
        auto found = Read([&](pqxx::transaction_base& w) -> std::optional<std::string> {
            auto r = find(w);
            if (r.empty()) return std::nullopt;
            return r[0][0].template as<std::string>();
        });
        if (found) return AccountLookup{*found, false};
        if (!create) return std::nullopt;
        bool made = Run(
            [&](pqxx::transaction_base& w) {
                w.exec_prepared("insert_account", newAccountId, static_cast<const char*>(nullptr),
                                now);
                // The login's unique key decides a race. The loser gets 0 rows here, so its new
                // account is rolled back and only the winner's remains.
                return insert(w) == 1;
            },
            /*commitOnFalse=*/false);
        if (made) return AccountLookup{newAccountId, true};
        // Another node made it between the two transactions: use theirs.
        auto theirs = Run([&](pqxx::transaction_base& w) -> std::optional<std::string> {
            auto r = find(w);
            if (r.empty()) return std::nullopt;
            return r[0][0].template as<std::string>();
        });
        if (!theirs) throw std::runtime_error("an account vanished while it was being made");
        return AccountLookup{*theirs, false};
    }

    // One move inside the caller's transaction; a refusal writes nothing. The account's row is
    // held to the end of the transaction, so one account's moves take turns on every node and
    // each starts from the balance the one before left. The exactly-once check reads first, so
    // that a repeated claim is told so even when its amount would be refused too; the unique
    // index stands behind it.
    static ChipMove Move(pqxx::transaction_base& w, const std::string& accountId,
                         std::int64_t amount, ChipReason reason, const std::string& reference,
                         std::int64_t now) {
        CheckReference(reference);
        // Everything below relies on this lock: the balance read next cannot be changed by another
        // move before this transaction ends.
        if (w.exec_prepared("account_lock", accountId).empty())
            return {ChipMoveOutcome::UnknownAccount};
        auto old = w.exec_prepared("statistic_lock", accountId, CHIPS_STATISTIC);
        std::optional<std::int64_t> before;
        if (!old.empty()) before = old[0][0].as<std::int64_t>();
        // An account that has had no chips yet has no row and counts as 0. The difference is kept
        // in `before`, which decides about the write at the end.
        const std::int64_t balance = before.value_or(0);
        const char* reasonText = ReasonText(reason);
        // An empty reference cannot identify a move, so the check is left out and such moves may
        // repeat.
        if (!reference.empty() &&
            !w.exec_prepared("ledger_recorded", accountId, reasonText, reference).empty())
            return {ChipMoveOutcome::AlreadyRecorded, balance};
        if (auto refusal = MoveRefusal(balance, amount)) return {*refusal, balance};
        // The ledger row also keeps the balance after the move: 1000 with an amount of -200 stores
        // 800. An empty reference goes in as NULL, which a PostgreSQL unique index does not by
        // default treat as equal to another NULL.
        auto row =
            w.exec_prepared("ledger_insert", accountId, amount, reasonText,
                            reference.empty() ? nullptr : reference.c_str(), now, balance + amount);
        // The insert was skipped by ON CONFLICT. The statistic has not been touched yet, so the
        // caller may commit without harm to the balance.
        if (row.empty()) return {ChipMoveOutcome::AlreadyRecorded, balance};
        // The row's number orders equal balances by the time they were reached; an unchanged
        // balance keeps its place.
        if (!before || amount != 0)
            w.exec_prepared("statistic_upsert", accountId, CHIPS_STATISTIC, balance + amount,
                            row[0][0].as<std::int64_t>());
        return {ChipMoveOutcome::Moved, balance + amount};
    }

    // A game's own write of its balance: the difference, as a "client" move.
    static void ClientChips(pqxx::transaction_base& w, const std::string& accountId,
                            std::optional<std::int64_t> before, std::int64_t value,
                            std::int64_t now) {
        if (value < 0 || value > MAX_CHIPS)
            throw std::invalid_argument("a balance outside the chips' range");
        const auto move =
            Move(w, accountId, value - before.value_or(0), ChipReason::Client, "", now);
        if (move.outcome != ChipMoveOutcome::Moved)
            throw std::runtime_error("the chips of an account that does not exist");
    }

    // Reads what a reward step decides on. Either record stays empty when there is no row for it.
    // UpdateRewards calls it after locking the account, so a claim that had to wait sees the
    // rewards of the one before.
    static RewardRecords ReadRewards(pqxx::transaction_base& w, const std::string& accountId) {
        RewardRecords records;
        if (auto r = w.exec_prepared("loyalty", accountId); !r.empty())
            records.loyalty = LoyaltyState{r[0][0].as<std::int64_t>(), r[0][1].as<std::int64_t>(),
                                           r[0][2].as<std::int64_t>(), r[0][3].as<std::int64_t>(),
                                           r[0][4].as<std::int64_t>()};
        // The statement takes the row with the highest id, which is the account's latest daily
        // reward.
        if (auto r = w.exec_prepared("ledger_last_of_reason", accountId,
                                     ReasonText(ChipReason::DailyReward));
            !r.empty())
            records.lastDailyReward =
                LedgerRow{r[0][0].as<std::int64_t>(),         r[0][1].as<std::string>(),
                          r[0][2].as<std::int64_t>(),         r[0][3].as<std::string>(),
                          OptionalText(r[0][4]).value_or(""), r[0][5].as<std::int64_t>(),
                          r[0][6].as<std::int64_t>()};
        return records;
    }

    static std::vector<StatisticRecord> ReadStatistics(pqxx::transaction_base& w,
                                                       const std::string& accountId) {
        std::vector<StatisticRecord> out;
        for (const auto& row : w.exec_prepared("statistics", accountId))
            out.push_back(
                {row[0].as<std::string>(), row[1].as<std::int64_t>(), row[2].as<std::int64_t>()});
        return out;
    }

    // Brings the schema to SCHEMA_VERSION in one transaction. PostgreSQL can roll back changes to
    // tables as well, so a step that fails leaves the database at the version it started from,
    // without the steps before it.
    static void Migrate(pqxx::connection& c) {
        pqxx::work w(c);
        auto encoding = w.exec("SHOW server_encoding")[0][0].as<std::string>();
        if (encoding != "UTF8")
            throw std::runtime_error("the PostgreSQL database must use UTF8, not " + encoding);
        // Released by the commit or rollback, not by hand. A node that waited here reads the
        // version afterwards, sees the other node's result and runs no step twice.
        w.exec("SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")");
        w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        auto r = w.exec("SELECT version FROM schema_version");
        int version = 0;
        // A new database gets its single version row with 0, so the updates below have a row to
        // change.
        if (r.empty())
            w.exec("INSERT INTO schema_version (version) VALUES (0)");
        else
            version = r[0][0].as<int>();
        // Checked before the first step, so a refused version is left as it was found.
        if (auto refusal = SchemaRefusal(version, StorageAccess::Serve))
            throw std::runtime_error(*refusal);
        const auto& steps = PostgresMigrations();
        // steps[v] leads from version v to v + 1. At version 3 with SCHEMA_VERSION 5, steps[3] and
        // steps[4] run and the row ends at 5; at 5 nothing runs. The list needs an entry for each
        // version below SCHEMA_VERSION.
        for (int v = version; v < SCHEMA_VERSION; ++v) {
            w.exec(steps[static_cast<std::size_t>(v)]);
            w.exec_params("UPDATE schema_version SET version = $1", v + 1);
        }
        w.commit();
    }

    // The operator's commands use the schema as they find it: never made nor migrated.
    static void CheckVersion(pqxx::connection& c, StorageAccess access) {
        pqxx::nontransaction w(c);
        int version = 0;
        // to_regclass gives NULL for a missing table where a direct SELECT would fail. A database
        // without the table, or with an empty one, counts as version 0, and SchemaRefusal decides
        // whether that will do.
        if (!w.exec("SELECT to_regclass('schema_version') IS NULL")[0][0].as<bool>()) {
            auto r = w.exec("SELECT version FROM schema_version");
            if (!r.empty()) version = r[0][0].as<int>();
        }
        if (auto refusal = SchemaRefusal(version, access)) throw std::runtime_error(*refusal);
    }

    // Waits without a time limit until a connection is free. Work passed to Run must therefore not
    // call Run or Read itself: it would need a second connection, and with a pool of one it would
    // wait for itself.
    pqxx::connection* Borrow() {
        std::unique_lock lock(_mutex);
        _available.wait(lock, [&] { return !_idle.empty(); });
        // Takes the one returned last, so under light load the same connection is used again and
        // again.
        auto* c = _idle.back();
        _idle.pop_back();
        return c;
    }

    void GiveBack(pqxx::connection* c) {
        {
            std::lock_guard lock(_mutex);
            _idle.push_back(c);
        }
        // Called after the lock is released, so the woken thread can take it at once. One
        // connection came back, so waking one waiter is enough.
        _available.notify_one();
    }

    // Guards _idle. _connections is filled by the constructor and not changed afterwards, so it
    // needs no lock.
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<std::unique_ptr<pqxx::connection>> _connections;
    // Connections not in use at the moment; the pointers belong to _connections.
    std::vector<pqxx::connection*> _idle;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, StorageAccess access) {
    return std::make_unique<PostgresStorage>(url, access);
}

// The address's beginning picks the storage, and whatever has neither prefix goes to SQLite. That
// includes libpq's keyword form, such as "host=db".
std::unique_ptr<Storage> OpenStorage(const std::string& database, StorageAccess access) {
    if (database.starts_with("postgresql://") || database.starts_with("postgres://"))
        return OpenPostgresStorage(database, access);
    return OpenSqliteStorage(database, access);
}

}  // namespace services::backend

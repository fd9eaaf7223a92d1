#include "services/backend/schema.h"

#include "services/backend/storage.h"

namespace services::backend {

// Version 1. Friendships carry a state so that friend requests ("requested") can join the same
// table later; only "accepted" rows are friends today. A statistic's write_seq is the number of
// its last change, which orders equal values by the earlier write.
const std::vector<const char*>& SqliteMigrations() {
    static const std::vector<const char*> steps = {
        R"sql(
CREATE TABLE accounts (
    id TEXT PRIMARY KEY,
    display_name TEXT,
    avatar_url TEXT,
    created_at INTEGER NOT NULL,
    last_login_at INTEGER
);
CREATE TABLE device_logins (
    device_id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id)
);
CREATE TABLE email_logins (
    email_key TEXT PRIMARY KEY,
    email TEXT NOT NULL,
    account_id TEXT NOT NULL UNIQUE REFERENCES accounts (id),
    password_hash TEXT NOT NULL,
    failed_count INTEGER NOT NULL DEFAULT 0,
    locked_until INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE social_logins (
    provider TEXT NOT NULL,
    identity_id TEXT NOT NULL,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    PRIMARY KEY (provider, identity_id),
    UNIQUE (account_id, provider)
);
CREATE TABLE social_friends (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    provider TEXT NOT NULL,
    friend_identity_id TEXT NOT NULL,
    PRIMARY KEY (account_id, provider, friend_identity_id)
);
CREATE INDEX social_friends_identity ON social_friends (provider, friend_identity_id);
CREATE TABLE sessions (
    ticket_hash TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_expiry ON sessions (expires_at);
CREATE TABLE player_statistics (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    version INTEGER NOT NULL DEFAULT 0,
    write_seq INTEGER NOT NULL,
    PRIMARY KEY (account_id, name)
);
CREATE INDEX player_statistics_board ON player_statistics (name, value DESC, write_seq);
CREATE TABLE statistic_changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    name TEXT NOT NULL,
    old_value INTEGER,
    new_value INTEGER NOT NULL,
    changed_at INTEGER NOT NULL
);
CREATE INDEX statistic_changes_account ON statistic_changes (account_id, id);
CREATE TABLE user_data (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (account_id, key)
);
CREATE TABLE friendships (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    friend_id TEXT NOT NULL REFERENCES accounts (id),
    state TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, friend_id)
);
)sql",
        // Version 2: store purchases redeemed from receipts, and where an audited change came
        // from.
        R"sql(
CREATE TABLE purchases (
    store TEXT NOT NULL,
    transaction_id TEXT NOT NULL,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    product_id TEXT NOT NULL,
    chips INTEGER NOT NULL,
    redeemed_at INTEGER NOT NULL,
    PRIMARY KEY (store, transaction_id)
);
ALTER TABLE statistic_changes ADD COLUMN source TEXT;
)sql",
        // Version 3: friend requests look players up by display name and list the requests a
        // player received.
        R"sql(
CREATE INDEX accounts_display_name ON accounts (display_name);
CREATE INDEX friendships_friend ON friendships (friend_id, state);
)sql",
        // Version 4: failed e-mail sign-ins are counted per address, whether an account has it
        // or not, so that the lock does not tell which addresses exist. The counts of accounts
        // move over, as if their last failure were now.
        R"sql(
CREATE TABLE login_failures (
    email_key TEXT PRIMARY KEY,
    failed_count INTEGER NOT NULL,
    locked_until INTEGER NOT NULL,
    last_failed_at INTEGER NOT NULL
);
CREATE INDEX login_failures_age ON login_failures (last_failed_at);
INSERT INTO login_failures (email_key, failed_count, locked_until, last_failed_at)
    SELECT email_key, failed_count, locked_until, CAST(strftime('%s', 'now') AS INTEGER)
    FROM email_logins WHERE failed_count <> 0 OR locked_until <> 0;
ALTER TABLE email_logins DROP COLUMN failed_count;
ALTER TABLE email_logins DROP COLUMN locked_until;
)sql",
        // Version 5: the chips ledger. Each account's balance becomes its opening row, so the
        // sum of an account's rows is its balance from the start. The opening rows are numbered
        // in the order the balances were last written, and the balances take their row's number
        // as their write number: equal balances keep their places on the leaderboard, and
        // every later move numbers after them. The statistic changes of the chips stay as they
        // were, the history before the ledger.
        R"sql(
CREATE TABLE chip_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    amount INTEGER NOT NULL,
    reason TEXT NOT NULL,
    reference TEXT,
    created_at INTEGER NOT NULL,
    balance INTEGER NOT NULL
);
CREATE INDEX chip_ledger_account ON chip_ledger (account_id, id);
CREATE UNIQUE INDEX chip_ledger_once ON chip_ledger (account_id, reason, reference)
    WHERE reference IS NOT NULL;
INSERT INTO chip_ledger (id, account_id, amount, reason, reference, created_at, balance)
    SELECT ROW_NUMBER() OVER (ORDER BY write_seq, account_id), account_id, value, 'opening',
        NULL, CAST(strftime('%s', 'now') AS INTEGER), value
    FROM player_statistics WHERE name = 'Coins';
UPDATE player_statistics SET write_seq = (SELECT l.id FROM chip_ledger l
    WHERE l.account_id = player_statistics.account_id AND l.reason = 'opening')
    WHERE name = 'Coins';
)sql",
        // Version 6: the seats a table holds chips for, from the buy-in to the cash-out, with
        // the balance written after each settled hand; the node that runs the table recovers
        // them after a crash.
        R"sql(
CREATE TABLE open_seats (
    reference TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    node TEXT NOT NULL,
    reason TEXT NOT NULL,
    chips INTEGER NOT NULL,
    opened_at INTEGER NOT NULL
);
CREATE INDEX open_seats_node ON open_seats (node);
CREATE INDEX open_seats_account ON open_seats (account_id);
)sql",
        // Version 7: each account's loyalty bonus, kept by the server so that every install of
        // the account sees one schedule; the daily reward reads its last ledger row.
        R"sql(
CREATE TABLE loyalty_progress (
    account_id TEXT PRIMARY KEY REFERENCES accounts (id),
    today_credit INTEGER NOT NULL,
    progress_date INTEGER NOT NULL,
    first_day_complete INTEGER NOT NULL,
    last_day_complete INTEGER NOT NULL,
    last_day_collect INTEGER NOT NULL
);
CREATE INDEX chip_ledger_reason ON chip_ledger (account_id, reason, id);
)sql",
        // Version 8: the hands the tables played, kept for a while for their players to look
        // back at. A hand's record is packed by the tables; each person's part in it is a row
        // of its own, found by player, newest first (flags: 1 put chips in of its own accord,
        // 2 reached the showdown, 4 won). A hand's flags: 1 dealt with eights, 2 cancelled.
        // Every byte counts a hundred thousand times over: the parts name their player by a
        // small number of its own (not the account's long id), and hold no foreign key that
        // would cost an index; the pruning deletes them by hand id.
        R"sql(
CREATE TABLE hand_players (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL UNIQUE REFERENCES accounts (id)
);
CREATE TABLE hands (
    id INTEGER PRIMARY KEY,
    played_at INTEGER NOT NULL,
    table_id TEXT NOT NULL,
    stake TEXT NOT NULL,
    rules TEXT NOT NULL,
    flags INTEGER NOT NULL,
    pot INTEGER NOT NULL,
    record BLOB NOT NULL
);
CREATE INDEX hands_played ON hands (played_at);
CREATE TABLE hand_seats (
    player INTEGER NOT NULL,
    hand_id INTEGER NOT NULL,
    seat INTEGER NOT NULL,
    net INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    cards TEXT NOT NULL,
    PRIMARY KEY (player, hand_id)
) WITHOUT ROWID;
)sql",
    };
    static_assert(SCHEMA_VERSION == 8, "add the new migration step");
    return steps;
}

const std::vector<const char*>& PostgresMigrations() {
    static const std::vector<const char*> steps = {
        R"sql(
CREATE TABLE accounts (
    id TEXT PRIMARY KEY,
    display_name TEXT,
    avatar_url TEXT,
    created_at BIGINT NOT NULL,
    last_login_at BIGINT
);
CREATE TABLE device_logins (
    device_id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id)
);
CREATE TABLE email_logins (
    email_key TEXT PRIMARY KEY,
    email TEXT NOT NULL,
    account_id TEXT NOT NULL UNIQUE REFERENCES accounts (id),
    password_hash TEXT NOT NULL,
    failed_count INTEGER NOT NULL DEFAULT 0,
    locked_until BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE social_logins (
    provider TEXT NOT NULL,
    identity_id TEXT NOT NULL,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    PRIMARY KEY (provider, identity_id),
    UNIQUE (account_id, provider)
);
CREATE TABLE social_friends (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    provider TEXT NOT NULL,
    friend_identity_id TEXT NOT NULL,
    PRIMARY KEY (account_id, provider, friend_identity_id)
);
CREATE INDEX social_friends_identity ON social_friends (provider, friend_identity_id);
CREATE TABLE sessions (
    ticket_hash TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_expiry ON sessions (expires_at);
CREATE TABLE player_statistics (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    name TEXT NOT NULL,
    value BIGINT NOT NULL,
    version BIGINT NOT NULL DEFAULT 0,
    write_seq BIGINT NOT NULL,
    PRIMARY KEY (account_id, name)
);
CREATE INDEX player_statistics_board ON player_statistics (name, value DESC, write_seq);
CREATE TABLE statistic_changes (
    id BIGSERIAL PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    name TEXT NOT NULL,
    old_value BIGINT,
    new_value BIGINT NOT NULL,
    changed_at BIGINT NOT NULL
);
CREATE INDEX statistic_changes_account ON statistic_changes (account_id, id);
CREATE TABLE user_data (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (account_id, key)
);
CREATE TABLE friendships (
    account_id TEXT NOT NULL REFERENCES accounts (id),
    friend_id TEXT NOT NULL REFERENCES accounts (id),
    state TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (account_id, friend_id)
);
)sql",
        // Version 2, as for SQLite.
        R"sql(
CREATE TABLE purchases (
    store TEXT NOT NULL,
    transaction_id TEXT NOT NULL,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    product_id TEXT NOT NULL,
    chips BIGINT NOT NULL,
    redeemed_at BIGINT NOT NULL,
    PRIMARY KEY (store, transaction_id)
);
ALTER TABLE statistic_changes ADD COLUMN source TEXT;
)sql",
        // Version 3: friend requests look players up by display name and list the requests a
        // player received.
        R"sql(
CREATE INDEX accounts_display_name ON accounts (display_name);
CREATE INDEX friendships_friend ON friendships (friend_id, state);
)sql",
        // Version 4, as for SQLite.
        R"sql(
CREATE TABLE login_failures (
    email_key TEXT PRIMARY KEY,
    failed_count INTEGER NOT NULL,
    locked_until BIGINT NOT NULL,
    last_failed_at BIGINT NOT NULL
);
CREATE INDEX login_failures_age ON login_failures (last_failed_at);
INSERT INTO login_failures (email_key, failed_count, locked_until, last_failed_at)
    SELECT email_key, failed_count, locked_until, CAST(EXTRACT(EPOCH FROM now()) AS BIGINT)
    FROM email_logins WHERE failed_count <> 0 OR locked_until <> 0;
ALTER TABLE email_logins DROP COLUMN failed_count;
ALTER TABLE email_logins DROP COLUMN locked_until;
)sql",
        // Version 5, as for SQLite; the sequence goes on after the opening rows' numbers.
        R"sql(
CREATE TABLE chip_ledger (
    id BIGSERIAL PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    amount BIGINT NOT NULL,
    reason TEXT NOT NULL,
    reference TEXT,
    created_at BIGINT NOT NULL,
    balance BIGINT NOT NULL
);
CREATE INDEX chip_ledger_account ON chip_ledger (account_id, id);
CREATE UNIQUE INDEX chip_ledger_once ON chip_ledger (account_id, reason, reference)
    WHERE reference IS NOT NULL;
INSERT INTO chip_ledger (id, account_id, amount, reason, reference, created_at, balance)
    SELECT ROW_NUMBER() OVER (ORDER BY write_seq, account_id), account_id, value, 'opening',
        NULL, CAST(EXTRACT(EPOCH FROM now()) AS BIGINT), value
    FROM player_statistics WHERE name = 'Coins';
SELECT setval(pg_get_serial_sequence('chip_ledger', 'id'), COALESCE(MAX(id), 0) + 1, false)
    FROM chip_ledger;
UPDATE player_statistics p SET write_seq = l.id FROM chip_ledger l
    WHERE p.name = 'Coins' AND l.account_id = p.account_id AND l.reason = 'opening';
)sql",
        // Version 6, as for SQLite.
        R"sql(
CREATE TABLE open_seats (
    reference TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts (id),
    node TEXT NOT NULL,
    reason TEXT NOT NULL,
    chips BIGINT NOT NULL,
    opened_at BIGINT NOT NULL
);
CREATE INDEX open_seats_node ON open_seats (node);
CREATE INDEX open_seats_account ON open_seats (account_id);
)sql",
        // Version 7, as for SQLite.
        R"sql(
CREATE TABLE loyalty_progress (
    account_id TEXT PRIMARY KEY REFERENCES accounts (id),
    today_credit BIGINT NOT NULL,
    progress_date BIGINT NOT NULL,
    first_day_complete BIGINT NOT NULL,
    last_day_complete BIGINT NOT NULL,
    last_day_collect BIGINT NOT NULL
);
CREATE INDEX chip_ledger_reason ON chip_ledger (account_id, reason, id);
)sql",
        // Version 8, as for SQLite. The columns go widest first, so that none is padded; the
        // hands are written in the order they are played, so a block range index finds the
        // old ones for the pruning at a fraction of a B-tree's size.
        R"sql(
CREATE TABLE hand_players (
    id SERIAL PRIMARY KEY,
    account_id TEXT NOT NULL UNIQUE REFERENCES accounts (id)
);
CREATE TABLE hands (
    id BIGSERIAL PRIMARY KEY,
    played_at BIGINT NOT NULL,
    pot BIGINT NOT NULL,
    flags SMALLINT NOT NULL,
    table_id TEXT NOT NULL,
    stake TEXT NOT NULL,
    rules TEXT NOT NULL,
    record BYTEA NOT NULL
);
CREATE INDEX hands_played ON hands USING brin (played_at);
CREATE TABLE hand_seats (
    hand_id BIGINT NOT NULL,
    net BIGINT NOT NULL,
    player INTEGER NOT NULL,
    seat SMALLINT NOT NULL,
    flags SMALLINT NOT NULL,
    cards TEXT NOT NULL,
    PRIMARY KEY (player, hand_id)
);
)sql",
    };
    return steps;
}

std::optional<std::string> SchemaRefusal(int version, StorageAccess access) {
    const std::string ours = std::to_string(SCHEMA_VERSION);
    if (version > SCHEMA_VERSION)
        return "the database has schema version " + std::to_string(version) +
               ", newer than this server (" + ours + ")";
    if (access == StorageAccess::Serve || version == SCHEMA_VERSION) return std::nullopt;
    if (version == 0) return std::string("the database holds no accounts of this game");
    return "the database has schema version " + std::to_string(version) +
           ", older than this build's (" + ours +
           "): start this build's shortstud-server on it once to migrate it";
}

}  // namespace services::backend

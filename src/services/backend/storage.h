#pragma once
// Where the backend keeps its accounts. One interface, two engines: SQLite for one machine and
// the embedded game, PostgreSQL for a server that may grow to several stateless nodes. Every
// statement is prepared with its values bound as parameters; no SQL text is ever built from a
// value that came from outside.
//
// Every method is safe to call from several threads at once and throws std::runtime_error when
// the database fails (the backend turns that into a 500 reply).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/backend/chip_ledger.h"
#include "services/backend/hand_history.h"
#include "services/backend/reward_rules.h"

namespace services::backend {

struct AccountRecord {
    std::string id;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarUrl;
    std::optional<std::int64_t> lastLoginTime;
};

struct EmailLogin {
    std::string accountId;
    std::string passwordHash;
};

// The failed e-mail sign-ins of one address text, whether an account has it or not.
struct LoginFailures {
    int count = 0;                 // failures in a row since the last success or lock
    std::int64_t lockedUntil = 0;  // Unix seconds; sign-in is refused before this
};

// What redeeming a purchase did. Only Credited changes anything.
enum class RedeemOutcome { Credited, AlreadyRedeemed, OverLimit };
struct Redemption {
    RedeemOutcome outcome = RedeemOutcome::Credited;
    std::int64_t value = 0;  // the statistic's new value, when credited
    bool operator==(const Redemption&) const = default;
};

// What a claim of a device's balance did. Only Taken changes anything.
enum class DeviceBalanceOutcome {
    Taken,
    AlreadyTaken,     // the account took a device's balance before
    AccountHasChips,  // the account's balance is not 0: the server's stands
    UnknownAccount,
};
struct DeviceBalanceClaim {
    DeviceBalanceOutcome outcome = DeviceBalanceOutcome::Taken;
    std::int64_t balance = 0;  // the account's balance after the call
    bool operator==(const DeviceBalanceClaim&) const = default;
};

struct StatisticRecord {
    std::string name;
    std::int64_t value = 0;
    std::int64_t version = 0;
};

// One change of a statistic other than the chips, kept for the operator. The chips' changes
// are the ledger's rows; the ones made before the ledger began stay here, read-only.
struct StatisticChange {
    std::string accountId;
    std::string name;
    std::optional<std::int64_t> oldValue;  // none: the statistic did not exist
    std::int64_t newValue = 0;
    std::int64_t time = 0;
    // "purchase <store> <transaction>" on the store credits made before the ledger; else empty.
    std::string source;
};

struct LeaderboardRow {
    std::string accountId;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarUrl;
    std::int64_t value = 0;
    std::vector<StatisticRecord> statistics;  // all of that player's statistics
};

struct FriendRecord {
    std::string accountId;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarUrl;
};

// A friend request still waiting for its answer, with the other player's public profile.
struct FriendRequestRecord {
    std::string accountId;  // the other player
    std::optional<std::string> displayName;
    std::optional<std::string> avatarUrl;
    std::int64_t time = 0;  // when it was sent
};

struct PendingFriendRequests {
    std::vector<FriendRequestRecord> incoming;  // sent to the account, oldest first
    std::vector<FriendRequestRecord> outgoing;  // sent by the account, oldest first
};

enum class FriendRequestOutcome {
    Requested,  // a new request waits for the other player
    Accepted,   // the other player had asked already: now friends
    AlreadyFriends,
    AlreadyRequested,  // this request waits already
    TooMany,           // the sender has the most requests waiting that it may have
};

// A table's seat holding an account's chips.
struct OpenSeatRecord {
    std::string reference;  // names the stay; unique beyond one server run
    std::string accountId;
    std::string node;  // the server that runs the table
    bool singlePlayer = false;
    std::int64_t chips = 0;  // the buy-in, then the balance after each settled hand
    bool operator==(const OpenSeatRecord&) const = default;
};
// An account's reward records as a claim sees them.
struct RewardRecords {
    std::optional<LoyaltyState> loyalty;       // none: never stored
    std::optional<LedgerRow> lastDailyReward;  // its newest "daily-reward" row
};
// What a reward step decided: the loyalty state to keep (none: unchanged) and a move of chips
// (none: no row).
struct RewardChange {
    std::optional<LoyaltyState> loyalty;
    std::optional<std::int64_t> chips;
    ChipReason reason = ChipReason::DailyReward;
    std::string reference;
};
// The records a step saw, what it decided (none: nothing) and how its move went (Moved, with the
// unchanged balance, when it asked for none).
struct RewardUpdate {
    RewardRecords records;
    std::optional<RewardChange> change;
    ChipMove move;
};
// Decides from the records alone, without side effects: it may run while the account is held.
using RewardStep = std::function<std::optional<RewardChange>(const RewardRecords&)>;

// Find-or-create answers.
struct AccountLookup {
    std::string accountId;
    bool created = false;
};

// The database does not answer (a lost connection); the request may be tried again.
class StorageUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class LinkOutcome { Linked, AlreadyLinked, TakenByOther, AccountHasOther };

class Storage {
  public:
    virtual ~Storage() = default;

    virtual int SchemaVersion() = 0;

    // Accounts and their profile.
    virtual std::optional<AccountRecord> Account(const std::string& accountId) = 0;
    virtual void SetDisplayName(const std::string& accountId,
                                const std::optional<std::string>& name) = 0;
    virtual void SetAvatarUrl(const std::string& accountId,
                              const std::optional<std::string>& url) = 0;

    // Guest sign-in: the account of a device; with create, a new account (newAccountId) is made
    // for an unknown device in the same transaction, so two racing sign-ins get one account.
    virtual std::optional<AccountLookup> DeviceAccount(const std::string& deviceId, bool create,
                                                       const std::string& newAccountId,
                                                       std::int64_t now) = 0;

    // E-mail accounts, keyed by the address folded to lower case.
    virtual std::optional<EmailLogin> EmailAccount(const std::string& emailKey) = 0;
    // False when the address is taken; the account and its login are made together.
    virtual bool CreateEmailAccount(const std::string& emailKey, const std::string& email,
                                    const std::string& passwordHash,
                                    const std::string& newAccountId,
                                    const std::optional<std::string>& displayName,
                                    std::int64_t now) = 0;
    virtual void SetPasswordHash(const std::string& accountId, const std::string& hash) = 0;

    // Failed sign-ins are counted per address (the folded key), known or not, so that a lock
    // tells nothing about which addresses have an account.
    virtual LoginFailures EmailLoginFailures(const std::string& emailKey) = 0;
    // Counts one failure in a single statement, so parallel guesses cannot undercount. A lock
    // that has run out starts a fresh count; the failure that reaches failuresToLock locks the
    // address until now + lockSeconds and starts the count again. Returns the lock's end, 0
    // when not locked.
    virtual std::int64_t RecordLoginFailure(const std::string& emailKey, std::int64_t now,
                                            int failuresToLock, std::int64_t lockSeconds) = 0;
    // A right password: the count starts again.
    virtual void ClearLoginFailures(const std::string& emailKey) = 0;
    // Forgets the counts of addresses whose last failure came before `before` (their lock, if
    // any, has ended), so that guessed addresses do not pile up.
    virtual void DeleteStaleLoginFailures(std::int64_t before) = 0;

    // Social identities (provider, identity id) and the friends the network named.
    virtual std::optional<AccountLookup> SocialAccount(const std::string& provider,
                                                       const std::string& identityId, bool create,
                                                       const std::string& newAccountId,
                                                       std::int64_t now) = 0;
    virtual LinkOutcome LinkSocial(const std::string& accountId, const std::string& provider,
                                   const std::string& identityId) = 0;
    // Replaces the stored social friends of the account for that provider.
    virtual void SetSocialFriends(const std::string& accountId, const std::string& provider,
                                  const std::vector<std::string>& friendIdentityIds) = 0;

    // Session tickets, by the hash of the ticket (never the ticket itself). Starting a session
    // also makes now the account's last sign-in time.
    virtual void StartSession(const std::string& ticketHash, const std::string& accountId,
                              std::int64_t expiresAt, std::int64_t now) = 0;
    // The account of a ticket that has not expired at now.
    virtual std::optional<std::string> TicketAccount(const std::string& ticketHash,
                                                     std::int64_t now) = 0;
    virtual void DeleteExpiredTickets(std::int64_t now) = 0;
    // Ends one session before its time (a sign-out); nothing when it is gone already.
    virtual void EndSession(const std::string& ticketHash) = 0;

    // Statistics. A write records a change for every value that differs from the stored one;
    // an unchanged value is left alone (its place among equal values stays). The chips
    // (CHIPS_STATISTIC) move only through the ledger: a write naming them is our own mistake
    // (std::invalid_argument, nothing written).
    virtual std::vector<StatisticRecord> Statistics(const std::string& accountId) = 0;
    virtual void UpdateStatistics(const std::string& accountId,
                                  const std::vector<std::pair<std::string, std::int64_t>>& values,
                                  std::int64_t now) = 0;
    virtual std::vector<StatisticChange> StatisticChanges(const std::string& accountId) = 0;

    // The chips ledger (chip_ledger.h). Moves the account's chips by amount (signed): the row
    // and the new balance in one transaction, one account's moves taking turns, on every node.
    // With a reference, an (account, reason, reference) moves chips once: a unique index refuses
    // the second (AlreadyRecorded), even one racing on another node. An empty reference names
    // none and never repeats. A refused move writes nothing.
    virtual ChipMove MoveChips(const std::string& accountId, std::int64_t amount, ChipReason reason,
                               const std::string& reference, std::int64_t now) = 0;
    // The device-balance rule, once per account: chips (1 to MAX_CHIPS) a device held before
    // its first sign-in become the account's as a "device-balance" move (its reference
    // DEVICE_BALANCE_REFERENCE), only while the balance is 0 and no such row exists. Checked and
    // written in one transaction holding the account, so parallel claims credit once.
    virtual DeviceBalanceClaim ClaimDeviceBalance(const std::string& accountId, std::int64_t chips,
                                                  std::int64_t now) = 0;
    // The account's rows, oldest first; none for an unknown account.
    virtual std::vector<LedgerRow> Ledger(const std::string& accountId) = 0;

    // A table's seat holds chips from its buy-in to its cash-out, both ledger rows with the
    // seat's reference. Opening takes the chips (reason BuyIn, or SinglePlayer at a single
    // player's table) and keeps the open seat in one transaction; a refused move keeps nothing.
    virtual ChipMove OpenSeat(const OpenSeatRecord& seat, std::int64_t now) = 0;
    // Puts chips back (CashOut, or SinglePlayer with the reference SinglePlayerEnd) and forgets
    // the open seat in one transaction. None when no seat of that reference is open (never
    // opened, or closed already): nothing moves. A credit the ledger refuses (over MAX_CHIPS)
    // leaves the seat open.
    virtual std::optional<ChipMove> CloseSeat(const std::string& reference, std::int64_t chips,
                                              std::int64_t now) = 0;
    // The chips of open seats after a settled hand, all in one transaction; a reference not open
    // is passed over.
    virtual void WriteSeatChips(const std::vector<std::pair<std::string, std::int64_t>>& seats) = 0;
    // The seats the node holds open, oldest first.
    virtual std::vector<OpenSeatRecord> OpenSeats(const std::string& node) = 0;
    // The account's open seats, on every node, oldest first.
    virtual std::vector<OpenSeatRecord> AccountOpenSeats(const std::string& accountId) = 0;

    // A played hand and its people's parts, in one write; its id.
    virtual std::int64_t AddHand(const HandRow& hand) = 0;
    // The account's hands, newest first, with ids below `before` (0: from the newest).
    virtual std::vector<PlayerHand> AccountHands(const std::string& accountId, std::int64_t before,
                                                 int limit) = 0;
    // One hand with its record, and the account's part in it; nothing when it had none.
    virtual std::optional<PlayerHand> AccountHand(const std::string& accountId,
                                                  std::int64_t id) = 0;
    // The account's settled hands added up by stake level, in stake order.
    virtual std::vector<HandStakeTotals> HandTotals(const std::string& accountId) = 0;
    // Forgets the hands played before `before` (Unix seconds); how many.
    virtual int DeleteHandsBefore(std::int64_t before) = 0;

    // The daily reward and the loyalty bonus: reads the account's reward records, asks `step`
    // what to change, and writes the loyalty state and the move it decided, all in one
    // transaction that holds the account, so that one account's claims take turns on every node
    // and each decides on what the one before left. A refused move (its outcome in the answer)
    // keeps nothing, not the loyalty state either. An unknown account: UnknownAccount, and the
    // step never runs.
    virtual RewardUpdate UpdateRewards(const std::string& accountId, std::int64_t now,
                                       const RewardStep& step) = 0;

    // Credits the chips (above 0) of a store purchase, once per (store, transaction) for all
    // accounts together: the record of the transaction and the "purchase" move (its reference
    // PurchaseReference) are written in one transaction. Nothing changes when that transaction
    // was redeemed before (AlreadyRedeemed), or when the balance would go over MAX_CHIPS
    // (OverLimit: the transaction stays unredeemed, for a later try).
    virtual Redemption RedeemPurchase(const std::string& accountId, const std::string& store,
                                      const std::string& transactionId,
                                      const std::string& productId, std::int64_t chips,
                                      std::int64_t now) = 0;

    // User data: key to text.
    virtual std::map<std::string, std::string> UserData(const std::string& accountId) = 0;
    virtual void SetUserData(const std::string& accountId,
                             const std::map<std::string, std::string>& values) = 0;

    // Highest first; equal values in the order they were written.
    virtual std::vector<LeaderboardRow> Leaderboard(const std::string& statistic, int start,
                                                    int max) = 0;

    // Friends: accepted friendships, plus accounts of the identities the social network named
    // as friends.
    virtual std::vector<FriendRecord> Friends(const std::string& accountId,
                                              bool includeSocialFriends) = 0;
    // Makes a and b friends both ways.
    virtual void AddFriendship(const std::string& a, const std::string& b, std::int64_t now) = 0;

    // Friend requests are "requested" rows (sender, receiver) of the friendships table. All three
    // decide in one transaction that holds both accounts, so two players asking each other at
    // the same moment end up friends, never with two crossed requests.
    // The accounts with exactly this display name, by id, at most max of them.
    virtual std::vector<AccountRecord> AccountsNamed(const std::string& displayName, int max) = 0;
    // Both accounts exist and differ (the caller checks).
    virtual FriendRequestOutcome RequestFriendship(const std::string& from, const std::string& to,
                                                   std::int64_t now, int maxPending) = 0;
    virtual PendingFriendRequests FriendRequests(const std::string& accountId) = 0;
    // Accepts (friends both ways) or declines (the request goes) the request from `from` to
    // `to`; false when no such request waits.
    virtual bool AnswerFriendRequest(const std::string& to, const std::string& from, bool accept,
                                     std::int64_t now) = 0;
};

// Shared by both engines: what a purchase answers when its credit was refused, none when the
// chips moved. A transaction the ledger has a row of was credited, whatever else was lost.
inline std::optional<Redemption> RefusedRedemption(ChipMoveOutcome outcome) {
    switch (outcome) {
        case ChipMoveOutcome::Moved:
            return std::nullopt;
        case ChipMoveOutcome::OverLimit:
            return Redemption{RedeemOutcome::OverLimit};
        case ChipMoveOutcome::AlreadyRecorded:
            return Redemption{RedeemOutcome::AlreadyRedeemed};
        case ChipMoveOutcome::OverBalance:
        case ChipMoveOutcome::UnknownAccount:
            break;
    }
    throw std::runtime_error("a purchase's credit was refused by the ledger");
}

// Shared by both engines: what a claim of a device's balance did, from the state read under the
// account's lock and, when that allows it, the move made.
inline DeviceBalanceClaim DeviceBalanceResult(const ChipMove& move) {
    switch (move.outcome) {
        case ChipMoveOutcome::Moved:
            return {DeviceBalanceOutcome::Taken, move.balance};
        case ChipMoveOutcome::AlreadyRecorded:
            return {DeviceBalanceOutcome::AlreadyTaken, move.balance};
        case ChipMoveOutcome::UnknownAccount:
            return {DeviceBalanceOutcome::UnknownAccount, 0};
        case ChipMoveOutcome::OverBalance:
        case ChipMoveOutcome::OverLimit:
            break;
    }
    throw std::runtime_error("a device's balance at 0 was refused by the ledger");
}

inline void CheckDeviceChips(std::int64_t chips) {
    if (chips <= 0 || chips > MAX_CHIPS)
        throw std::invalid_argument("a device's balance outside the chips' range");
}

// How a database is opened.
enum class StorageAccess {
    // The server and the embedded game: a missing database is made, an older schema migrated.
    Serve,
    // The operator's commands beside a running server: only an existing database of exactly
    // this build's schema, neither made nor migrated (a server of this build migrates it).
    Operator,
    // As Operator, and nothing is ever written: every write throws std::runtime_error.
    ReadOnly,
};

// "postgresql://..." (or "postgres://...") opens PostgreSQL; anything else is a SQLite file
// path (":memory:" for a throwaway). Throws std::runtime_error with a clear message when the
// database cannot be used.
std::unique_ptr<Storage> OpenStorage(const std::string& database,
                                     StorageAccess access = StorageAccess::Serve);

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, StorageAccess access);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, StorageAccess access);

// The schema version this build writes; older databases are migrated forward on open, newer
// ones are refused.
inline constexpr int SCHEMA_VERSION = 8;

// Shared by both engines: why a database of `version` cannot be opened with `access`, if so.
std::optional<std::string> SchemaRefusal(int version, StorageAccess access);

}  // namespace services::backend

#pragma once
// The chips ledger: every change of an account's chips is one row (amount, reason, reference,
// time, the balance after it), written in the same transaction as the new balance. The balance
// is the statistic "Coins" that the profile and the leaderboard read; nothing writes it except a
// move through the ledger, so the sum of an account's rows is always its balance.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace services::backend {

// The statistic that holds the balance.
inline constexpr const char* CHIPS_STATISTIC = "Coins";
// The game keeps chips in 32 bits: no balance goes above this.
inline constexpr std::int64_t MAX_CHIPS = INT32_MAX;
// A reference is part of a unique index, so it is kept as short as an identifier.
inline constexpr std::size_t MAX_REFERENCE_BYTES = 256;

// Why chips moved. The texts are what the ledger stores and the operator reads; a text is never
// renamed once written, since old rows keep it.
enum class ChipReason {
    BuyIn,         // chips taken to a table
    CashOut,       // a seat's chips back from a table
    SinglePlayer,  // the result of a single-player game
    DailyReward,
    LoyaltyBonus,
    Purchase,       // a store purchase; the reference names the store's transaction
    Grant,          // the operator's correction; the reference is the operator's text
    DeviceBalance,  // a device's balance taken over at its first sign-in
    Opening,        // the balance an account had when the ledger began
    Client,         // a balance a game wrote itself before the server kept the chips; read only
};

constexpr const char* ReasonText(ChipReason reason) {
    switch (reason) {
        case ChipReason::BuyIn:
            return "buy-in";
        case ChipReason::CashOut:
            return "cash-out";
        case ChipReason::SinglePlayer:
            return "single-player";
        case ChipReason::DailyReward:
            return "daily-reward";
        case ChipReason::LoyaltyBonus:
            return "loyalty-bonus";
        case ChipReason::Purchase:
            return "purchase";
        case ChipReason::Grant:
            return "grant";
        case ChipReason::DeviceBalance:
            return "device-balance";
        case ChipReason::Opening:
            return "opening";
        case ChipReason::Client:
            return "client";
    }
    throw std::logic_error("a chip reason without a text");
}

struct LedgerRow {
    std::int64_t id = 0;  // rises with every row of every account
    std::string accountId;
    std::int64_t amount = 0;   // signed: below 0 took chips away
    std::string reason;        // a ReasonText
    std::string reference;     // empty when the move named none
    std::int64_t time = 0;     // Unix seconds
    std::int64_t balance = 0;  // the account's balance after this row
    bool operator==(const LedgerRow&) const = default;
};

// What a move did. Only Moved changes anything.
enum class ChipMoveOutcome {
    Moved,
    OverBalance,  // it would take the balance below 0
    OverLimit,    // it would take the balance over MAX_CHIPS
    UnknownAccount,
    AlreadyRecorded,  // this (account, reason, reference) moved chips before
};
struct ChipMove {
    ChipMoveOutcome outcome = ChipMoveOutcome::Moved;
    std::int64_t balance = 0;  // the balance after the call: the new one, or the unchanged one
    bool operator==(const ChipMove&) const = default;
};

// Shared by both engines: why a move of amount from balance is refused, if it is. A debit may
// not go below 0 and a credit not above MAX_CHIPS; written so that no sum can overflow. A balance
// a game wrote below 0 before the ledger began may still be credited.
inline std::optional<ChipMoveOutcome> MoveRefusal(std::int64_t balance, std::int64_t amount) {
    if (amount < 0 && amount < -balance) return ChipMoveOutcome::OverBalance;
    if (amount > 0 && amount > MAX_CHIPS - balance) return ChipMoveOutcome::OverLimit;
    return std::nullopt;
}

// A reference too long for its index is our own mistake, never outside input reaching here.
inline void CheckReference(const std::string& reference) {
    if (reference.size() > MAX_REFERENCE_BYTES)
        throw std::invalid_argument("a ledger reference is longer than " +
                                    std::to_string(MAX_REFERENCE_BYTES) + " bytes");
}

// A device's balance is taken over once per account: every such row has this reference, so the
// unique index stands behind the once.
inline constexpr const char* DEVICE_BALANCE_REFERENCE = "first-sign-in";

// A single player's table takes and gives back with one reason: the row that ends the stay
// names it apart from the one that began it.
inline std::string SinglePlayerEnd(const std::string& reference) {
    return reference + ":end";
}

// The reference of a store purchase's row: the store and its transaction.
inline std::string PurchaseReference(const std::string& store, const std::string& transactionId) {
    return store + ":" + transactionId;
}

}  // namespace services::backend

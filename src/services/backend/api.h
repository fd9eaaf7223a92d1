#pragma once
// The backend as one request handler: an operation name, its JSON body and the caller's session
// ticket in; a status and a JSON reply out. The HTTP server and the game's embedded backend both
// call this, so the two cannot drift apart. The operations are written down in
// docs/server-api.md.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/hand_history.h"

namespace services::backend {

struct ApiRequest {
    std::string operation;  // "login/device", "player/info", ... (the path after "/api/")
    std::string body;       // JSON text
    std::string ticket;     // from "Authorization: Bearer", empty when absent
    std::string peer;       // the caller's address, for rate limits; "local" in-process
};

struct ApiReply {
    int status = 200;
    std::string body;  // JSON text: the reply object, or {"error": {"code", "message"}}
};

// One operation as a transport sees it.
// An account as the other players at a table see it.
struct PublicProfile {
    std::string name;
    std::string avatarUrl;
    friend bool operator==(const PublicProfile&, const PublicProfile&) = default;
};

struct OperationInfo {
    std::string_view name;  // the path after "/api/"
    bool needsTicket = false;
    // The sign-ins that hand out a ticket say how ("device", "email", "register", "social").
    std::string_view signInMethod;
};

// Every operation the backend answers, in the backend's own order: the one list the server's
// routes read (their metrics name these operations and no others).
const std::vector<OperationInfo>& Operations();
// The operation of that name, or null.
const OperationInfo* FindOperation(std::string_view name);

class Api {
  public:
    virtual ~Api() = default;
    // Never throws: every failure is a reply. Safe to call from several threads at once.
    virtual ApiReply Handle(const ApiRequest& request) = 0;
    // The account ids of the account's friends (accepted friendships and the social network's),
    // for the chat service's presence. Empty for an unknown account, or when the storage does not
    // answer. Never throws.
    virtual std::vector<std::string> FriendIds(const std::string& accountId) {
        (void)accountId;
        return {};
    }

    // Whether the sign-in session `sessionId` (the id its realtime tokens carry) still holds for
    // the account: not once it signed out or expired, nor when the storage does not answer. For
    // the room relay and the chat service, once per connection. Never throws.
    virtual bool SessionActive(const std::string& accountId, const std::string& sessionId) {
        (void)accountId;
        (void)sessionId;
        return false;
    }

    // What other players see of the account, for the services that seat it: its display name and
    // picture, each empty when it has none yet; nothing for an unknown account, or when the
    // storage does not answer. Never throws.
    virtual std::optional<PublicProfile> PlayerProfile(const std::string& accountId) {
        (void)accountId;
        return std::nullopt;
    }

    // Chips the account moved at a table (its bets and its winnings, each counted as a size), at
    // `now` in Unix seconds: they count toward the account's loyalty bonus. Never throws.
    virtual void CreditLoyalty(const std::string& accountId, std::int64_t moved, std::int64_t now) {
        (void)accountId;
        (void)moved;
        (void)now;
    }

    // A table's seats hold their people's chips in the ledger, from the buy-in to the cash-out:
    // both rows carry the seat's reference (unique beyond one server run), and the seat stays
    // open in the storage between them, under the name of the node that runs its table.
    enum class SeatBuyIn { Taken, OverBalance, UnknownAccount, Unavailable };
    // Takes chips from the account for a seat ("buy-in", or "single-player" at a single player's
    // own table). Only Taken moved anything. Never throws.
    virtual SeatBuyIn BuyInSeat(const std::string& accountId, const std::string& reference,
                                const std::string& node, std::int64_t chips, bool singlePlayer) {
        (void)accountId;
        (void)reference;
        (void)node;
        (void)chips;
        (void)singlePlayer;
        return SeatBuyIn::Unavailable;
    }
    // Puts the seat's chips back and closes it. False when no seat of that reference is open
    // (never bought in, or closed already) or the storage did not answer: nothing moved, and
    // an open seat stays for the recovery. Never throws.
    virtual bool CashOutSeat(const std::string& reference, std::int64_t chips) {
        (void)reference;
        (void)chips;
        return false;
    }
    // The balances of open seats after a settled hand, written together; false when not
    // written. Never throws.
    virtual bool WriteSeatChips(const std::vector<std::pair<std::string, std::int64_t>>& seats) {
        (void)seats;
        return false;
    }
    // Cashes out every seat the node left open (a run that ended without closing them) at its
    // last written balance; how many. Never throws.
    virtual int RecoverSeats(const std::string& node) {
        (void)node;
        return 0;
    }

    // Keeps a played hand for its people's history; its id, or nothing when not written.
    // Never throws.
    virtual std::optional<std::int64_t> RecordHand(const HandRow& hand) {
        (void)hand;
        return std::nullopt;
    }
    // Forgets the hands played before `before` (Unix seconds); how many. Never throws.
    virtual int PruneHands(std::int64_t before) {
        (void)before;
        return 0;
    }

    // Told of every session that ends before its time (`logout`), with its account and session
    // id, on the thread that handled the request: the relay and the chat close the session's
    // connections. A listener stays for the backend's lifetime; adding one is thread-safe.
    using SessionEnded =
        std::function<void(const std::string& accountId, const std::string& sessionId)>;
    virtual void OnSessionEnded(SessionEnded listener) { (void)listener; }
};

}  // namespace services::backend

#include <memory>

namespace services::backend {

// What a backend needs to open. The server fills it from its config; the embedded game from the
// user's data folder.
struct BackendOptions {
    // "postgresql://..." for PostgreSQL; anything else is the path of a SQLite file.
    std::string database;
    // Folder of the operator's title-data files ("GameSettings.json", ...); empty: built-in data.
    std::string titleDataFolder;
    // Signs the tokens of the room relay and the chat service (at least 32 bytes; never logged).
    std::string realtimeSecret;
    // Empty: no social network, social sign-in is refused. "standin": the built-in provider
    // with its named test identities, for tests and the embedded game only (anybody may take any
    // of them). "http": a real provider asked over HTTP at the addresses below.
    std::string socialProvider;
    std::string socialInspectUrl;  // token inspection endpoint
    std::string socialProfileUrl;  // profile and friends endpoint
    std::string socialAppToken;    // the app's own credential at the provider (a secret)
    // Signs the stand-in store's purchase receipts (HMAC-SHA256; a secret, never logged). Empty:
    // no receipt is accepted.
    std::string storeSecret;
    // Which online tables the server runs, told to the games in the title data key
    // "ServerTables" ({"tables":"dealt"} or {"tables":"relayed"}).
    std::string tables = "dealt";
    // Deals a kept hand again for one of its seats (the tables' own filtering); without it
    // "history/hand" finds no hand.
    HandViewer handViewer;
};

// Opens the storage (creating or migrating its schema) and reads the title data. Throws
// std::runtime_error with a clear message when either cannot be used.
std::unique_ptr<Api> CreateBackend(const BackendOptions& options);

}  // namespace services::backend

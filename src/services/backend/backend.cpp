// The backend's operations. Every request is checked member by member before anything is
// stored; a refusal is a reply, never an exception out of Handle. The account an operation acts
// on comes only from the session ticket.
#include "services/backend/backend.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "services/backend/reward_claims.h"
#include "services/backend/title_data.h"
#include "services/chat/push_identity.h"
#include "services/json/json_nesting.h"
#include "services/rooms/token_verifier.h"

namespace services::backend {
namespace {

using Json = nlohmann::json;

// Checked on the raw text before it is parsed, for the request body in Dispatch and again for the
// receipt text inside a purchase, because to the outer check a receipt is just one string.
constexpr int MAX_JSON_DEPTH = 16;
// Reaching this many addresses is what makes PeerLimiter::Failed walk its whole map; below it,
// entries whose failures have aged out simply stay in place.
constexpr std::size_t MAX_TRACKED_PEERS = 100000;
// The least time between two clean-ups of expired sessions and old sign-in failures; see
// SweepTickets.
constexpr std::int64_t TICKET_SWEEP_SECONDS = 600;

// A refusal travels as an exception inside the handler only; Handle turns it into a reply.
struct Refusal {
    // Becomes the status of the reply, through ErrorReply.
    int status;
    // Kept as a bare pointer, so it must point at text that outlives the throw, such as a string
    // literal.
    const char* code;
    std::string message;
};

// Marked noreturn so that callers may go on as if the check had passed: after a refusal for a
// missing value the value can be used, and a switch case ending in a refusal needs no break.
// Refusal does not derive from std::exception, so code that catches only std::exception lets it
// through to Handle.
[[noreturn]] void Refuse(int status, const char* code, std::string message) {
    throw Refusal{status, code, std::move(message)};
}
[[noreturn]] void Invalid(std::string message) {
    Refuse(400, "InvalidRequest", std::move(message));
}

// Writes compact JSON and replaces invalid UTF-8 instead of throwing. ErrorReply runs inside
// Handle's catch blocks, where an exception from the serializer would escape Handle altogether.
std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ApiReply Reply(const Json& json) {
    return {200, Dump(json)};
}

ApiReply ErrorReply(int status, const char* code, const std::string& message) {
    return {status, Dump(Json{{"error", {{"code", code}, {"message", message}}}})};
}

// Returns a reference into the body, so the result must not outlive it. Only absence is refused
// here: a member that is present but null passes, and the caller's type check then turns it down.
const Json& Member(const Json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end()) Invalid(std::string("\"") + name + "\" is missing");
    return *it;
}

// Both bounds are inclusive and count bytes, not characters: a two-byte UTF-8 letter uses two of
// them.
struct TextRule {
    std::size_t min;
    std::size_t max;
};

// The shared check for texts from a request, a receipt or an object's keys. It tests type, then
// length, then NUL, and the first failure is the one reported; "what" is put at the front of the
// message as it stands, so callers quote member names themselves.
std::string CheckText(const Json& value, const std::string& what, TextRule rule) {
    if (!value.is_string()) Invalid(what + " must be a text");
    // The reference avoids copying a text that may be about to be refused; get_ref needs the type
    // test above to have passed, since it throws on another type.
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < rule.min || text.size() > rule.max) {
        if (rule.min == 0)
            Invalid(what + " must be at most " + std::to_string(rule.max) + " bytes");
        Invalid(what + " must be " + std::to_string(rule.min) + " to " + std::to_string(rule.max) +
                " bytes");
    }
    // PostgreSQL cannot store NUL in text; both engines refuse it alike.
    if (text.find('\0') != std::string::npos) Invalid(what + " must not contain NUL");
    return text;
}

std::string Text(const Json& body, const char* name, TextRule rule) {
    return CheckText(Member(body, name), std::string("\"") + name + "\"", rule);
}

bool Bool(const Json& body, const char* name) {
    const Json& v = Member(body, name);
    if (!v.is_boolean()) Invalid(std::string("\"") + name + "\" must be true or false");
    return v.get<bool>();
}

// Accepts whole numbers from min to max, both included. A number written as 5.0 is parsed as
// floating point and is refused, even though its value is whole. The unsigned comparison casts
// max, so max must not be negative.
std::int64_t Integer(const Json& value, const std::string& what, std::int64_t min,
                     std::int64_t max) {
    if (!value.is_number_integer()) Invalid(what + " must be a whole number");
    // Unsigned values above the signed range read as negative through get<int64_t>.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
        Invalid(what + " must be " + std::to_string(min) + " to " + std::to_string(max));
    // By now an unsigned value is known to be no larger than max, so the conversion cannot wrap.
    // Without that step 18446744073709551615 would arrive here as -1 and pass for a range that
    // allows negatives, such as that of a statistic's value.
    auto v = value.get<std::int64_t>();
    if (v < min || v > max)
        Invalid(what + " must be " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

std::int64_t Integer(const Json& body, const char* name, std::int64_t min, std::int64_t max) {
    return Integer(Member(body, name), std::string("\"") + name + "\"", min, max);
}

// Keys and tokens must not be empty, while a plain text may be; a handler that needs a non-empty
// text gives its own rule instead of TEXT.
constexpr TextRule KEY{1, MAX_KEY_BYTES};
constexpr TextRule TEXT{0, MAX_TEXT_BYTES};
constexpr TextRule TOKEN{1, MAX_TEXT_BYTES};

// Case folds only ASCII letters: the part of an address every provider treats alike.
std::string EmailKey(const std::string& email) {
    std::string key = email;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Asks only for an "@" with something on both sides of the first one: "a@b" passes, "@b.c" and
// "abc@" do not. The address is returned as typed; callers fold it with EmailKey before looking it
// up.
std::string Email(const Json& body) {
    std::string email = Text(body, "email", {3, MAX_EMAIL_BYTES});
    auto at = email.find('@');
    if (at == std::string::npos || at == 0 || at == email.size() - 1)
        Invalid("\"email\" is not an e-mail address");
    return email;
}

// Keeps "not set" apart from an empty text in replies: a missing value becomes JSON null, not "".
Json NullableText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json StatisticsJson(const std::vector<StatisticRecord>& statistics) {
    // Starts as an explicit array so that an account without statistics yields [] and not null.
    Json list = Json::array();
    for (const auto& s : statistics)
        list.push_back({{"name", s.name}, {"value", s.value}, {"version", s.version}});
    return list;
}

// Failed sign-ins per caller address over the last minute.
class PeerLimiter {
  public:
    // Tells whether the address has used up its failures for the last minute. It records nothing,
    // so asking does not extend the block. The entry is pruned first, because old times would
    // otherwise keep the address blocked.
    bool Blocked(const std::string& peer, std::int64_t now) {
        std::lock_guard lock(_mutex);
        auto it = _failures.find(peer);
        if (it == _failures.end()) return false;
        Prune(it->second, now);
        return static_cast<int>(it->second.size()) >= PEER_FAILURES_PER_MINUTE;
    }

    // Records one failure. When the map has reached its limit, it first prunes every entry and
    // erases those left empty; addresses with a recent failure stay.
    void Failed(const std::string& peer, std::int64_t now) {
        std::lock_guard lock(_mutex);
        if (_failures.size() >= MAX_TRACKED_PEERS) {
            for (auto it = _failures.begin(); it != _failures.end();) {
                Prune(it->second, now);
                it = it->second.empty() ? _failures.erase(it) : std::next(it);
            }
        }
        // Creates the entry when the address is new. This must come after the clean-up above,
        // which may have erased this very address and would leave an earlier reference dangling.
        auto& times = _failures[peer];
        Prune(times, now);
        // No more times are kept than the limit needs, so an address that goes on failing cannot
        // grow its queue. Failures beyond the limit are dropped and therefore do not push the end
        // of the block further away.
        if (static_cast<int>(times.size()) < PEER_FAILURES_PER_MINUTE) times.push_back(now);
    }

  private:
    // Relies on the times being in the order they were added, oldest in front. With now at 100, a
    // failure at 40 is dropped and one at 41 stays. The caller must hold the mutex.
    static void Prune(std::deque<std::int64_t>& times, std::int64_t now) {
        while (!times.empty() && times.front() <= now - 60) times.pop_front();
    }

    std::mutex _mutex;
    // Caller address to the seconds of its recent failures, oldest first. Guarded by _mutex,
    // pruning included.
    std::unordered_map<std::string, std::deque<std::int64_t>> _failures;
};

// What one request carries through its handler. It refers to the request and to the body that
// lives in Dispatch, so it must not be kept after the handler returns.
struct Context {
    const ApiRequest& request;
    const Json& body;
    std::string accountId;   // from the ticket; empty before sign-in
    std::string ticketHash;  // the session's id in storage and in its realtime tokens
    // Read once per request, so that checks, expiry times and stored times of one operation agree
    // with each other.
    std::int64_t now;
};

class Backend final : public Api {
  public:
    // Takes each service from the environment when it is given there and otherwise builds the
    // default. A configuration that cannot work ends in an exception here, so no half-configured
    // backend exists. The clock, the log and the other listed members are set before the body
    // runs, which the body needs when it hands out _log.
    Backend(const BackendOptions& options, BackendEnvironment env)
        : _now(env.now ? std::move(env.now)
                       : [] {
                             return static_cast<std::int64_t>(
                                 std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
                         }),
          _log(env.log ? std::move(env.log)
                       : [](const std::string& line) { std::cerr << line << '\n'; }),
          _hasher(env.passwordLimits.value_or(PasswordLimits::Interactive())),
          _titleData(TitleData::Load(options.titleDataFolder)),
          _tables(options.tables),
          _storeSecret(options.storeSecret),
          _handViewer(options.handViewer) {
        try {
            _tokens = std::make_unique<rooms::TokenVerifier>(options.realtimeSecret);
            // Push tokens get a verifier with a secret of their own, derived from the realtime
            // secret, so that they are kept apart from the tokens RealtimeToken issues. Both
            // constructors sit in the try so that a rejected secret is reported as a configuration
            // problem.
            _pushTokens = std::make_unique<rooms::TokenVerifier>(
                chat::PushTokenSecret(options.realtimeSecret));
        } catch (const std::invalid_argument&) {
            throw std::runtime_error(
                "the realtime secret must be at least 32 bytes (set it in the configuration)");
        }
        if (env.social) {
            // A provider handed in by the environment wins over the configured name, which is then
            // not even looked at.
            _social = std::move(env.social);
        } else if (options.socialProvider.empty()) {
            // No network: social sign-in is refused (NoSocialNetwork).
        } else if (options.socialProvider == "standin") {
            _social = std::make_shared<StandInSocialProvider>();
        } else if (options.socialProvider == "http") {
            _social = CreateHttpSocialIdentity(
                {options.socialInspectUrl, options.socialProfileUrl, options.socialAppToken}, _log);
        } else {
            throw std::runtime_error("unknown social provider \"" + options.socialProvider +
                                     "\" (use \"standin\" or \"http\")");
        }
        _standIn = dynamic_cast<StandInSocialProvider*>(_social.get());
        // Opened last, so that a bad secret or an unknown provider name is reported before the
        // database is touched.
        _storage = env.storage ? std::move(env.storage) : OpenStorage(options.database);
    }

    // The session id is the hash of the ticket, the same value RealtimeToken puts into its tokens.
    // An unknown session gives an empty optional, which equals no account, so the answer is false;
    // the session must also belong to the named account.
    bool SessionActive(const std::string& accountId, const std::string& sessionId) override {
        if (accountId.empty() || sessionId.empty()) return false;
        try {
            return _storage->TicketAccount(sessionId, _now()) == accountId;
        } catch (const std::exception& e) {
            _log(std::string("session check failed: ") + e.what());
            // When storage fails the session counts as not active: access is refused rather than
            // granted on an unanswered question.
            return false;
        }
    }

    // Opens the seat through the ledger and translates its outcome for the caller. Storage errors
    // do not leave this method; they are logged and reported as Unavailable.
    SeatBuyIn BuyInSeat(const std::string& accountId, const std::string& reference,
                        const std::string& node, std::int64_t chips, bool singlePlayer) override {
        try {
            const auto move =
                _storage->OpenSeat({reference, accountId, node, singlePlayer, chips}, _now());
            switch (move.outcome) {
                case ChipMoveOutcome::Moved:
                    return SeatBuyIn::Taken;
                case ChipMoveOutcome::OverBalance:
                    return SeatBuyIn::OverBalance;
                case ChipMoveOutcome::UnknownAccount:
                    return SeatBuyIn::UnknownAccount;
                // A reference that was recorded before is not reported as Taken: both of these
                // outcomes leave the switch, are logged and end as Unavailable, so the caller
                // never seats a player on a repeated buy-in.
                case ChipMoveOutcome::OverLimit:
                case ChipMoveOutcome::AlreadyRecorded:
                    break;
            }
            _log("buy-in " + reference + " refused by the ledger");
        } catch (const std::exception& e) {
            _log(std::string("buy-in failed: ") + e.what());
        }
        return SeatBuyIn::Unavailable;
    }

    // True only when the ledger says the chips have moved. On false the caller must not treat the
    // seat as paid out; a missing result gives false without a log line, the other failures are
    // logged.
    bool CashOutSeat(const std::string& reference, std::int64_t chips) override {
        try {
            const auto move = _storage->CloseSeat(reference, chips, _now());
            if (!move) return false;
            if (move->outcome == ChipMoveOutcome::Moved) return true;
            _log("cash-out " + reference + " of " + std::to_string(chips) +
                 " chips refused by the ledger; the seat stays open");
        } catch (const std::exception& e) {
            _log("cash-out " + reference + " failed, the seat stays open: " + e.what());
        }
        return false;
    }

    bool WriteSeatChips(const std::vector<std::pair<std::string, std::int64_t>>& seats) override {
        try {
            _storage->WriteSeatChips(seats);
            return true;
        } catch (const std::exception& e) {
            _log(std::string("writing the seats' balances failed: ") + e.what());
            return false;
        }
    }

    // Pays back the seats storage still lists as open for the node, each with the chips stored for
    // it, and returns how many were paid.
    int RecoverSeats(const std::string& node) override {
        int recovered = 0;
        try {
            for (const auto& seat : _storage->OpenSeats(node)) {
                // CashOutSeat catches its own storage errors, so one seat that cannot be paid is
                // skipped and the rest are still tried.
                if (!CashOutSeat(seat.reference, seat.chips)) continue;
                ++recovered;
                _log("recovered the seat " + seat.reference + ": " + std::to_string(seat.chips) +
                     " chips back to " + seat.accountId);
            }
        } catch (const std::exception& e) {
            _log(std::string("recovering the open seats failed: ") + e.what());
        }
        // Also reached after a failure, with the count of the seats recovered up to then; zero can
        // therefore mean either that nothing was open or that the list could not be read.
        return recovered;
    }

    // Gives back what storage returned for the hand, or nothing if keeping it threw; a failure is
    // logged and does not reach the caller.
    std::optional<std::int64_t> RecordHand(const HandRow& hand) override {
        try {
            return _storage->AddHand(hand);
        } catch (const std::exception& e) {
            _log("keeping the hand of " + hand.table + " failed: " + e.what());
            return std::nullopt;
        }
    }

    int PruneHands(std::int64_t before) override {
        try {
            return _storage->DeleteHandsBefore(before);
        } catch (const std::exception& e) {
            _log(std::string("pruning the hand history failed: ") + e.what());
            // A failure looks the same as nothing to delete; only the log tells them apart.
            return 0;
        }
    }

    // Adds a listener that Logout calls with the account and the session id. Listeners cannot be
    // removed again, so whatever one refers to must stay valid as long as sign-outs can happen.
    void OnSessionEnded(SessionEnded listener) override {
        std::lock_guard lock(_listenersMutex);
        _sessionEnded.push_back(std::move(listener));
    }

    // Nothing means an unknown account or a storage failure, while an account without a name or
    // picture gives a profile with empty texts.
    std::optional<PublicProfile> PlayerProfile(const std::string& accountId) override {
        try {
            auto account = _storage->Account(accountId);
            if (!account) return std::nullopt;
            return PublicProfile{account->displayName.value_or(""),
                                 account->avatarUrl.value_or("")};
        } catch (const std::exception& e) {
            _log(std::string("player name failed: ") + e.what());
            return std::nullopt;
        }
    }

    std::vector<std::string> FriendIds(const std::string& accountId) override {
        std::vector<std::string> ids;
        try {
            for (auto& f : _storage->Friends(accountId, true))
                ids.push_back(std::move(f.accountId));
        } catch (const std::exception& e) {
            _log(std::string("friends for chat failed: ") + e.what());
            // Drops what was gathered before the failure, so callers get the whole list or an
            // empty one, not a part of it.
            ids.clear();
        }
        return ids;
    }

    // Failures end here in the log. PurchaseRedeem calls this after the chips have been credited,
    // and an exception at that point would turn a completed purchase into an error reply.
    void CreditLoyalty(const std::string& accountId, std::int64_t moved,
                       std::int64_t now) override {
        try {
            _storage->UpdateRewards(accountId, now, LoyaltyCreditStep(moved, now, Loyalty()));
        } catch (const std::exception& e) {
            _log("loyalty credit of account " + accountId + " failed: " + e.what());
        }
    }

    // The single exit for client operations: whatever a handler throws becomes a reply here. The
    // message of a refusal goes to the client, while that of any other exception goes only to the
    // log and the client gets a general text.
    ApiReply Handle(const ApiRequest& request) override {
        try {
            return Dispatch(request);
        } catch (const Refusal& r) {
            return ErrorReply(r.status, r.code, r.message);
        } catch (const StorageUnavailable& e) {
            _log("operation " + SafeOperation(request.operation) + " failed: " + e.what());
            // Told apart from the general 500 so that the client can see that trying again may
            // help.
            return ErrorReply(503, "Unavailable",
                              "The server's database is not answering; please try again.");
        } catch (const std::exception& e) {
            _log("operation " + SafeOperation(request.operation) + " failed: " + e.what());
        } catch (...) {
            _log("operation " + SafeOperation(request.operation) + " failed");
        }
        return ErrorReply(500, "Internal", "The server failed; please try again later.");
    }

  private:
    using Handler = ApiReply (Backend::*)(Context&);
    // Ties what the outside may know about an operation to the private member that runs it.
    struct Operation {
        OperationInfo info;
        Handler handler;
    };

  public:
    // Public so that Operations, outside the class, can read it; it does so through auto, because
    // the row type itself is private. The second value of a row decides whether Dispatch demands a
    // ticket: a handler that uses the account id must have true there, or it would run with an
    // empty one.
    static const std::vector<Operation>& Table() {
        static const std::vector<Operation> ops = {
            {{"login/device", false, "device"}, &Backend::LoginDevice},
            {{"login/email", false, "email"}, &Backend::LoginEmail},
            {{"register", false, "register"}, &Backend::Register},
            {{"login/social", false, "social"}, &Backend::LoginSocial},
            {{"link/social", true, {}}, &Backend::LinkSocialAccount},
            {{"player/info", true, {}}, &Backend::PlayerInfo},
            {{"player/statistics", true, {}}, &Backend::PlayerStatistics},
            {{"player/deviceBalance", true, {}}, &Backend::PlayerDeviceBalance},
            {{"player/data", true, {}}, &Backend::PlayerData},
            {{"player/displayname", true, {}}, &Backend::PlayerDisplayName},
            {{"player/avatar", true, {}}, &Backend::PlayerAvatar},
            {{"leaderboard", true, {}}, &Backend::Leaderboard},
            {{"friends", true, {}}, &Backend::Friends},
            {{"friends/request", true, {}}, &Backend::FriendRequest},
            {{"friends/requests", true, {}}, &Backend::FriendRequestList},
            {{"friends/answer", true, {}}, &Backend::FriendAnswer},
            {{"realtime/token", true, {}}, &Backend::RealtimeToken},
            {{"logout", true, {}}, &Backend::Logout},
            {{"titledata", true, {}}, &Backend::TitleDataOp},
            {{"purchase/redeem", true, {}}, &Backend::PurchaseRedeem},
            {{"rewards/daily", true, {}}, &Backend::DailyStatus},
            {{"rewards/daily/claim", true, {}}, &Backend::DailyClaim},
            {{"rewards/loyalty", true, {}}, &Backend::LoyaltyStatus},
            {{"rewards/loyalty/claim", true, {}}, &Backend::LoyaltyClaim},
            {{"history/list", true, {}}, &Backend::HistoryList},
            {{"history/hand", true, {}}, &Backend::HistoryHand},
            {{"history/stats", true, {}}, &Backend::HistoryStats},
            {{"push/register", false, {}}, &Backend::PushRegister},
            {{"standin/identities", false, {}}, &Backend::StandInIdentities},
            {{"standin/token", false, {}}, &Backend::StandInToken},
        };
        return ops;
    }

  private:
    // Operation names reach the log only when they are ours.
    static std::string SafeOperation(const std::string& name) {
        // The name comes from the request, so an arbitrary one could put any text, line breaks
        // included, into the log.
        return FindOperation(name) ? name : "(unknown)";
    }

    // Runs the checks from cheap to costly: known name, size, nesting depth, then parsing. Parsing
    // comes before the ticket check, so a malformed body is answered with 400 even when the ticket
    // is bad.
    ApiReply Dispatch(const ApiRequest& request) {
        const Operation* op = nullptr;
        for (const auto& o : Table())
            if (request.operation == o.info.name) op = &o;
        if (!op) Refuse(404, "NotFound", "There is no such operation.");
        if (request.body.size() > MAX_BODY_BYTES)
            Refuse(413, "RequestTooLarge", "The request is larger than 64 KiB.");
        // Must come before the parse, which would otherwise already have built the deeply nested
        // value that this is meant to keep out.
        if (json::NestsDeeperThan(request.body, MAX_JSON_DEPTH))
            Invalid("The request is nested too deeply.");
        // With exceptions turned off, a syntax error gives a discarded value, which the next check
        // turns into a 400 instead of a logged 500.
        Json body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded()) Invalid("The request is not valid JSON.");
        // Handlers look members up by name without testing the body's type again, so they depend
        // on this check.
        if (!body.is_object()) Invalid("The request must be a JSON object.");

        // The account and the ticket hash start empty; for operations that need no ticket they
        // remain so.
        Context context{request, body, {}, {}, _now()};
        if (op->info.needsTicket) SignedInCaller(context);
        return (this->*(op->handler))(context);
    }

    // Fills in the account and the ticket hash from the ticket, or refuses with 401. Storage knows
    // a session by the hash of its ticket, so the same HashSecret must be used here and in
    // SignedIn.
    void SignedInCaller(Context& c) {
        const std::string& ticket = c.request.ticket;
        if (ticket.empty()) Refuse(401, "NotAuthenticated", "Please sign in first.");
        std::optional<std::string> account;
        // An overlong ticket is neither hashed nor looked up and gets the same answer as an
        // expired one.
        if (ticket.size() <= MAX_KEY_BYTES) {
            c.ticketHash = HashSecret(ticket);
            account = _storage->TicketAccount(c.ticketHash, c.now);
        }
        if (!account)
            Refuse(401, "NotAuthenticated", "The session has expired; please sign in again.");
        c.accountId = std::move(*account);
    }

    // Called after the body's members have been checked and before the account lookup or password
    // work. A malformed request therefore costs no attempt, and a blocked address causes none of
    // that work.
    void CheckPeer(const Context& c) {
        if (_peers.Blocked(c.request.peer, c.now))
            Refuse(429, "TooManyAttempts",
                   "Too many failed sign-ins from this address; please wait a minute.");
    }

    // For refusals that should count against the caller's address. Plain Refuse leaves the count
    // alone, so the choice between the two decides whether an error brings the address closer to
    // being blocked.
    [[noreturn]] void SignInFailed(const Context& c, int status, const char* code,
                                   std::string message) {
        _peers.Failed(c.request.peer, c.now);
        Refuse(status, code, std::move(message));
    }

    // The common end of each way to sign in. It makes a new ticket, stores only its hash and
    // returns the ticket itself in this one reply, so the ticket cannot be read back from storage
    // later. Members given in "extra" are kept, but the session's own members are written over
    // them if the names are the same.
    ApiReply SignedIn(const Context& c, const std::string& accountId, bool created, const char* how,
                      Json extra = Json::object()) {
        std::string ticket = RandomSecret();
        std::int64_t expiresAt = c.now + TICKET_SECONDS;
        _storage->StartSession(HashSecret(ticket), accountId, expiresAt, c.now);
        // Sign-ins drive the clean-up, so no timer or thread is needed for it.
        SweepTickets(c.now);
        _log("account " + accountId + " signed in by " + how + (created ? " (new account)" : ""));
        extra["playerId"] = accountId;
        extra["ticket"] = ticket;
        extra["ticketExpiresAt"] = expiresAt;
        extra["newlyCreated"] = created;
        return Reply(extra);
    }

    void SweepTickets(std::int64_t now) {
        std::int64_t last = _lastSweep.load();
        // Of several sign-ins at once, only the one that swaps in the new time does the sweep; the
        // others see the exchange fail and leave. With a last sweep at 1000, a sign-in at 1599
        // skips and one at 1600 sweeps. The stored time starts at 0, so with a real clock the
        // first sign-in after a start sweeps too.
        if (now - last < TICKET_SWEEP_SECONDS || !_lastSweep.compare_exchange_strong(last, now))
            return;
        _storage->DeleteExpiredTickets(now);
        _storage->DeleteStaleLoginFailures(now - LOCKOUT_FORGET_SECONDS);
    }

    ApiReply LoginDevice(Context& c) {
        // The title id must be present and well formed, but its value is not used; the same holds
        // for the other sign-in operations.
        Text(c.body, "titleId", TEXT);
        std::string deviceId = Text(c.body, "deviceId", KEY);
        bool create = Bool(c.body, "createAccount");
        CheckPeer(c);
        // The random id is drawn in advance for the case that storage creates the account. Looking
        // up and creating are one storage call, and its result says which of the two happened.
        auto found = _storage->DeviceAccount(deviceId, create, RandomId(), c.now);
        if (!found) SignInFailed(c, 404, "NotFound", "No account belongs to this device.");
        return SignedIn(c, found->accountId, found->created, "device");
    }

    // Order matters here: the address's lock is checked before any password work, then the
    // password is verified, and only a right one clears the failures and leads to a session.
    // Failures are counted twice over, per address text in storage and per caller in the peer
    // limiter.
    ApiReply LoginEmail(Context& c) {
        Text(c.body, "titleId", TEXT);
        std::string email = Email(c.body);
        std::string password = Text(c.body, "password", {1, MAX_PASSWORD_BYTES});
        CheckPeer(c);
        static const char* WRONG = "The e-mail address or the password is wrong.";
        // Failures count per address text, whether an account has it or not: an unknown
        // address locks like a known one, so neither answer tells which addresses exist.
        const std::string key = EmailKey(email);
        const LoginFailures failures = _storage->EmailLoginFailures(key);
        // While the lock holds, even the right password is refused. The attempt still counts
        // against the caller's address through SignInFailed, but RecordLoginFailure is not called,
        // so it does not add to the e-mail address's own count.
        if (failures.lockedUntil > c.now) {
            _log("e-mail sign-in refused: the address is locked");
            SignInFailed(c, 403, "AccountLocked",
                         "Too many wrong passwords; please wait a minute and try again.");
        }
        auto login = _storage->EmailAccount(key);
        bool right = false;
        if (login)
            right = _hasher.Verify(login->passwordHash, password);
        else
            _hasher.VerifyNothing(password);
        if (!right) {
            // The result is nonzero when the address is now locked. The attempt that brings on the
            // lock still gets the ordinary 401; the next one gets the 403 above.
            std::int64_t lockedUntil =
                _storage->RecordLoginFailure(key, c.now, LOCKOUT_FAILURES, LOCKOUT_SECONDS);
            _log("e-mail sign-in refused: " +
                 (login ? "wrong password for account " + login->accountId
                        : std::string("no such account")) +
                 (lockedUntil ? " (the address is locked for a minute)" : ""));
            SignInFailed(c, 401, "InvalidCredentials", WRONG);
        }
        // Skips the write when there was nothing to clear, which is the usual case. A lock that
        // has run out is cleared here too, since its stored time is still nonzero.
        if (failures.count != 0 || failures.lockedUntil != 0) _storage->ClearLoginFailures(key);
        // A stored hash can be renewed only now, while the plain password is at hand and known to
        // be right. The account record exists at this point, because without one the password
        // could not have been right.
        if (_hasher.NeedsRehash(login->passwordHash))
            _storage->SetPasswordHash(login->accountId, _hasher.Hash(password));
        return SignedIn(c, login->accountId, false, "e-mail");
    }

    ApiReply Register(Context& c) {
        Text(c.body, "titleId", TEXT);
        std::string displayName = Text(c.body, "displayName", TEXT);
        std::string email = Email(c.body);
        std::string password = Text(c.body, "password", {MIN_PASSWORD_BYTES, MAX_PASSWORD_BYTES});
        CheckPeer(c);
        std::string accountId = RandomId();
        std::optional<std::string> name;
        // An empty display name is stored as not set, so PlayerInfo later reports null and not "".
        if (!displayName.empty()) name = displayName;
        // Both forms of the address are handed over: the folded one as the key that sign-in looks
        // up, and the one the player typed. A false result is taken to mean the address is in use.
        if (!_storage->CreateEmailAccount(EmailKey(email), email, _hasher.Hash(password), accountId,
                                          name, c.now))
            SignInFailed(c, 409, "EmailTaken", "An account with this e-mail address exists.");
        return SignedIn(c, accountId, true, "registration");
    }

    SocialIdentity& Social() {
        if (!_social)
            Refuse(403, "NoSocialNetwork", "No social network is configured on this server.");
        return *_social;
    }

    // Checks the access token with the configured provider. Once it returns, _social is known to
    // be set, and LoginSocial and LinkSocialAccount use the pointer directly on the strength of
    // that.
    SocialProfile VerifySocial(const Context& c) {
        std::string token = Text(c.body, "accessToken", TOKEN);
        auto& social = Social();
        CheckPeer(c);
        auto result = social.Verify(token);
        // Plain Refuse, because an outage of the network is not the caller's failure and must not
        // bring its address closer to being blocked.
        if (result.status == SocialStatus::Unavailable)
            Refuse(503, "Unavailable", "The social network did not answer; please try again.");
        // An empty identity is refused even when the provider calls the token valid; otherwise
        // everybody without an id would share one account.
        if (result.status != SocialStatus::Valid || result.profile.identityId.empty())
            SignInFailed(c, 401, "InvalidSocialToken", "The social network refused the sign-in.");
        return result.profile;
    }

    static Json SocialJson(const SocialProfile& p) {
        return {{"id", p.identityId}, {"name", p.name}, {"pictureUrl", p.pictureUrl}};
    }

    ApiReply LoginSocial(Context& c) {
        Text(c.body, "titleId", TEXT);
        bool create = Bool(c.body, "createAccount");
        SocialProfile profile = VerifySocial(c);
        auto found = _storage->SocialAccount(_social->Provider(), profile.identityId, create,
                                             RandomId(), c.now);
        if (!found) SignInFailed(c, 404, "NotFound", "No account belongs to this social identity.");
        // Replaced on each social sign-in, so that the stored list follows the friends the network
        // reports now.
        _storage->SetSocialFriends(found->accountId, _social->Provider(), profile.friendIds);
        return SignedIn(c, found->accountId, found->created, "social network",
                        {{"social", SocialJson(profile)}});
    }

    ApiReply LinkSocialAccount(Context& c) {
        SocialProfile profile = VerifySocial(c);
        // Storage decides whether the identity is free, in the same call that links it. A refusal
        // here does not count as a failed sign-in: the token itself was good.
        switch (_storage->LinkSocial(c.accountId, _social->Provider(), profile.identityId)) {
            case LinkOutcome::TakenByOther:
                Refuse(409, "SocialAccountTaken",
                       "This social identity belongs to another account.");
            case LinkOutcome::AccountHasOther:
                Refuse(409, "SocialAccountTaken",
                       "This account is linked to another identity of the social network.");
            case LinkOutcome::Linked:
            // Linking the same identity again is not an error; it goes on to refresh the friends
            // and replies like a first link.
            case LinkOutcome::AlreadyLinked:
                break;
        }
        _storage->SetSocialFriends(c.accountId, _social->Provider(), profile.friendIds);
        _log("account " + c.accountId + " linked a social identity");
        return Reply({{"social", SocialJson(profile)}});
    }

    ApiReply PlayerInfo(Context& c) {
        auto account = _storage->Account(c.accountId);
        if (!account) Refuse(404, "NotFound", "The account does not exist.");
        // An explicit object, so that an account without user data gets {} and not null.
        Json data = Json::object();
        for (const auto& [key, value] : _storage->UserData(c.accountId)) data[key] = value;
        return Reply({{"playerId", account->id},
                      {"profile",
                       {{"displayName", NullableText(account->displayName)},
                        {"avatarUrl", NullableText(account->avatarUrl)},
                        {"lastLoginTime",
                         account->lastLoginTime ? Json(*account->lastLoginTime) : Json(nullptr)}}},
                      {"statistics", StatisticsJson(_storage->Statistics(c.accountId))},
                      // Chips still at tables besides the balance: a seat left mid-hand is
                      // paid when its hand ends.
                      {"seatsOpen", _storage->AccountOpenSeats(c.accountId).size()},
                      {"userData", data}});
    }

    // Checks the whole list before it writes anything, so one bad entry means that none of the
    // request is stored.
    ApiReply PlayerStatistics(Context& c) {
        const Json& list = Member(c.body, "statistics");
        if (!list.is_array()) Invalid("\"statistics\" must be a list");
        if (list.size() > static_cast<std::size_t>(MAX_ENTRIES_PER_WRITE))
            Invalid("at most " + std::to_string(MAX_ENTRIES_PER_WRITE) + " statistics per request");
        std::vector<std::pair<std::string, std::int64_t>> values;
        for (const auto& entry : list) {
            if (!entry.is_object()) Invalid("each statistic must be an object");
            std::string name = Text(entry, "name", KEY);
            // The balance moves through the ledger only, each move with its reason; a request
            // naming it is refused whole, its other entries with it.
            if (name == CHIPS_STATISTIC)
                Refuse(403, "ServerKeepsChips",
                       std::string("\"") + CHIPS_STATISTIC +
                           "\" is kept by the server: chips change only through its tables, "
                           "rewards and purchases.");
            // Values must fit a signed 32-bit number, although they are carried as 64-bit ones.
            values.emplace_back(std::move(name), Integer(entry, "value", INT32_MIN, INT32_MAX));
        }
        // Used as a set of names, stored and requested together, so a name that is already stored
        // or appears twice in the request counts once. An account with 3 statistics that sends one
        // of them and one new name comes to 4.
        std::map<std::string, bool> names;
        for (const auto& s : _storage->Statistics(c.accountId)) names[s.name] = true;
        for (const auto& v : values) names[v.first] = true;
        if (names.size() > static_cast<std::size_t>(MAX_KEYS_PER_ACCOUNT))
            Invalid("an account keeps at most " + std::to_string(MAX_KEYS_PER_ACCOUNT) +
                    " statistics");
        _storage->UpdateStatistics(c.accountId, values, c.now);
        return Reply(Json::object());
    }

    // The chips a device held before its account's first sign-in, taken over once per account
    // while the account has none. A device's count is whatever its owner makes it, so only up to
    // MAX_DEVICE_BALANCE of it is taken: enough for every table and what play on the device can
    // reasonably have won, and never the top of the leaderboard for an edited file.
    ApiReply PlayerDeviceBalance(Context& c) {
        // At least 1, so a device without chips is refused here and does not use up the one
        // takeover the account has.
        const std::int64_t coins = Integer(c.body, "coins", 1, MAX_CHIPS);
        const std::int64_t taken = std::min(coins, MAX_DEVICE_BALANCE);
        const auto claim = _storage->ClaimDeviceBalance(c.accountId, taken, c.now);
        switch (claim.outcome) {
            case DeviceBalanceOutcome::AlreadyTaken:
                Refuse(409, "DeviceBalanceTaken",
                       "This account has taken over a device's chips before; the server's balance "
                       "stands.");
            case DeviceBalanceOutcome::AccountHasChips:
                Refuse(409, "AccountHasChips",
                       "This account has chips of its own; the server's balance stands.");
            case DeviceBalanceOutcome::UnknownAccount:
                Refuse(404, "NotFound", "The account does not exist.");
            case DeviceBalanceOutcome::Taken:
                break;
        }
        // The log names the device's own count as well when it was cut: with a limit of 1000, a
        // device claiming 5000 is logged as 1000 "(of 5000)".
        _log("account " + c.accountId + " took over " + std::to_string(taken) +
             " chips of its device" + (taken < coins ? " (of " + std::to_string(coins) + ")" : ""));
        return Reply(
            {{"coins", taken},
             {"statistics", Json::array({{{"name", CHIPS_STATISTIC}, {"value", claim.balance}}})}});
    }

    ApiReply PlayerData(Context& c) {
        const Json& data = Member(c.body, "data");
        if (!data.is_object()) Invalid("\"data\" must be an object of texts");
        if (data.size() > static_cast<std::size_t>(MAX_ENTRIES_PER_WRITE))
            Invalid("at most " + std::to_string(MAX_ENTRIES_PER_WRITE) + " keys per request");
        std::map<std::string, std::string> values;
        for (auto it = data.begin(); it != data.end(); ++it) {
            // The key is wrapped in a JSON value so that CheckText can apply the same length and
            // NUL rules to it as to any other text.
            std::string key = CheckText(Json(it.key()), "a user data key", KEY);
            values[key] = CheckText(it.value(), "the value of a user data key", TEXT);
        }
        auto stored = _storage->UserData(c.accountId);
        std::size_t total = stored.size();
        // Only keys the account does not have yet add to the total. With 10 stored and 3 sent, 1
        // of them already stored, it comes to 12; overwriting existing keys adds nothing.
        for (const auto& [key, value] : values) total += stored.count(key) ? 0 : 1;
        if (total > static_cast<std::size_t>(MAX_KEYS_PER_ACCOUNT))
            Invalid("an account keeps at most " + std::to_string(MAX_KEYS_PER_ACCOUNT) +
                    " user data keys");
        _storage->SetUserData(c.accountId, values);
        return Reply(Json::object());
    }

    ApiReply PlayerDisplayName(Context& c) {
        // An empty name is refused: the game would otherwise ask again and again.
        std::string name = Text(c.body, "displayName", {1, MAX_TEXT_BYTES});
        _storage->SetDisplayName(c.accountId, name);
        return Reply({{"displayName", name}});
    }

    ApiReply PlayerAvatar(Context& c) {
        std::string url = Text(c.body, "avatarUrl", TEXT);
        // An empty text removes the picture: it is passed on as no value, and PlayerInfo then
        // reports null.
        _storage->SetAvatarUrl(c.accountId,
                               url.empty() ? std::nullopt : std::optional<std::string>(url));
        return Reply(Json::object());
    }

    ApiReply Leaderboard(Context& c) {
        std::string statistic = Text(c.body, "statistic", KEY);
        // The ranges make the narrowing to int harmless, and they bound how much a single request
        // can ask of storage.
        auto start = static_cast<int>(Integer(c.body, "start", 0, 1000000));
        auto max = static_cast<int>(Integer(c.body, "max", 1, 100));
        Json entries = Json::array();
        int position = start;
        for (const auto& row : _storage->Leaderboard(statistic, start, max))
            entries.push_back({{"position", position++},
                               {"playerId", row.accountId},
                               {"displayName", NullableText(row.displayName)},
                               {"avatarUrl", NullableText(row.avatarUrl)},
                               {"statistics", StatisticsJson(row.statistics)}});
        // Statistics have one season so far; a reset would start version 1.
        return Reply({{"version", 0}, {"entries", entries}});
    }

    // The part of a hand shared by the list and the single view; the callers add what belongs to
    // the player's own seat.
    static Json HandJson(const HandRow& h) {
        return {{"id", h.id},       {"time", h.time},          {"table", h.table},
                {"stake", h.stake}, {"rules", h.rules},        {"eights", h.eights},
                {"pot", h.pot},     {"cancelled", h.cancelled}};
    }

    ApiReply HistoryList(Context& c) {
        // Zero stands for "not given" and cannot come from the client, because a "before" that is
        // sent must be at least 1.
        const std::int64_t before =
            c.body.contains("before") ? Integer(c.body, "before", 1, INT64_MAX) : 0;
        const int limit = c.body.contains("limit")
                              ? static_cast<int>(Integer(c.body, "limit", 1, MAX_HISTORY_PAGE))
                              : MAX_HISTORY_PAGE;
        Json list = Json::array();
        for (const auto& p : _storage->AccountHands(c.accountId, before, limit)) {
            Json entry = HandJson(p.hand);
            entry["seat"] = p.seat.seat;
            entry["net"] = p.seat.net;
            entry["won"] = p.seat.won;
            entry["showdown"] = p.seat.showdown;
            Json cards = Json::array();
            // Cards are stored as one text with two characters each: "AhKd" becomes "Ah" and "Kd".
            // Writing the test as i + 1 < size keeps an empty text from wrapping the unsigned size
            // below zero, and it ignores a single leftover character.
            for (std::size_t i = 0; i + 1 < p.seat.cards.size(); i += 2)
                cards.push_back(p.seat.cards.substr(i, 2));
            entry["cards"] = std::move(cards);
            list.push_back(std::move(entry));
        }
        return Reply({{"hands", list}});
    }

    ApiReply HistoryHand(Context& c) {
        const std::int64_t id = Integer(c.body, "id", 1, INT64_MAX);
        // Not the player's, pruned or never there: one answer, so that ids tell nothing.
        auto found = _storage->AccountHand(c.accountId, id);
        std::optional<std::string> view;
        // The stored record is not sent out itself: the viewer turns it into what this seat may
        // see. Without a viewer there is no view, and the hand is answered as not found.
        if (found && _handViewer) view = _handViewer(found->hand.record, found->seat.seat);
        // No hand, no viewer, no view and an unreadable view all come out as something other than
        // an object, so the one test below covers them. Past that test the hand is certain to have
        // been found.
        Json seen = view ? Json::parse(*view, nullptr, false) : Json();
        if (!seen.is_object()) Refuse(404, "NotFound", "You have no such hand.");
        Json reply = HandJson(found->hand);
        reply["seat"] = found->seat.seat;
        reply["net"] = found->seat.net;
        // Merged last, so a member of the view replaces one of the same name set above.
        for (auto& [key, value] : seen.items()) reply[key] = std::move(value);
        return Reply(reply);
    }

    // The player's own statistics, or a friend's: nobody else's hands are counted for a caller.
    ApiReply HistoryStats(Context& c) {
        std::string who = c.accountId;
        if (c.body.contains("playerId")) {
            who = Text(c.body, "playerId", KEY);
            const auto friends = _storage->Friends(c.accountId, true);
            const bool isFriend = std::any_of(friends.begin(), friends.end(),
                                              [&](const auto& f) { return f.accountId == who; });
            // Naming oneself is allowed without being on one's own friends list. An id that does
            // not exist gets the same refusal as a stranger's, so the answer does not tell the two
            // apart.
            if (who != c.accountId && !isFriend)
                Refuse(403, "NotFriends", "Only your friends' statistics are shown to you.");
        }
        // Sums the totals over the stakes, except for the biggest pot, which is the largest of
        // them. A player without hands gets zeros and an empty list.
        HandStakeTotals all;
        Json byStake = Json::array();
        for (const auto& t : _storage->HandTotals(who)) {
            all.hands += t.hands;
            all.won += t.won;
            all.showdowns += t.showdowns;
            all.showdownsWon += t.showdownsWon;
            all.voluntary += t.voluntary;
            all.biggestPotWon = std::max(all.biggestPotWon, t.biggestPotWon);
            all.net += t.net;
            byStake.push_back({{"stake", t.stake}, {"hands", t.hands}, {"net", t.net}});
        }
        return Reply(
            {{"playerId", who},
             {"handsPlayed", all.hands},
             {"handsWon", all.won},
             {"showdownsReached", all.showdowns},
             {"showdownsWon", all.showdownsWon},
             {"voluntaryShare", all.hands ? static_cast<double>(all.voluntary) / all.hands : 0.0},
             {"biggestPotWon", all.biggestPotWon},
             {"netByStake", byStake}});
    }

    ApiReply Friends(Context& c) {
        bool social = Bool(c.body, "includeSocialFriends");
        Json list = Json::array();
        for (const auto& f : _storage->Friends(c.accountId, social))
            list.push_back({{"playerId", f.accountId},
                            {"displayName", NullableText(f.displayName)},
                            {"avatarUrl", NullableText(f.avatarUrl)}});
        return Reply({{"friends", list}});
    }

    static Json PlayerJson(const std::string& id, const std::optional<std::string>& name,
                           const std::optional<std::string>& avatar) {
        return {{"playerId", id},
                {"displayName", NullableText(name)},
                {"avatarUrl", NullableText(avatar)}};
    }

    // A player named by id, or else by an exact display name that no other player has.
    AccountRecord FindPlayer(const std::string& who) {
        // The id is tried first, so a player who takes another's id as display name cannot receive
        // requests meant for that other. Texts too long to be an id go straight to the name
        // search.
        if (who.size() <= MAX_KEY_BYTES)
            if (auto account = _storage->Account(who)) return *account;
        // Two results are enough to know that a name is not unique; no more are asked for.
        auto named = _storage->AccountsNamed(who, 2);
        if (named.empty()) Refuse(404, "NotFound", "No player has this id or name.");
        if (named.size() > 1)
            Refuse(409, "AmbiguousName",
                   "Several players have this name; ask for their player id.");
        return named.front();
    }

    ApiReply FriendRequest(Context& c) {
        std::string who = Text(c.body, "to", {1, MAX_TEXT_BYTES});
        AccountRecord to = FindPlayer(who);
        // Tested after the lookup, because a player can name themselves by display name as well as
        // by id.
        if (to.id == c.accountId) Invalid("You cannot add yourself as a friend.");
        const char* state = "requested";
        switch (
            _storage->RequestFriendship(c.accountId, to.id, c.now, MAX_WAITING_FRIEND_REQUESTS)) {
            case FriendRequestOutcome::AlreadyFriends:
                Refuse(409, "AlreadyFriends", "You are friends already.");
            case FriendRequestOutcome::AlreadyRequested:
                Refuse(409, "AlreadyRequested", "Your request is waiting for an answer.");
            case FriendRequestOutcome::TooMany:
                Refuse(409, "TooManyFriendRequests",
                       "Too many of your friend requests are waiting for an answer.");
            // The request can make the two friends at once; the reply's "state" tells the client
            // which of the two happened.
            case FriendRequestOutcome::Accepted:
                state = "accepted";
                break;
            case FriendRequestOutcome::Requested:
                break;
        }
        _log("account " + c.accountId + " asked account " + to.id + " to be friends (" + state +
             ")");
        return Reply(
            {{"state", state}, {"player", PlayerJson(to.id, to.displayName, to.avatarUrl)}});
    }

    ApiReply FriendRequestList(Context& c) {
        auto pending = _storage->FriendRequests(c.accountId);
        // Used for both directions, so that incoming and outgoing requests have the same shape in
        // the reply.
        auto list = [](const std::vector<FriendRequestRecord>& records) {
            Json out = Json::array();
            for (const auto& r : records) {
                Json entry = PlayerJson(r.accountId, r.displayName, r.avatarUrl);
                entry["time"] = r.time;
                out.push_back(std::move(entry));
            }
            return out;
        };
        return Reply({{"incoming", list(pending.incoming)}, {"outgoing", list(pending.outgoing)}});
    }

    ApiReply FriendAnswer(Context& c) {
        std::string from = Text(c.body, "from", KEY);
        bool accept = Bool(c.body, "accept");
        // False means there was no waiting request from that player to answer, so answering the
        // same one again gets this 404.
        if (!_storage->AnswerFriendRequest(c.accountId, from, accept, c.now))
            Refuse(404, "NotFound", "This player's friend request is no longer waiting.");
        _log("account " + c.accountId + (accept ? " accepted" : " declined") +
             " the friend request of account " + from);
        return Reply(Json::object());
    }

    ApiReply RealtimeToken(Context& c) {
        std::string appId = Text(c.body, "appId", KEY);
        if (appId != "rooms" && appId != "chat") Invalid("\"appId\" must be \"rooms\" or \"chat\"");
        std::int64_t expiresAt = c.now + REALTIME_TOKEN_SECONDS;
        // The ticket hash goes into the token as its session id. SessionActive looks up that same
        // hash, which is how a token can be refused after its ticket has ended, though its own
        // expiry has not come yet.
        return Reply({{"userId", c.accountId},
                      {"token", _tokens->Issue(c.accountId, expiresAt, c.ticketHash)},
                      {"expiresAt", expiresAt}});
    }

    // Ends the ticket's session at once: the ticket stops working, and so do the realtime tokens
    // made from it (they name the session, which the relay and the chat ask about), whose open
    // connections the listeners close.
    ApiReply Logout(Context& c) {
        // Comes before the listeners are told, so that a SessionActive question asked from one of
        // them, or by a client reconnecting meanwhile, already gets no.
        _storage->EndSession(c.ticketHash);
        _log("account " + c.accountId + " signed out");
        std::vector<SessionEnded> listeners;
        {
            std::lock_guard lock(_listenersMutex);
            // Copied under the lock and called outside it. A listener that registered another one
            // through OnSessionEnded would otherwise wait forever for a mutex its own thread
            // holds, and a slow one would hold up other sign-outs.
            listeners = _sessionEnded;
        }
        for (const auto& listener : listeners) listener(c.accountId, c.ticketHash);
        return Reply(Json::object());
    }

    // A device's push identity: the push token it keeps (a new one when it has none yet, or one
    // that is not a push id), with a chat token for it that opens the chat service's topics and
    // nothing else. No ticket: a device listens for messages to all before anybody signs in.
    ApiReply PushRegister(Context& c) {
        std::string token;
        // The body is const here, where operator[] must not be used for a missing member, so
        // contains has to be asked first. An absent, null or empty token leads to a new id below.
        if (c.body.contains("token") && !c.body["token"].is_null())
            token = CheckText(c.body["token"], "\"token\"", {0, 128});
        if (!chat::IsPushId(token)) token = chat::NewPushId();
        std::int64_t expiresAt = c.now + REALTIME_TOKEN_SECONDS;
        // The reply repeats the id in use, so that the device can keep a newly made one and send
        // it next time. The chat token carries no session, as there is none to end.
        return Reply({{"token", token},
                      {"chatToken", _pushTokens->Issue(token, expiresAt)},
                      {"expiresAt", expiresAt}});
    }

    ApiReply TitleDataOp(Context& c) {
        std::vector<std::string> keys;
        if (auto it = c.body.find("keys"); it != c.body.end()) {
            if (!it->is_array()) Invalid("\"keys\" must be a list of texts");
            if (it->size() > static_cast<std::size_t>(MAX_ENTRIES_PER_WRITE))
                Invalid("at most " + std::to_string(MAX_ENTRIES_PER_WRITE) + " keys");
            for (const auto& k : *it) keys.push_back(CheckText(k, "a title data key", KEY));
        } else {
            // A request without "keys" gets the default set; an empty list is a different thing
            // and gets no data.
            keys = TitleData::Keys();
        }
        Json data = Json::object();
        // Keys with no text are left out of the reply and are not an error. Loaded title data
        // comes first, so a loaded text under the tables' key would hide the server's own list.
        for (const auto& key : keys)
            if (auto t = _titleData.Texts().find(key); t != _titleData.Texts().end())
                data[key] = t->second;
            else if (key == SERVER_TABLES_KEY)
                data[key] = Json{{"tables", _tables}}.dump();
        return Reply({{"data", data}});
    }

    StandInSocialProvider& StandIn() {
        if (!_standIn) Refuse(404, "NotFound", "This server does not run the stand-in network.");
        return *_standIn;
    }

    ApiReply StandInIdentities(Context&) {
        Json list = Json::array();
        for (const auto& i : StandIn().ListIdentities())
            list.push_back({{"id", i.id}, {"name", i.name}, {"pictureUrl", i.pictureUrl}});
        return Reply({{"identities", list}});
    }

    ApiReply StandInToken(Context& c) {
        auto& provider = StandIn();
        std::string id = Text(c.body, "identityId", KEY);
        auto token = provider.IssueToken(id);
        if (!token) Refuse(404, "NotFound", "The stand-in network has no such person.");
        return Reply({{"accessToken", *token}});
    }

    // The chips of a product of the "Store" title data, or none for a product it does not sell.
    std::optional<std::int64_t> ProductChips(const std::string& productId) const {
        auto it = _titleData.Texts().find("Store");
        if (it == _titleData.Texts().end()) return std::nullopt;
        Json store = Json::parse(it->second, nullptr, false);
        if (!store.is_object() || !store.contains("_chipProducts")) return std::nullopt;
        for (const auto& p : store["_chipProducts"])
            // A product that would give no chips, or take some, is not for sale.
            if (p.is_object() && p.value("_productId", "") == productId && p.contains("_value") &&
                p["_value"].is_number_integer() && p["_value"].get<std::int64_t>() > 0)
                return p["_value"].get<std::int64_t>();
        return std::nullopt;
    }

    // Recomputes the HMAC-SHA256 of the receipt's transaction and product under the store's secret
    // and compares it with the one given. For transaction "t1" and product "p1" the signed text is
    // "standin:t1:p1". The account is not part of it; who gets the chips is settled by the ticket.
    bool StoreSigned(const std::string& transactionId, const std::string& productId,
                     const std::string& signatureHex) const {
        const std::string message = "standin:" + transactionId + ":" + productId;
        unsigned char mac[crypto_auth_hmacsha256_BYTES];
        crypto_auth_hmacsha256_state state;
        crypto_auth_hmacsha256_init(&state,
                                    reinterpret_cast<const unsigned char*>(_storeSecret.data()),
                                    _storeSecret.size());
        crypto_auth_hmacsha256_update(
            &state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        crypto_auth_hmacsha256_final(&state, mac);
        unsigned char given[crypto_auth_hmacsha256_BYTES];
        std::size_t length = 0;
        // With no end pointer given, sodium_hex2bin fails on any character that is not hexadecimal
        // and on more bytes than fit. The length test then catches a short signature, whose
        // missing bytes in "given" would be uninitialised: exactly 64 digits make the 32 bytes.
        if (sodium_hex2bin(given, sizeof given, signatureHex.data(), signatureHex.size(), nullptr,
                           &length, nullptr) != 0 ||
            length != sizeof given)
            return false;
        // Compares in constant time, so the duration does not reveal how many leading bytes were
        // right.
        return sodium_memcmp(given, mac, sizeof mac) == 0;
    }

    // A store receipt credits its chips to the account's "Coins" once; a receipt that is not
    // the store's, or one already redeemed by anybody, credits nothing.
    ApiReply PurchaseRedeem(Context& c) {
        // Must come before any signature is checked: without a secret the signature would be made
        // with an empty key, which anybody could do as well.
        if (_storeSecret.empty())
            Refuse(403, "PurchasesUnavailable", "This server does not accept purchases.");
        const std::string text = Text(c.body, "receipt", TOKEN);
        if (json::NestsDeeperThan(text, MAX_JSON_DEPTH))
            Refuse(400, "InvalidReceipt", "The receipt cannot be read.");
        Json receipt = Json::parse(text, nullptr, false);
        if (receipt.is_discarded() || !receipt.is_object())
            Refuse(400, "InvalidReceipt", "The receipt cannot be read.");
        if (Text(receipt, "store", KEY) != "standin")
            Refuse(400, "InvalidReceipt", "The receipt is from an unknown store.");
        const std::string transaction = Text(receipt, "transactionId", {1, 128});
        const std::string product = Text(receipt, "productId", KEY);
        const std::string signature = Text(receipt, "signature", {1, 128});
        // Checked before the product is looked up, so that only holders of a signed receipt learn
        // whether a product is sold.
        if (!StoreSigned(transaction, product, signature)) {
            _log("purchase refused: a receipt whose signature is not the store's");
            Refuse(403, "InvalidReceipt", "The receipt is not the store's.");
        }
        const auto chips = ProductChips(product);
        if (!chips) Refuse(400, "UnknownProduct", "The store does not sell that product.");
        // Storage judges the transaction and credits the chips in one call, and its outcome
        // decides the reply. Transactions are named together with their store, here "standin".
        const auto redeemed =
            _storage->RedeemPurchase(c.accountId, "standin", transaction, product, *chips, c.now);
        switch (redeemed.outcome) {
            case RedeemOutcome::AlreadyRedeemed:
                Refuse(409, "AlreadyRedeemed", "This purchase has been credited before.");
            case RedeemOutcome::OverLimit:
                _log("purchase refused: account " + c.accountId + " would hold too many chips");
                Refuse(409, "BalanceLimit",
                       "These chips would take the balance over the most an account can hold; "
                       "the purchase is kept for later.");
            case RedeemOutcome::Credited:
                break;
        }
        // Bought chips count toward the loyalty bonus, as all chips the account moves do.
        CreditLoyalty(c.accountId, *chips, c.now);
        return Reply({{"productId", product},
                      {"chips", *chips},
                      {"statistics",
                       Json::array({{{"name", CHIPS_STATISTIC}, {"value", redeemed.value}}})}});
    }

    // --- the daily reward and the loyalty bonus, by the server's clock ---------------------

    std::vector<LoyaltyDay> Loyalty() const { return LoyaltyTable(TitleText("RoyaltyBonus")); }
    std::int64_t DailyChips() const { return DailyBonus(TitleText("GameSettings")); }
    std::string TitleText(const char* key) const {
        auto it = _titleData.Texts().find(key);
        return it == _titleData.Texts().end() ? std::string() : it->second;
    }

    // A credit the ledger refused for its amount: nothing was kept.
    [[noreturn]] void CreditRefused(const Context& c, const ChipMove& move) {
        if (move.outcome == ChipMoveOutcome::OverLimit) {
            _log("reward refused: account " + c.accountId + " would hold too many chips");
            Refuse(409, "BalanceLimit",
                   "These chips would take the balance over the most an account can hold.");
        }
        if (move.outcome == ChipMoveOutcome::AlreadyRecorded)
            Refuse(409, "AlreadyClaimed", "This reward has been collected already.");
        throw std::runtime_error("a reward's credit was refused by the ledger");
    }

    ApiReply DailyStatus(Context& c) {
        // The step asks for no change, so this only reads the records, through the same call that
        // the claims use.
        const auto update = _storage->UpdateRewards(
            c.accountId, c.now, [](const RewardRecords&) { return std::nullopt; });
        return Reply(DailyJson(update.records, DailyChips(), c.now));
    }

    ApiReply DailyClaim(Context& c) {
        const std::int64_t chips = DailyChips();
        // The decision whether the reward is due is made by the step, on the records storage hands
        // it, and not by an earlier read. The loyalty table goes along because the step takes
        // both.
        const auto update =
            _storage->UpdateRewards(c.accountId, c.now, DailyClaimStep(chips, c.now, Loyalty()));
        // No change means the step declined, so no chips were moved. This must be tested before
        // the move's outcome, which says something only when a change was made.
        if (!update.change)
            Refuse(409, "NotDue",
                   "The daily reward is not due yet: it comes 24 hours after the last one.");
        if (update.move.outcome != ChipMoveOutcome::Moved) CreditRefused(c, update.move);
        _log("account " + c.accountId + " collected the daily reward");
        // The next time is counted from this claim, not from when the reward fell due, so claiming
        // late moves all later ones back.
        return Reply({{"chips", chips},
                      {"balance", update.move.balance},
                      {"due", false},
                      {"nextAt", c.now + SECONDS_PER_DAY}});
    }

    ApiReply LoyaltyStatus(Context& c) {
        bool startUp = false;
        // Optional, and false when absent; a "startUp" that is present must be a boolean, and null
        // is refused.
        if (c.body.contains("startUp")) startUp = Bool(c.body, "startUp");
        const auto update =
            _storage->UpdateRewards(c.accountId, c.now, LoyaltyStatusStep(c.now, startUp));
        // Built from the records as they stand after the step, so the reply already shows what
        // this request changed.
        return Reply(LoyaltyJson(LoyaltyAfter(update, c.now), Loyalty()));
    }

    ApiReply LoyaltyClaim(Context& c) {
        // Held in one variable so that the claim and the reply are worked out from the same table.
        const auto table = Loyalty();
        const auto update =
            _storage->UpdateRewards(c.accountId, c.now, LoyaltyClaimStep(c.now, table));
        if (!update.change)
            Refuse(409, "NothingToCollect", "No loyalty reward is ready to collect yet.");
        if (update.move.outcome != ChipMoveOutcome::Moved) CreditRefused(c, update.move);
        _log("account " + c.accountId + " collected a loyalty reward");
        return Reply({{"chips", *update.change->chips},
                      {"balance", update.move.balance},
                      {"loyalty", LoyaltyJson(LoyaltyAfter(update, c.now), table)}});
    }

    std::function<std::int64_t()> _now;
    LogSink _log;
    PasswordHasher _hasher;
    TitleData _titleData;
    // Which online tables the server runs, for the games (SERVER_TABLES_KEY).
    static constexpr const char* SERVER_TABLES_KEY = "ServerTables";
    std::string _tables;
    std::string _storeSecret;
    HandViewer _handViewer;
    std::unique_ptr<rooms::TokenVerifier> _tokens;
    std::unique_ptr<rooms::TokenVerifier> _pushTokens;
    std::shared_ptr<SocialIdentity> _social;
    // Points into the object _social owns, or is null; it must not be deleted, and _social must
    // not be replaced without setting it anew.
    StandInSocialProvider* _standIn = nullptr;
    std::shared_ptr<Storage> _storage;
    PeerLimiter _peers;
    // Seconds of the last sweep, shared by all requests; atomic so that SweepTickets needs no
    // lock.
    std::atomic<std::int64_t> _lastSweep{0};
    std::mutex _listenersMutex;
    // Guarded by _listenersMutex.
    std::vector<SessionEnded> _sessionEnded;
};

}  // namespace

const std::vector<OperationInfo>& Operations() {
    // Copied from the backend's table once, on first use, and not changed afterwards. That is what
    // lets FindOperation hand out pointers into it that stay valid while the program runs.
    static const std::vector<OperationInfo> infos = [] {
        std::vector<OperationInfo> out;
        for (const auto& op : Backend::Table()) out.push_back(op.info);
        return out;
    }();
    return infos;
}

// Matches the exact name, case included, and gives null for an unknown one.
const OperationInfo* FindOperation(std::string_view name) {
    for (const auto& op : Operations())
        if (op.name == name) return &op;
    return nullptr;
}

// Passes on the constructor's exceptions, so a bad configuration shows up here and not at the
// first request.
std::unique_ptr<Api> CreateBackend(const BackendOptions& options, BackendEnvironment environment) {
    return std::make_unique<Backend>(options, std::move(environment));
}

std::unique_ptr<Api> CreateBackend(const BackendOptions& options) {
    // An empty environment selects the defaults: the system clock, standard error as the log, and
    // the storage and social provider named in the options.
    return CreateBackend(options, {});
}

}  // namespace services::backend

/*
 * Stands in for the backend and the social network in account tests, without any real connection.
 * Send notes the operation, works out the result at once from a test's handler or from the
 * in-memory account, and then either posts it to the World or keeps it for Release. The account
 * therefore changes when an operation is sent, not when its answer arrives. The social fake posts
 * its answers to the World too, so a test has to step the World before callbacks run. Both classes
 * hold the World by reference, and it must outlive them.
 */
#pragma once
// A backend service for the account tests: it records every operation, answers from a small
// in-memory account (or from a handler a test puts in for one operation), and delivers at the
// next frame like the real ones. With `hold` on, answers wait until the test releases them, in
// any order.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "platform/backend_service.h"
#include "platform/social_sdk.h"

// The defaults describe an account that does not exist yet. Tests may set fields directly, and
// operations read and change the same fields.
struct FakeAccountState {
    bool exists = false;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarUrl;
    std::optional<int> coins;  // the "Coins" statistic; none: no statistics at all
    int seatsOpen = 0;         // seats of the account that tables still hold chips for
    bool deviceBalanceTaken = false;
    std::map<std::string, std::string> userData;
    // The value is JSON text inside a string, so a reader has to parse it a second time.
    std::map<std::string, std::string> titleData{{"GameSettings", R"({"_playerTurnTime":9})"}};
    // The kept hands: the list's reply, each hand's reply by its id, and statistics by player
    // ("" the account's own); a player missing there is not a friend.
    engine::Json handList = {{"hands", engine::Json::array()}};
    // Independent of handList: a hand added here is not listed by itself, and a listed one is not
    // found unless it is here too.
    std::map<long long, engine::Json> hands;
    std::map<std::string, engine::Json> handStats;
};

class RecordingBackend final : public platform::BackendService {
  public:
    using Handler = std::function<platform::BackendResult(const engine::Json& body)>;
    struct Sent {
        std::string op;
        engine::Json body;
    };
    // The result is fixed when the operation is sent; changing the account before Release does not
    // alter it.
    struct Held {
        std::string op;
        platform::BackendResult result;
        Completion done;
    };

    explicit RecordingBackend(engine::World& world) : _world(world) {}

    FakeAccountState account;
    std::vector<Sent> sent;
    std::map<std::string, Handler> handlers;  // overrides the account for one operation
    // Read at each Send. Turning it off lets later answers through but does not release those
    // already held.
    bool hold = false;
    std::deque<Held> held;

    static platform::BackendResult Fail(std::string message, std::string code = "Refused",
                                        int status = 400) {
        return {platform::BackendFailure{std::move(message), std::move(code), status}, {}};
    }
    // Replaces any handler already set for the operation. The account is not consulted, so a
    // failed operation leaves it unchanged.
    void FailOperation(const std::string& op, std::string message = "refused") {
        handlers[op] = [message](const engine::Json&) { return Fail(message); };
    }

    int Count(const std::string& op) const {
        int n = 0;
        for (const auto& s : sent) n += s.op == op;
        return n;
    }
    std::vector<std::string> Operations() const {
        std::vector<std::string> ops;
        for (const auto& s : sent) ops.push_back(s.op);
        return ops;
    }

    // Recorded before it is answered, so refused and unknown operations count as well. Of two
    // operations sent in one frame, the second already sees what the first did to the account.
    void Send(const std::string& op, const engine::Json& body, Completion done) override {
        sent.push_back({op, body});
        auto it = handlers.find(op);
        platform::BackendResult result = it != handlers.end() ? it->second(body) : Answer(op, body);
        if (hold) {
            held.push_back({op, std::move(result), std::move(done)});
            return;
        }
        // The completion runs in a later frame, not inside Send. The lambda owns what it needs and
        // does not capture `this`.
        _world.Post([done = std::move(done), result = std::move(result)] {
            if (done) done(result);
        });
    }
    // Runs a held answer now (the test steps the World around it).
    void Release(std::size_t index) {
        // Moved out and erased before the completion runs, because that may Send again and add to
        // `held`. Later entries move down by one: after Release(0), the former entry 1 is entry 0.
        Held h = std::move(held.at(index));
        held.erase(held.begin() + static_cast<long>(index));
        if (h.done) h.done(h.result);
    }
    std::string Where() const override { return "test"; }
    // Does not step the World, so posted and held answers are still undelivered when it returns.
    bool WaitIdle(int) override { return true; }

  private:
    platform::BackendResult Ok(engine::Json reply) { return {std::nullopt, std::move(reply)}; }

    platform::BackendResult SignIn(bool create) {
        // Worked out before `exists` is set below. The first device login therefore reports
        // newlyCreated true, and the second false.
        const bool created = !account.exists && create;
        if (!account.exists && !create) return Fail("no account");
        account.exists = true;
        return Ok({{"playerId", "P1"}, {"newlyCreated", created}});
    }

    platform::BackendResult Answer(const std::string& op, const engine::Json& body) {
        if (op == "login/device" || op == "login/social") return SignIn(true);
        // This login does not create an account. Only its existence is checked; the body is not
        // looked at.
        if (op == "login/email")
            return account.exists ? SignIn(false) : Fail("Wrong e-mail or password");
        if (op == "register") {
            // Resets the whole state, title data and kept hands included, so a test that registers
            // must set up its own values afterwards.
            account = {};
            account.exists = true;
            const auto& name = body["displayName"];
            // A null or empty name leaves displayName unset, and player/info then reports null.
            if (name.is_string() && !name.get<std::string>().empty()) account.displayName = name;
            return Ok({{"playerId", "P1"}, {"newlyCreated", true}});
        }
        if (op == "history/list") return Ok(account.handList);
        if (op == "history/hand") {
            // A missing or non-integer id is turned into end(), so it gets the same 404 as an id
            // that is not kept.
            const auto it = body.contains("id") && body["id"].is_number_integer()
                                ? account.hands.find(body["id"].get<long long>())
                                : account.hands.end();
            if (it == account.hands.end()) return Fail("No such hand", "NotFound", 404);
            return Ok(it->second);
        }
        if (op == "history/stats") {
            // Without a usable playerId the key is "", the account's own. That entry must be set
            // too, or even the account's own statistics are refused.
            const std::string who =
                body.contains("playerId") && body["playerId"].is_string() ? body["playerId"] : "";
            const auto it = account.handStats.find(who);
            if (it == account.handStats.end()) return Fail("Not friends", "NotFriends", 403);
            return Ok(it->second);
        }
        if (op == "realtime/token")
            return Ok({{"userId", "P1"}, {"token", "rt"}, {"expiresAt", 1}});
        if (op == "link/social") return Ok(engine::Json::object());
        if (op == "player/info") {
            engine::Json stats = engine::Json::array();
            // Without coins the list stays empty instead of holding a 0, so a client can tell an
            // account with no statistics from one at 0.
            if (account.coins)
                stats.push_back({{"name", "Coins"}, {"value", *account.coins}, {"version", 0}});
            engine::Json data = engine::Json::object();
            for (const auto& [k, v] : account.userData) data[k] = v;
            return Ok({{"playerId", "P1"},
                       {"profile",
                        {{"displayName", account.displayName ? engine::Json(*account.displayName)
                                                             : engine::Json(nullptr)},
                         {"avatarUrl", account.avatarUrl ? engine::Json(*account.avatarUrl)
                                                         : engine::Json(nullptr)},
                         {"lastLoginTime", nullptr}}},
                       {"statistics", stats},
                       {"seatsOpen", account.seatsOpen},
                       {"userData", data}});
        }
        // The balance is the backend's, as on the real one: a write of it is refused, and a
        // device's own balance is taken once, only by an account at 0.
        if (op == "player/statistics") {
            // One Coins entry refuses the whole request. Other statistics are accepted but not
            // stored.
            for (const auto& s : body["statistics"])
                if (s["name"] == "Coins")
                    return Fail("kept by the server", "ServerKeepsChips", 403);
            return Ok(engine::Json::object());
        }
        if (op == "player/deviceBalance") {
            // Checked before the balance, so the order decides the code: after 500 coins were
            // taken, a second try gives DeviceBalanceTaken, although the account now has chips as
            // well.
            if (account.deviceBalanceTaken) return Fail("taken before", "DeviceBalanceTaken", 409);
            // Coins that were never set count as 0, so a new account may take the device's
            // balance.
            if (account.coins.value_or(0) != 0) return Fail("has chips", "AccountHasChips", 409);
            account.coins = body["coins"].get<int>();
            // Set whatever the amount, so taking over a balance of 0 also uses up the one chance.
            account.deviceBalanceTaken = true;
            return Ok({{"coins", *account.coins},
                       {"statistics", {{{"name", "Coins"}, {"value", *account.coins}}}}});
        }
        if (op == "player/data") {
            // Merges into the stored data: keys not in the body keep their values. Each value must
            // be a string, as get throws on another type.
            for (auto it = body["data"].begin(); it != body["data"].end(); ++it)
                account.userData[it.key()] = it->get<std::string>();
            return Ok(engine::Json::object());
        }
        if (op == "player/displayname") {
            if (!body["displayName"].is_string()) return Fail("A display name is required");
            account.displayName = body["displayName"].get<std::string>();
            return Ok({{"displayName", *account.displayName}});
        }
        if (op == "player/avatar") {
            account.avatarUrl = body["avatarUrl"].get<std::string>();
            return Ok(engine::Json::object());
        }
        // Returns the whole title data, whatever the body asks for.
        if (op == "titledata") {
            engine::Json data = engine::Json::object();
            for (const auto& [k, v] : account.titleData) data[k] = v;
            return Ok({{"data", data}});
        }
        // A mistyped or new operation comes back as a failure with its name, not as an empty
        // success.
        return Fail("unknown operation " + op);
    }

    engine::World& _world;
};

// A social network whose person has always just signed in (or cancels), for the linking and
// social sign-in tests.
class FakeSocialSdk final : public platform::SocialSdk {
  public:
    explicit FakeSocialSdk(engine::World& world) : _world(world) {}
    // Read when the posted answer runs, so a test can still change it between the sign-in call and
    // the next step.
    bool cancel = false;
    bool initialized = false;
    // Counted at the call, so a test can tell a sign-in that showed a screen from one that used
    // the current token.
    int signInScreens = 0;
    int nameRequests = 0;
    // A test may set this beforehand to start with a person already signed in.
    std::optional<platform::SocialAccessToken> current;

    bool IsInitialized() const override { return initialized; }
    void Init(std::function<void()> onInitialized, std::function<void(bool)>) override {
        // The flag is set before the callback, which may ask IsInitialized. `this` is captured, so
        // the object must live until the World has run the post.
        _world.Post([this, onInitialized] {
            initialized = true;
            onInitialized();
        });
    }
    void ActivateApp() override {}
    void LogInWithReadPermissions(
        const std::vector<std::string>&,
        std::function<void(const platform::SocialLoginAnswer&)> done) override {
        ++signInScreens;
        _world.Post([this, done] {
            platform::SocialLoginAnswer answer;
            if (cancel) {
                // A cancelled sign-in leaves `current` as it was, so an earlier token stays valid
                // here.
                answer.cancelled = true;
            } else {
                // Stored before `done` is called, so the callback already finds it through
                // CurrentAccessToken.
                current = platform::SocialAccessToken{"social-token", "123"};
                answer.token = current;
            }
            done(answer);
        });
    }
    std::optional<platform::SocialAccessToken> CurrentAccessToken() const override {
        return current;
    }
    void GraphGet(
        const std::string&,
        std::function<void(const std::optional<engine::Json>&, const std::string&)> done) override {
        ++nameRequests;
        // Gives the same name for any path, with an empty error text, and does not check that
        // someone is signed in.
        _world.Post([done] {
            done(engine::Json{{"first_name", "Ada"}, {"last_name", "Lovelace"}}, "");
        });
    }
    void LogOut() override { current.reset(); }
    std::string GraphBaseUrl() const override { return "https://graph.test/"; }

  private:
    engine::World& _world;
};

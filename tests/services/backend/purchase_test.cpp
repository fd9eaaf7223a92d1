// Store purchases credited from their receipts: once, and never from a forged or replayed one.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <tuple>

#include "api_harness.h"

using namespace backend_test;

namespace {

// The stand-in store's receipt, signed here independently of the game's store code.
std::string Receipt(const std::string& secret, const std::string& transaction,
                    const std::string& product, bool tamper = false) {
    // The signature covers store, transaction and product joined by colons, for example
    // "standin:t-1:shortstud.chips.small", so changing any one of them in the JSON afterwards
    // leaves a signature that no longer matches.
    const std::string message = "standin:" + transaction + ":" + product;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // The multi-part form takes a key of any length, where the one-shot call takes a fixed-size
    // key. The secrets used in these tests differ in length.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    // One flipped bit keeps the signature's length and hex form valid, so a refusal has to come
    // from comparing the signature, not from parsing it.
    if (tamper) mac[0] ^= 1;
    // Two digits for each of the 32 bytes and one place for the terminating null that
    // sodium_bin2hex writes: 65 characters.
    char hex[2 * sizeof mac + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return Json{{"store", "standin"},
                {"transactionId", transaction},
                {"productId", product},
                {"signature", hex}}
        .dump();
}

const std::string SMALL = "shortstud.chips.small";  // 10000 chips in the built-in store
const std::string LARGE = "shortstud.chips.large";  // 150000

class PurchaseTest : public ::testing::TestWithParam<Engine> {
  protected:
    // GoogleTest builds a new fixture, and with it a new harness, for each test on each engine.
    ApiHarness h{GetParam()};

    // Reads the balance through the API, as a client would see it. The -1 means that the account
    // has no such statistic, which stays distinct from a balance of 0.
    std::int64_t Coins(const std::string& ticket) {
        // The answer is kept in a local because the loop below walks inside its body; looping over
        // a part of a temporary answer would, before C++23, read it after it was destroyed.
        auto info = h.Call("player/info", Json::object(), ticket);
        for (const auto& s : info.body["statistics"])
            if (s["name"] == "Coins") return s["value"].get<std::int64_t>();
        return -1;
    }
};

TEST_P(PurchaseTest, AReceiptCreditsOnceAsALedgerRow) {
    auto [ticket, player] = h.Guest("buyer");
    // Gives the ledger its first row and a starting balance, so the purchase has to add to it:
    // 2500 + 10000 = 12500. The loyalty credit checked below is 10000, so the granted chips are
    // not part of it.
    h.Grant(player, 2500);
    auto first =
        h.Call("purchase/redeem", Json{{"receipt", Receipt(STORE_SECRET, "t-1", SMALL)}}, ticket);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body["chips"], 10000);
    EXPECT_EQ(first.body["statistics"][0]["value"], 12500);
    EXPECT_EQ(Coins(ticket), 12500);
    // Bought chips count toward the loyalty bonus as moved.
    EXPECT_EQ(h.Call("rewards/loyalty", Json::object(), ticket).body["todayCreditCoins"], 10000);

    auto rows = h.storage->Ledger(player);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, "grant");
    // The row's reference is the store's name and the transaction joined by a colon, and its
    // balance is the one after the credit.
    EXPECT_EQ(std::tie(rows[1].amount, rows[1].reason, rows[1].reference, rows[1].balance),
              std::make_tuple(10000, "purchase", "standin:t-1", 12500));

    // Replayed by the same player or by another one: nothing more.
    auto [other, otherId] = h.Guest("thief");
    for (const auto& who : {ticket, other}) {
        // The same secret, transaction and product give the same signature, so this receipt is
        // identical to the one already redeemed.
        auto again =
            h.Call("purchase/redeem", Json{{"receipt", Receipt(STORE_SECRET, "t-1", SMALL)}}, who);
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(again.code(), "AlreadyRedeemed");
    }
    EXPECT_EQ(Coins(ticket), 12500);
    EXPECT_EQ(h.storage->Ledger(player).size(), 2u);
    // A transaction is spent for every account, not just for the one that redeemed it: the second
    // player gets neither chips nor a row.
    EXPECT_TRUE(h.storage->Ledger(otherId).empty());
    EXPECT_EQ(h.Call("rewards/loyalty", Json::object(), ticket).body["todayCreditCoins"], 10000);

    // A new transaction is a new purchase, on an account with no chips statistic yet too.
    auto second =
        h.Call("purchase/redeem", Json{{"receipt", Receipt(STORE_SECRET, "t-2", LARGE)}}, other);
    EXPECT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(Coins(other), 150000);
}

TEST_P(PurchaseTest, APurchaseOverTheChipLimitIsRefusedBeforeAnythingIsSpent) {
    struct Case {
        std::int64_t balance;
        int status;
        std::string code;
    };
    // The small product adds 10000. From INT32_MAX - 10000 the sum is INT32_MAX, which is
    // accepted; from INT32_MAX - 9999 it would be one more, which is refused.
    const Case cases[] = {
        {INT32_MAX - 10000, 200, ""},  // reaches the limit exactly
        {INT32_MAX - 9999, 409, "BalanceLimit"},
        {INT32_MAX, 409, "BalanceLimit"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        auto [ticket, player] = h.Guest("rich-" + std::to_string(++n));
        h.Grant(player, c.balance);
        // Each case has its own player and transaction, so no case can be refused for what an
        // earlier one redeemed. The receipt is kept because a refused case sends it a second time.
        const Json receipt{{"receipt", Receipt(STORE_SECRET, "near-" + std::to_string(n), SMALL)}};
        auto answer = h.Call("purchase/redeem", receipt, ticket);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.code(), c.code);
        if (c.status == 200) {
            EXPECT_EQ(Coins(ticket), INT32_MAX);
            continue;
        }
        EXPECT_EQ(Coins(ticket), c.balance) << "nothing was credited";
        EXPECT_EQ(h.storage->Ledger(player).size(), 1u) << "nor recorded";
        // The receipt was not used up: once the chips fit, it credits them.
        h.Grant(player, -c.balance);
        // The negative grant has brought the balance to 0. Had the refused attempt recorded the
        // transaction, this call would answer 409 AlreadyRedeemed instead of crediting 10000.
        auto later = h.Call("purchase/redeem", receipt, ticket);
        EXPECT_EQ(later.status, 200) << later.body;
        EXPECT_EQ(Coins(ticket), 10000);
    }
}

TEST_P(PurchaseTest, ForgedAndMalformedReceiptsCreditNothing) {
    auto [ticket, player] = h.Guest("forger");
    struct Case {
        const char* what;
        Json body;
        int status;
        const char* code;
    };
    // These two receipts are signed correctly first and edited afterwards, so each keeps the
    // signature of its unedited content.
    Json otherStore = Json::parse(Receipt(STORE_SECRET, "t-3", SMALL));
    otherStore["store"] = "elsewhere";
    Json swapped = Json::parse(Receipt(STORE_SECRET, "t-4", SMALL));
    swapped["productId"] = LARGE;  // a cheap purchase passed off as a dear one
    // A readable receipt from the known store whose signature does not match gets 403, even when
    // the signature is not hex. An unreadable receipt, an unknown store or a correctly signed
    // product that is not sold gets 400.
    const Case cases[] = {
        {"signed with another secret",
         {{"receipt", Receipt("guessed secret", "t-1", SMALL)}},
         403,
         "InvalidReceipt"},
        {"signature altered",
         {{"receipt", Receipt(STORE_SECRET, "t-1", SMALL, true)}},
         403,
         "InvalidReceipt"},
        {"product swapped after signing", {{"receipt", swapped.dump()}}, 403, "InvalidReceipt"},
        {"not hex",
         {{"receipt", R"({"store":"standin","transactionId":"t","productId":"p",)"
                      R"("signature":"zz"})"}},
         403,
         "InvalidReceipt"},
        {"unknown store", {{"receipt", otherStore.dump()}}, 400, "InvalidReceipt"},
        {"not JSON", {{"receipt", "{receipt"}}, 400, "InvalidReceipt"},
        {"nested too deep", {{"receipt", std::string(100, '[')}}, 400, "InvalidReceipt"},
        {"no receipt", Json::object(), 400, "InvalidRequest"},
        {"signed, but not sold",
         {{"receipt", Receipt(STORE_SECRET, "t-5", "free.chips")}},
         400,
         "UnknownProduct"},
    };
    for (const auto& c : cases) {
        auto a = h.Call("purchase/redeem", c.body, ticket);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_EQ(a.code(), c.code) << c.what;
    }
    // All the cases ran on this one account, so an empty ledger clears every one of them at once.
    EXPECT_TRUE(h.storage->Ledger(player).empty());
    // Without a ticket even a correctly signed receipt is refused, with 401.
    EXPECT_EQ(
        h.Call("purchase/redeem", Json{{"receipt", Receipt(STORE_SECRET, "t-1", SMALL)}}).status,
        401);
    // The refusals are logged without the receipt or its signature.
    for (const auto& line : h.log) EXPECT_EQ(line.find("signature\""), std::string::npos) << line;
}

TEST_P(PurchaseTest, AProductThatGivesNoChipsIsNotSold) {
    TempFolder folder;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the harness below is given the folder.
    std::ofstream(folder.Path() / "Store.json")
        << R"({"_chipProducts":[{"_productId":"free","_value":0,"_price":"$0"},)"
           R"({"_productId":"debt","_value":-500,"_price":"$1"},)"
           R"({"_productId":"fine","_value":700,"_price":"$1"}]})";
    // This test works on its own harness, so its tickets and ledger come from it and not from the
    // fixture's.
    ApiHarness store(GetParam(), ApiHarness::FastLimits(), folder.Path().string());
    auto [ticket, player] = store.Guest("buyer");
    // The loop variable is a std::string so that "t-" + product joins text; two plain literals
    // could not be added.
    for (const std::string product : {"free", "debt"}) {
        auto a =
            store.Call("purchase/redeem",
                       Json{{"receipt", Receipt(STORE_SECRET, "t-" + product, product)}}, ticket);
        EXPECT_EQ(a.status, 400) << product;
        EXPECT_EQ(a.code(), "UnknownProduct") << product;
    }
    EXPECT_TRUE(store.storage->Ledger(player).empty());
    // The product worth 700 is accepted from the same file, so the two refusals above are about
    // their values of 0 and -500.
    EXPECT_EQ(store
                  .Call("purchase/redeem", Json{{"receipt", Receipt(STORE_SECRET, "t-3", "fine")}},
                        ticket)
                  .status,
              200);
}

TEST_P(PurchaseTest, ABackendWithoutAStoreSecretAcceptsNoReceipt) {
    services::backend::BackendOptions options;
    options.database = FreshDatabase(GetParam());
    options.realtimeSecret = REALTIME_SECRET;
    auto api = services::backend::CreateBackend(options);
    // Signing in first gives a real ticket, so the 403 below is about the receipt and not the 401
    // of a caller without one.
    auto login = api->Handle(
        {"login/device", R"({"titleId":"T","deviceId":"d","createAccount":true})", "", "l"});
    auto ticket = Json::parse(login.body)["ticket"].get<std::string>();
    auto reply = api->Handle(
        {"purchase/redeem", Json{{"receipt", Receipt("", "t-1", SMALL)}}.dump(), ticket, "l"});
    EXPECT_EQ(reply.status, 403);
}

TEST_P(PurchaseTest, ADatabaseOfTheFirstSchemaIsMigratedToKeepPurchases) {
    const std::string database = DatabaseAtVersion(GetParam(), 1);
    // Opening the storage is what migrates it: the version read next is already the current one.
    auto storage = services::backend::OpenStorage(database);
    EXPECT_EQ(storage->SchemaVersion(), services::backend::SCHEMA_VERSION);
    auto id = storage->DeviceAccount("d", true, "acct-d", 1)->accountId;
    using services::backend::RedeemOutcome;
    using services::backend::Redemption;
    EXPECT_EQ(storage->RedeemPurchase(id, "standin", "t", SMALL, 10, 2),
              (Redemption{RedeemOutcome::Credited, 10}));
    // Only the last argument differs from the call before, and the purchase still counts as the
    // same one.
    EXPECT_EQ(storage->RedeemPurchase(id, "standin", "t", SMALL, 10, 3),
              (Redemption{RedeemOutcome::AlreadyRedeemed}));
}

// Runs each test above once per engine, with the engine's name as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, PurchaseTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace

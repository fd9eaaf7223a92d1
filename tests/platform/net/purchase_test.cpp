// Purchases the way the game makes them: the stand-in store, the game's Purchaser and resource
// manager, the backend redeemer and the sign-in, against the real backend embedded (as ./play.sh
// runs it) and shortstud-server on loopback. Each "run" is a World of its own over the same
// backend data and the store's pending purchases, as a closed and restarted game would be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "account/backend_redeemer.h"
#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/local/local_backend_service.h"
#include "platform/net/http_backend_service.h"
#include "platform/purchase_service.h"
#include "platform/standin_social_sdk.h"
#include "server/server_app.h"

namespace {

using namespace ZidoDizi;
using Outcome = platform::StandInStore::Outcome;

enum class Where { Embedded, Server };
constexpr const char* SECRET = "the stand-in store's secret, 32 bytes or more";
// The same in each run, so the guest sign-in of a later run finds the account of the earlier one
// and balances can be compared across runs.
constexpr const char* DEVICE = "device-of-the-purchase-test";

// Process id and counter keep folders apart, between processes and between the tests of one
// process: the names end in "-4711-1", then "-4711-2" for process 4711. Anything left under the
// same name by an earlier process is removed first.
std::filesystem::path TempFolder() {
    static int n = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("shortstud-purchase-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// The built-in store's packs (what the backend's default title data sells too).
std::vector<Model::Product> BuiltInStore() {
    // A short-lived World of its own, because the fixture needs the packs before any run exists.
    // The products are returned by value and outlive it.
    engine::World world;
    engine::World::Scope scope(world);
    return Store::Default();
}

using BackendMaker = std::function<std::unique_ptr<platform::BackendService>(engine::World&)>;

// One start of the game: its managers, the store asking `asked`, the backend redeemer.
struct GameRun {
    engine::World world;
    engine::World::Scope scope{world};
    // The three pointers only observe: the backend is moved into the World, the store is handed to
    // the resource manager's side, and the manager is a component. They must not be used after the
    // run ends.
    platform::BackendService* service = nullptr;
    PokerBackendManager* manager = nullptr;
    platform::StandInStore* store = nullptr;
    // Answers are held back here until the test gives one, which lets it choose the outcome after
    // the purchase has been started.
    std::vector<std::function<void(Outcome)>> asked;
    std::vector<int> earned;  // EarnedCoins, which feeds the loyalty bonus
    // Declared after `earned`, so it is destroyed first, while the vector its callback writes to
    // still exists.
    engine::ScopedConnection earnedConnection;

    // Puts the services in place first and creates the managers after them, so that the managers
    // find the test's services and not others. `pending` is read and rewritten through the pointer
    // and has to outlive the run.
    GameRun(const BackendMaker& backend, std::string* pending) {
        auto made = backend(world);
        service = made.get();
        platform::BackendService::Install(world, std::move(made));
        world.App().SetDeviceUniqueIdentifier(DEVICE);
        platform::SocialSdk::Install(
            world, std::make_unique<platform::StandInSocialSdk>(world, "https://graph.invalid/"));
        // The factory captures `this` because it also fills in `store`, which stays null until the
        // factory has been called.
        ResourceManager::UsePurchaseService(world, [this, pending] {
            std::map<std::string, std::string> prices;
            for (const auto& p : Store::Default()) prices[p.ProductId()] = p.Price();
            auto store = std::make_unique<platform::StandInStore>(
                world, SECRET,
                [this](const std::string&, std::function<void(Outcome)> answer) {
                    asked.push_back(std::move(answer));
                },
                prices,
                platform::StandInStore::PendingStore{
                    [pending] { return *pending; },
                    [pending](const std::string& text) { *pending = text; }});
            this->store = store.get();
            return store;
        });
        // Connected before the managers exist, so coins credited early in the run are counted too.
        earnedConnection =
            ResourceManager::EarnedCoins().Connect([this](int c) { earned.push_back(c); });
        engine::GameObject* managers = world.CreateObject("Managers");
        manager = managers->AddComponent<PokerBackendManager>();
        managers->AddComponent<FacebookManager>();
        auto* resources = managers->AddComponent<ResourceManager>();
        // Set before the first frame, so a purchase the store hands over at start already has a
        // redeemer.
        resources->Purchaser()->SetRedeemer(RedeemThroughBackend());
        Frames(3);
    }
    // Takes the backend out while the other members still exist; they are destroyed only after
    // this body has run.
    ~GameRun() { platform::BackendService::Install(world, nullptr); }

    // Waits for the backend before each step, so that a count of frames means progress and does
    // not depend on how fast the backend answers.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            service->WaitIdle(10000);
            world.Step(0.016);
        }
    }
    // Checks before the first frame, so a condition that already holds costs none, and gives up
    // after 400 frames. The condition is evaluated once more for the result, so it should be
    // harmless to repeat.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) Frames(1);
        return done();
    }
    void SignIn() {
        bool done = false;
        manager->LogInAsGuest("Buyer", [&](std::optional<BackendError> e) {
            EXPECT_FALSE(e) << e->ErrorMessage;
            done = true;
        });
        // A failed assertion leaves only this method; the calling test goes on.
        ASSERT_TRUE(Until([&] { return done; }));
        Frames(5);  // what waited for the sign-in, and its answer
    }
    // The account's "Coins" as the backend keeps it.
    int StoredCoins() {
        // Stays empty when the reply has no "Coins" entry. The wait then runs out and the result
        // is -1, which cannot be mistaken for a balance of 0.
        std::optional<int> coins;
        service->Send("player/info", engine::Json::object(), [&](const platform::BackendResult& r) {
            ASSERT_TRUE(r.Ok());
            for (const auto& s : r.reply["statistics"])
                if (s["name"] == "Coins") coins = s["value"].get<int>();
        });
        EXPECT_TRUE(Until([&] { return coins.has_value(); }));
        return coins.value_or(-1);
    }
    // Buys the first pack of the store and answers the store's question with `outcome`. The result
    // comes through a pointer because it may arrive in a later frame or, for a purchase approved
    // while closed, not at all in this run.
    void Buy(Outcome outcome, std::optional<bool>* result) {
        const std::size_t before = asked.size();
        ResourceManager::BuyProduct(Store::Default().front().ProductId(),
                                    [result](bool ok) { *result = ok; });
        // The question must have been asked within the call, and once. Otherwise the last entry
        // would be missing or belong to an earlier purchase.
        ASSERT_EQ(asked.size(), before + 1);
        asked.back()(outcome);
        Frames(5);
    }
};

// Runs each test once per backend kind. The data folder and the pending purchases belong to the
// fixture and not to a run, which is what lets a test end one GameRun and start another over the
// same state.
struct Purchases : ::testing::TestWithParam<Where> {
    std::filesystem::path data = TempFolder();
    std::unique_ptr<server::ServerApp> app;
    std::string pending;  // the store's purchases that were not confirmed, kept across runs
    // The first pack, which is also the one GameRun::Buy orders, so its value is the expected
    // credit.
    const Model::Product product = BuiltInStore().front();
    BackendMaker backend;

    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        if (GetParam() == Where::Embedded) {
            // Each run opens the backend anew over the same folder, so accounts and redeemed
            // receipts have to come back from disk.
            backend = [this](engine::World& world) -> std::unique_ptr<platform::BackendService> {
                std::string error;
                auto made =
                    platform::local::OpenEmbeddedBackend(world, data.string(), error, SECRET);
                EXPECT_TRUE(made) << error;
                return made;
            };
            return;
        }
        // The server takes its store secret from the environment, as an operator would give it.
        auto loaded = server::LoadConfig(
            {"shortstud-server", "--listen", "127.0.0.1:0", "--data", data.string(), "--threads",
             "2"},
            [](const char* name) -> const char* {
                // Any other variable reads as unset, so the environment of the machine running the
                // test cannot change the configuration.
                return std::string(name) == "SHORTSTUD_STORE_SECRET" ? SECRET : nullptr;
            });
        ASSERT_TRUE(loaded.config) << loaded.message;
        app = std::make_unique<server::ServerApp>(
            *loaded.config,
            [](const services::backend::BackendOptions& o) {
                return services::backend::CreateBackend(o);
            },
            [](const std::string&) {});
        app->Start();
        // Starting does not mean the backend is ready, so the first run waits for it here.
        ASSERT_TRUE(app->WaitForBackend(std::chrono::seconds(20)));
        // The configuration asked for port 0, so the address can only be built after the start.
        const std::string url = "http://127.0.0.1:" + std::to_string(app->Endpoint().port());
        // The url is captured by value because the maker is called after SetUp has returned.
        // Unlike the embedded case, the server lives on between runs and only the client is new.
        backend = [url](engine::World& world) -> std::unique_ptr<platform::BackendService> {
            return std::make_unique<platform::net::HttpBackendService>(
                world, platform::net::HttpBackendOptions{url});
        };
    }
    void TearDown() override {
        // There is no server in the embedded case. Where there is one, it is stopped and waited
        // for before its data folder is deleted.
        if (app) {
            app->Stop();
            app->Wait();
        }
        std::filesystem::remove_all(data);
        engine::LogSinks::SetStderr(true);
    }
    std::unique_ptr<GameRun> Start() { return std::make_unique<GameRun>(backend, &pending); }
};

TEST_P(Purchases, ABuyIsCreditedOnceByTheBackendAndTheBalanceShownIsTheStoredOne) {
    auto run = Start();
    run->SignIn();
    const int before = ResourceManager::Coins();
    std::optional<bool> result;
    run->Buy(Outcome::Approve, &result);
    ASSERT_TRUE(run->Until([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(ResourceManager::Coins(), before + product.Value());
    EXPECT_EQ(run->StoredCoins(), ResourceManager::Coins());
    // A single entry shows that the purchase raised the event once; a double credit would leave
    // two.
    EXPECT_EQ(run->earned, std::vector<int>{product.Value()});
    EXPECT_TRUE(run->store->PendingPurchases().empty());

    // Declined and cancelled purchases reach nothing.
    for (Outcome o : {Outcome::Decline, Outcome::Cancel}) {
        // Clears the earlier answer, so it cannot be taken for the answer to this purchase.
        result.reset();
        run->Buy(o, &result);
        // An empty optional is not equal to false, so this also requires that an answer came.
        EXPECT_EQ(result, false);
    }
    EXPECT_EQ(run->StoredCoins(), before + product.Value());
}

TEST_P(Purchases, APurchaseApprovedWhileTheGameWasClosedIsCreditedOnceAtTheNextStart) {
    int stored = 0;
    {
        auto run = Start();
        run->SignIn();
        std::optional<bool> result;
        run->Buy(Outcome::ApproveWhileClosed, &result);
        EXPECT_FALSE(result.has_value());  // the game went away before hearing
        // Read after the approval but before any credit, so the next run is expected to end at
        // this balance plus one pack.
        stored = run->StoredCoins();
    }
    // The store wrote its list through `pending`, so the purchase is still there after the run has
    // been destroyed.
    ASSERT_NE(pending.find(product.ProductId()), std::string::npos);
    const std::string leftOver = pending;

    {
        // The store hands the purchase over at start; it waits for the sign-in.
        auto run = Start();
        // Frames without a sign-in: the purchase has to stay pending, neither credited nor
        // dropped.
        run->Frames(10);
        EXPECT_EQ(run->store->PendingPurchases().size(), 1u);
        run->SignIn();
        EXPECT_EQ(ResourceManager::Coins(), stored + product.Value());
        EXPECT_EQ(run->StoredCoins(), stored + product.Value());
        EXPECT_EQ(run->earned, std::vector<int>{product.Value()});
        EXPECT_TRUE(run->store->PendingPurchases().empty());
    }
    // Confirming the purchase made the store write its list again, now as an empty array.
    EXPECT_EQ(pending, "[]");

    // The same receipt offered again (a store that replays it, or a copied file): nothing.
    pending = leftOver;
    {
        auto run = Start();
        run->SignIn();
        EXPECT_EQ(ResourceManager::Coins(), stored + product.Value());
        EXPECT_EQ(run->StoredCoins(), stored + product.Value());
        // The balance alone would not show an event raised for a refused receipt; this does.
        EXPECT_TRUE(run->earned.empty());
        EXPECT_TRUE(run->store->PendingPurchases().empty());  // refused for good: confirmed
    }
}

TEST_P(Purchases, AForgedReceiptCreditsNothingAndIsNotOfferedAgain) {
    const std::string id = product.ProductId();
    std::string dearest;  // the pack with the most chips, for a receipt altered to name it
    int most = 0;
    for (const auto& p : BuiltInStore())
        if (p.Value() > most) {
            most = p.Value();
            dearest = p.ProductId();
        }
    auto receipt = [](const std::string& secret, const std::string& tx, const std::string& pid) {
        return platform::StandInStore::SignReceipt(secret, tx, pid);
    };
    // Signed correctly for the first pack and changed afterwards, so the text names a dearer pack
    // than the signature was made for.
    auto altered = engine::ParseJson(receipt(SECRET, "t-altered", id));
    ASSERT_TRUE(altered);
    (*altered)["productId"] = dearest;
    auto otherStore = engine::ParseJson(receipt(SECRET, "t-store", id));
    (*otherStore)["store"] = "elsewhere";
    struct Case {
        const char* what;
        std::string receipt;
    };
    // Each case breaks one thing and leaves the rest believable: the signing secret, the product,
    // the store's name, a product signed properly but not on sale, and JSON that stops halfway.
    const Case cases[] = {
        {"signed with another secret", receipt("a guessed secret of 32 bytes or more", "t-1", id)},
        {"another product than signed", altered->dump()},
        {"another store", otherStore->dump()},
        {"a product that is not sold", receipt(SECRET, "t-2", "free.chips")},
        {"unreadable", "{\"store\":"},
    };
    // The first run creates the account and fixes the balance that all cases are measured against.
    int stored = 0;
    {
        auto run = Start();
        run->SignIn();
        stored = run->StoredCoins();
    }
    for (const auto& c : cases) {
        // The outer record is well formed and names a real product; only the receipt inside is
        // bad. The refusal therefore has to come from checking the receipt.
        engine::Json list = engine::Json::array(
            {{{"productId", id}, {"transactionId", "t"}, {"receipt", c.receipt}}});
        pending = list.dump();
        auto run = Start();
        run->SignIn();
        EXPECT_EQ(run->StoredCoins(), stored) << c.what;
        EXPECT_EQ(ResourceManager::Coins(), stored) << c.what;
        EXPECT_TRUE(run->earned.empty()) << c.what;
        // A refused receipt is still confirmed to the store, or it would come back at each start.
        EXPECT_TRUE(run->store->PendingPurchases().empty()) << c.what;
    }
}

// Gives the tests readable names, such as Backends/Purchases.<test>/Server, in place of an index.
// The names may hold only letters, digits and underscores.
std::string Name(const ::testing::TestParamInfo<Where>& info) {
    return info.param == Where::Embedded ? "Embedded" : "Server";
}
INSTANTIATE_TEST_SUITE_P(Backends, Purchases, ::testing::Values(Where::Embedded, Where::Server),
                         Name);

}  // namespace

// The operator's ledger commands: in-process on a SQLite file in the server's data folder and on
// PostgreSQL, and once as the shortstud-server process.
#include "server/ledger_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "server_harness.h"
#include "server_process.h"
#include "services/backend/storage.h"

namespace server::testing {
namespace {

using services::backend::ChipReason;

// Runs the ledger and grant commands on accounts written straight through the storage layer, then
// checks the exit status, the text and the rows that are left. The fixture's tests run once per
// engine: MakeAccounts prepares the database, Ledger and Grant call the commands in-process with
// captured streams, and the storage is opened again to see what really changed. Times count from
// this fixed moment, and a grant is told the time, so the printed dates can be compared exactly.
// The last test goes through the real process instead.
constexpr std::int64_t NOW = 1'700'000'000;  // 2023-11-14T22:13:20Z

// The status is 0 when the command did its work, 1 when the database or the account stands in the
// way, and 2 when the words or settings make no valid command.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// One engine's database, found by the commands through the server's own settings: the data
// folder on the command line for SQLite, the address in the environment for PostgreSQL.
class LedgerCommandTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // The name of a parameterised test ends in its engine, so the two runs of one test get
        // different folders.
        _data = TempFolder(std::string("ledger-command-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // For SQLite this must be the file name the commands look for in the data folder, or the
        // test would prepare one database and the commands open another.
        _database = Postgres() ? PostgresTestDatabase() : (_data / "shortstud.db").string();
        // Without a PostgreSQL address the test fails; it is not skipped.
        ASSERT_FALSE(_database.empty());
        if (Postgres()) _environment.values["SHORTSTUD_DATABASE"] = _database;
    }

    bool Postgres() const { return GetParam(); }

    // What a server left: Ann with her device's balance, a purchase and a grant whose text would
    // move a terminal's cursor.
    void MakeAccounts() {
        auto storage = services::backend::OpenStorage(_database);
        ASSERT_EQ(storage->DeviceAccount("ann-device", true, "acct-ann", NOW)->accountId,
                  "acct-ann");
        // The three rows add up as 2500, then 12500, then 12000, and carry the times NOW, NOW + 1
        // and NOW + 62. The listing test expects just these numbers.
        storage->ClaimDeviceBalance("acct-ann", 2500, NOW);
        storage->RedeemPurchase("acct-ann", "standin", "t-1", "p", 10000, NOW + 1);
        storage->MoveChips("acct-ann", -500, ChipReason::Grant, "ticket 7\n\x1b[2J\\", NOW + 62);
    }

    // The data folder goes first, for PostgreSQL too; there the database comes from the
    // environment set in SetUp.
    std::vector<std::string> WithData(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data", _data.string()});
        return args;
    }

    Outcome Ledger(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        int status = RunLedger(WithData(args), _environment.Get(), out, err);
        return {status, out.str(), err.str()};
    }
    // An hour after NOW by default, so grants are dated 23:13:20 and are later than the rows of
    // MakeAccounts.
    Outcome Grant(const std::vector<std::string>& args, std::int64_t now = NOW + 3600) {
        std::ostringstream out, err;
        int status = RunGrant(WithData(args), _environment.Get(), out, err, now);
        return {status, out.str(), err.str()};
    }

    std::filesystem::path _data;
    std::string _database;
    FakeEnvironment _environment;
};

TEST_P(LedgerCommandTest, TheLedgerListsAnAccountsRowsAndItsBalance) {
    MakeAccounts();
    const auto run = Ledger({"acct-ann"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the whole output, tabs included. The line break and the escape byte come out as
    // \x0a and \x1b, so a reference can neither break the table nor steer the terminal. The
    // backslash is doubled, so a typed "\x0a" can't be taken for an escaped byte.
    EXPECT_EQ(run.out,
              "time\tamount\treason\treference\tbalance\n"
              "2023-11-14T22:13:20Z\t+2500\tdevice-balance\tfirst-sign-in\t2500\n"
              "2023-11-14T22:13:21Z\t+10000\tpurchase\tstandin:t-1\t12500\n"
              "2023-11-14T22:14:22Z\t-500\tgrant\tticket 7\\x0a\\x1b[2J\\\\\t12000\n"
              "balance\t12000\n");
    EXPECT_EQ(run.err, "");
}

TEST_P(LedgerCommandTest, AnUnknownAccountIsNamedAndExitsWithOne) {
    MakeAccounts();
    // Both commands run before the first check, so the storage check below covers the two
    // together.
    for (const auto& run : {Ledger({"acct-nobody"}), Grant({"acct-nobody", "500", "ticket 1"})}) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("no account \"acct-nobody\""), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    auto storage = services::backend::OpenStorage(_database);
    // Asking about an account, or granting to it, must not create it.
    EXPECT_FALSE(storage->Account("acct-nobody"));
    EXPECT_TRUE(storage->Ledger("acct-nobody").empty());
}

// The cases run in order on one account, and each builds on the balance the earlier ones left.
TEST_P(LedgerCommandTest, AGrantIsOneRowWithTheOperatorsTextAndTheLedgerShowsIt) {
    MakeAccounts();
    struct Case {
        std::string amount;
        std::string text;
        int status;
        std::string said;  // on standard output when done, else on standard error
    };
    const std::string tooLong(services::backend::MAX_REFERENCE_BYTES + 1, 'x');
    // The balance starts at 12000. +500 makes 12500, so taking 12501 is refused and taking 12500
    // leaves 0; then 2147483647 fills the account and 1 more is too much. The text works as a key:
    // "ticket 1" can't be used twice, whereas "ticket 2" goes through after its refusal, since a
    // refused grant leaves no row. -2147483648 is out of range as well, so the limits are the same
    // on both sides of zero.
    const Case cases[] = {
        {"+500", "ticket 1", 0, "granted +500 to acct-ann: balance 12500\n"},
        {"500", "ticket 1", 1, "recorded for the account already"},
        {"-12501", "ticket 2", 1, "the account holds 12500 chips: taking 12501 would leave it"},
        {"-12500", "ticket 2", 0, "granted -12500 to acct-ann: balance 0\n"},
        {"2147483647", "ticket 3", 0, "balance 2147483647\n"},
        {"1", "ticket 4", 1, "over 2147483647"},
        {"0", "ticket 5", 2, "not 0"},
        {"2147483648", "ticket 5", 2, "AMOUNT must be"},
        {"-2147483648", "ticket 5", 2, "AMOUNT must be"},
        {"12 chips", "ticket 5", 2, "AMOUNT must be"},
        {"", "ticket 5", 2, "AMOUNT must be"},
        {"5", "", 2, "1 to 256 bytes"},
        {"5", tooLong, 2, "1 to 256 bytes"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters so that the overlong text doesn't flood the trace.
        SCOPED_TRACE(c.amount + " " + c.text.substr(0, 20));
        const auto run = Grant({"acct-ann", c.amount, c.text});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const auto& said = c.status == 0 ? run.out : run.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // Only the three grants that were done are rows, each with its text.
    const auto listing = Ledger({"acct-ann"});
    EXPECT_EQ(listing.status, 0);
    // "ticket 7" is in the last row of MakeAccounts, so the search begins just before the new
    // grants.
    const std::string rows = listing.out.substr(listing.out.find("ticket 7"));
    EXPECT_NE(rows.find("\t+500\tgrant\tticket 1\t12500\n"
                        "2023-11-14T23:13:20Z\t-12500\tgrant\tticket 2\t0\n"
                        "2023-11-14T23:13:20Z\t+2147483647\tgrant\tticket 3\t2147483647\n"
                        "balance\t2147483647\n"),
              std::string::npos)
        << listing.out;
    auto storage = services::backend::OpenStorage(_database);
    // Three rows from MakeAccounts and three grants.
    EXPECT_EQ(storage->Ledger("acct-ann").size(), 6u);
}

TEST_P(LedgerCommandTest, WordsAndSettingsThatDoNotMakeACommandExitWithTwo) {
    MakeAccounts();
    // Just somewhere for the direct calls to write; this test looks at the status alone.
    std::ostringstream out, err;
    const FakeEnvironment none;
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"ledger without an account", [&] { return Ledger({}).status; }},
        {"ledger with two",
         [&] {
             return Ledger({"acct-ann", "acct-bob"}).status;
         }},
        {"grant without a text",
         [&] {
             return Grant({"acct-ann", "5"}).status;
         }},
        {"an option the command does not have",
         [&] {
             return Ledger({"--listen", "127.0.0.1:1", "acct-ann"}).status;
         }},
        {"no data folder anywhere", [&] { return RunLedger({"acct-ann"}, none.Get(), out, err); }},
        {"a config file that is not there",
         [&] {
             return RunLedger({"--config", (_data / "none.conf").string(), "acct-ann"}, none.Get(),
                              out, err);
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), 2) << c.what;
    // The rows of MakeAccounts are untouched.
    EXPECT_EQ(services::backend::OpenStorage(_database)->Ledger("acct-ann").size(), 3u);
}

// MakeAccounts is left out on purpose. A mistyped folder should give an error and not a new, empty
// database.
TEST_P(LedgerCommandTest, NeitherCommandMakesADatabaseThatIsNotThere) {
    for (const auto& run : {Ledger({"acct-ann"}), Grant({"acct-ann", "500", "ticket 1"})}) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot use the database"), std::string::npos) << run.err;
    }
    if (!Postgres()) {
        EXPECT_FALSE(std::filesystem::exists(_database));
    }
}

// These names become the end of each test's name, and through it part of the folder's name in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Engines, LedgerCommandTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

// The sub-commands as an operator types them, through the server's own main.
TEST(LedgerCommandProcess, GrantThenLedgerAndAnUnknownAccount) {
    // The block below closes the storage before the commands open the same file from another
    // process.
    const auto data = TempFolder("ledger-process");
    {
        auto storage = services::backend::OpenStorage((data / "shortstud.db").string());
        storage->DeviceAccount("bob-device", true, "acct-bob", NOW);
    }
    auto run = [&](std::vector<std::string> args) {
        // The folder is passed by the environment here, where the tests above use "--data".
        ServerProcess command(std::move(args), {"SHORTSTUD_DATA=" + data.string()});
        auto status = command.WaitForExit(std::chrono::seconds(20));
        // -1 stands for a process that had not ended after 20 seconds; it matches no expected
        // status.
        return std::make_pair(status.value_or(-1), command.Log());
    };
    auto [granted, grantLog] = run({"grant", "acct-bob", "750", "welcome back"});
    EXPECT_EQ(granted, 0);
    auto [listed, listing] = run({"ledger", "acct-bob"});
    EXPECT_EQ(listed, 0);
    // A heading, one row and the balance: the new account had no chips before the grant.
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_NE(listing[1].find("\t+750\tgrant\twelcome back\t750"), std::string::npos) << listing[1];
    EXPECT_EQ(listing[2], "balance\t750");
    auto [unknown, unknownLog] = run({"ledger", "acct-nobody"});
    EXPECT_EQ(unknown, 1);
    ASSERT_FALSE(unknownLog.empty());
    EXPECT_NE(unknownLog[0].find("no account"), std::string::npos);
}

}  // namespace
}  // namespace server::testing

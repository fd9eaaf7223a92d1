/*
 * Gives an operator two commands that work directly on the server's database: one prints an
 * account's chips ledger, the other adds or takes chips. Both run the same sequence through a
 * shared helper: declare the positional words, parse them, open the database from the resolved
 * settings, then make the storage calls inside a try block. Results go to `out` and complaints to
 * `err`, so the output can be piped. The exit status is 0 for success or help, 2 for bad words or
 * settings, and 1 when the database fails or the request is refused.
 */
#include "server/ledger_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "services/backend/storage.h"

namespace server {
namespace {

using services::backend::ChipMoveOutcome;
using services::backend::Storage;
using services::backend::StorageAccess;

// What the two commands share: where the server's settings are, and the database they name.
class LedgerCommand {
  public:
    // The parser keeps references to `_configFile` and to the entries of `_cli`, and writes
    // through them during Parse. Entries of a std::map stay at their address when others are
    // inserted, so adding "database" does not disturb "data"; a container that relocates its
    // elements would leave the parser with dangling references.
    LedgerCommand(const char* name, const std::string& description)
        : _name(name), _app(description) {
        _app.add_option("--config", _configFile, "the server's config file");
        _app.add_option("--data", _cli["data"], "the server's data folder");
        _app.add_option("--database", _cli["database"],
                        "postgresql://... or a SQLite file (default DATA/shortstud.db)");
    }

    CLI::App& App() { return _app; }

    // The exit status when the command ends here: after its help, or a mistake in the words.
    std::optional<int> Parse(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err) {
        // The command's name fills the slot of the program name, which the parser does not treat
        // as an argument; without it the first real word would be lost. The pointers borrow from
        // `args`, which outlives the call.
        std::vector<const char*> argv{_name};
        for (const auto& a : args) argv.push_back(a.c_str());
        try {
            _app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::CallForHelp&) {
            // CallForHelp derives from ParseError, so its handler has to come first, or a request
            // for help would be reported as a mistake with status 2.
            out << _app.help();
            return 0;
        } catch (const CLI::ParseError& e) {
            Error(err) << e.what() << "\n";
            return 2;
        }
        return std::nullopt;
    }

    // The database of the server's settings, or null with `status` set after saying why.
    std::unique_ptr<Storage> Open(const Environment& environment, StorageAccess access,
                                  std::ostream& err, int& status) {
        // Reads what Parse stored in `_cli` and `_configFile`, so Parse must have run before, or
        // the command line's options would have no effect.
        auto settings = ResolveConfig(_cli, _configFile, environment);
        if (!settings.config) {
            Error(err) << settings.message << "\n";
            status = 2;
            return nullptr;
        }
        for (const auto& warning : settings.warnings) Error(err) << "warning: " << warning << "\n";
        try {
            return services::backend::OpenStorage(settings.config->database, access);
        } catch (const std::exception& e) {
            // The messages name the file or the host, never a password.
            Error(err) << "cannot use the database " << RedactDatabase(settings.config->database)
                       << ": " << e.what() << "\n";
            // Status 1 separates a database that could not be opened from settings that could not
            // be resolved, which give 2.
            status = 1;
            return nullptr;
        }
    }

    std::ostream& Error(std::ostream& err) const {
        return err << "shortstud-server " << _name << ": ";
    }

  private:
    // Only the pointer is kept, so the name must outlive the command; both callers pass a literal.
    const char* _name;
    CLI::App _app;
    std::string _configFile;
    std::map<std::string, std::string> _cli;
};

// Texts from the database as the terminal shows them: control characters (C0, DEL and C1, which
// a terminal may obey) and the backslash written as escapes, so that no reference can move the
// cursor, split a line or pass for another column.
std::string Printable(const std::string& text) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative: they would pass the `< 0x20` test
        // and give negative indexes into HEX.
        const auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 characters U+0080 to U+009F are the byte 0xc2 followed by 0x80 to 0x9f.
        // The length is checked before the second byte is read.
        const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (c1) {
            const auto code = static_cast<unsigned char>(text[++i]);
            out += std::string("\\u00") + HEX[code >> 4] + HEX[code & 15];
        } else if (c < 0x20 || c == 0x7f) {
            out += std::string("\\x") + HEX[c >> 4] + HEX[c & 15];
        } else if (c == '\\') {
            // Doubling keeps the output unambiguous: a tab becomes \x09, while a text that really
            // contains those four characters becomes \\x09.
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Falls back to the plain number when the time cannot be converted, so a strange value in a row
// still shows. For example, 86400 gives 1970-01-02T00:00:00Z.
std::string UtcTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32];
    if (!gmtime_r(&t, &parts) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts))
        return std::to_string(seconds);
    return text;
}

// 250 gives "+250" and -250 gives "-250"; zero gets no sign.
std::string Signed(std::int64_t amount) {
    return (amount > 0 ? "+" : "") + std::to_string(amount);
}

// An account without a chips statistic counts as holding 0.
std::int64_t Balance(Storage& storage, const std::string& accountId) {
    for (const auto& s : storage.Statistics(accountId))
        if (s.name == services::backend::CHIPS_STATISTIC) return s.value;
    return 0;
}

// A whole number of chips, "+" allowed, not 0, at most what an account can hold either way.
std::optional<std::int64_t> ParseAmount(std::string text) {
    // std::from_chars accepts a minus sign but no plus, so one leading "+" is removed first:
    // "+500" is read as 500, while "++5" is still refused.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    std::int64_t amount = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    // from_chars stops at the first character that does not fit, so comparing `end` refuses
    // "12abc" instead of reading it as 12. A number too large for 64 bits sets `error`.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || amount == 0 ||
        amount > services::backend::MAX_CHIPS || amount < -services::backend::MAX_CHIPS)
        return std::nullopt;
    return amount;
}

}  // namespace

int RunLedger(const std::vector<std::string>& args, const Environment& environment,
              std::ostream& out, std::ostream& err) {
    LedgerCommand command("ledger",
                          "shortstud-server ledger: lists an account's chips ledger (time, "
                          "amount, reason, reference, balance after) and its balance, from the "
                          "server's database, read-only.");
    std::string accountId;
    command.App().add_option("account", accountId, "the player id")->required();
    // The optional tells "ended with status 0", as after help, from "carry on"; a plain int could
    // not.
    if (auto status = command.Parse(args, out, err)) return *status;
    int status = 0;
    auto storage = command.Open(environment, StorageAccess::ReadOnly, err, status);
    if (!storage) return status;
    try {
        // Checked first so that a mistyped id is an error rather than a table without rows.
        if (!storage->Account(accountId)) {
            command.Error(err) << "no account \"" << Printable(accountId) << "\"\n";
            return 1;
        }
        const auto rows = storage->Ledger(accountId);
        // Taken from the account's statistic and not from the last row, so there is a balance to
        // print even when the ledger is empty.
        const auto balance = Balance(*storage, accountId);
        out << "time\tamount\treason\treference\tbalance\n";
        for (const auto& row : rows)
            out << UtcTime(row.time) << '\t' << Signed(row.amount) << '\t' << Printable(row.reason)
                << '\t' << Printable(row.reference) << '\t' << row.balance << '\n';
        out << "balance\t" << balance << '\n';
        return 0;
    } catch (const std::exception& e) {
        command.Error(err) << "the database failed: " << e.what() << "\n";
        return 1;
    }
}

int RunGrant(const std::vector<std::string>& args, const Environment& environment,
             std::ostream& out, std::ostream& err, std::int64_t now) {
    LedgerCommand command(
        "grant",
        "shortstud-server grant: gives an account chips (or takes them, with a negative "
        "amount) as a \"grant\" row of its ledger, in the server's database. The text is the "
        "row's reference and says why; each grant of an account needs a text of its own, so "
        "that a command run twice grants once.");
    std::string accountId, amountText, text;
    command.App().add_option("account", accountId, "the player id")->required();
    // Bound as a string so that ParseAmount decides what is valid and the message can state the
    // range.
    command.App().add_option("amount", amountText, "chips, signed")->required();
    command.App()
        .add_option("text", text, "why (1 to 256 bytes): a ticket number, say")
        ->required();
    if (auto status = command.Parse(args, out, err)) return *status;
    const auto amount = ParseAmount(amountText);
    if (!amount) {
        command.Error(err) << "AMOUNT must be a whole number of chips from -"
                           << services::backend::MAX_CHIPS << " to " << services::backend::MAX_CHIPS
                           << ", not 0\n";
        return 2;
    }
    // The limit counts bytes, not characters: "é" in UTF-8 uses two. Like the amount, the text is
    // checked before the database is opened.
    if (text.empty() || text.size() > services::backend::MAX_REFERENCE_BYTES) {
        command.Error(err) << "the text must be 1 to " << services::backend::MAX_REFERENCE_BYTES
                           << " bytes\n";
        return 2;
    }
    int status = 0;
    auto storage = command.Open(environment, StorageAccess::Operator, err, status);
    if (!storage) return status;
    try {
        // Unknown accounts, limits and repeated texts all come back as outcomes of this one call,
        // so nothing is looked up beforehand.
        const auto move =
            storage->MoveChips(accountId, *amount, services::backend::ChipReason::Grant, text, now);
        // Only Moved returns from inside the switch. The refusals explain themselves, then break
        // to the shared last line and status 1; that includes a repeated grant, so a script sees
        // the second run fail.
        switch (move.outcome) {
            case ChipMoveOutcome::Moved:
                out << "granted " << Signed(*amount) << " to " << Printable(accountId)
                    << ": balance " << move.balance << "\n";
                return 0;
            case ChipMoveOutcome::UnknownAccount:
                command.Error(err) << "no account \"" << Printable(accountId) << "\"\n";
                break;
            case ChipMoveOutcome::OverBalance:
                // The amount is negative here and is negated for the message: with 300 held and
                // -500 asked, it says taking 500. ParseAmount's range keeps the negation from
                // overflowing.
                command.Error(err) << "the account holds " << move.balance << " chips: taking "
                                   << -*amount << " would leave it below 0\n";
                break;
            case ChipMoveOutcome::OverLimit:
                command.Error(err) << "the account holds " << move.balance
                                   << " chips: the grant would take it over "
                                   << services::backend::MAX_CHIPS << "\n";
                break;
            case ChipMoveOutcome::AlreadyRecorded:
                command.Error(err) << "a grant with this text is recorded for the account "
                                      "already (give each grant a text of its own)\n";
                break;
        }
        command.Error(err) << "nothing was recorded\n";
        return 1;
    } catch (const std::exception& e) {
        // Unlike the refusals, this path does not say that nothing was recorded, since an
        // exception alone does not tell how far the move got.
        command.Error(err) << "the database failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace server

#include "app/replay_command.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/command_output.h"
#include "app/rules_results.h"
#include "table/rules/game_record.h"

namespace app {
namespace {

constexpr const char* WHO = "shortstud replay";
constexpr int BAD_INPUT = 2;
// A record is a few kilobytes; anything far past that is not one.
constexpr std::size_t MAX_RECORD_BYTES = 4 * 1024 * 1024;

bool ReadAll(const std::string& path, std::string& text, std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            error = "cannot read " + path;
            return false;
        }
        in = &file;
    }
    std::ostringstream buffer;
    char chunk[64 * 1024];
    while (in->read(chunk, sizeof chunk) || in->gcount() > 0) {
        buffer.write(chunk, in->gcount());
        if (buffer.tellp() > static_cast<std::streamoff>(MAX_RECORD_BYTES)) {
            error = path + " is too large for a game record";
            return false;
        }
    }
    if (in->bad()) {
        error = "cannot read " + path;
        return false;
    }
    text = std::move(buffer).str();
    return true;
}

// The line `simulate --json` writes for the game, or an error for people.
bool ReplayOne(const std::string& path, std::string& line, std::string& error) {
    std::string text;
    if (!ReadAll(path, text, error)) return false;
    std::string why;
    auto record = ZidoDizi::Rules::RecordFromText(text, &why);
    if (!record) {
        error = path + ": " + why;
        return false;
    }
    auto replayed = ZidoDizi::Rules::Replay(*record, &why);
    if (!replayed) {
        error = path + ": " + why;
        return false;
    }
    for (const auto& event : replayed->events)
        if (const auto* settled = std::get_if<ZidoDizi::Rules::GameSettled>(&event)) {
            line = engine::ToJsonText(
                SimulatedResult(record->game, *settled, replayed->table).ToJson());
            return true;
        }
    error = path + ": the record ends before the game is settled";
    return false;
}

// Exit status: 0 when every record replayed; 2 when one could not be read or is not a whole game
// (the others are still replayed); WRITE_FAILED when the results could not all be written.
int Run(const std::vector<std::string>& paths) {
    int status = 0;
    for (const auto& path : paths) {
        std::string line, error;
        if (!ReplayOne(path, line, error)) {
            std::cerr << WHO << ": " << error << "\n";
            status = BAD_INPUT;
            continue;
        }
        if (!WriteAll(stdout, line + '\n')) return WriteFailed(WHO);
    }
    if (!FinishOutput(stdout, WHO)) return WRITE_FAILED;
    return status;
}

}  // namespace

Command AddReplayCommand(CLI::App& parser) {
    auto paths = std::make_shared<std::vector<std::string>>();
    CLI::App* sub =
        parser.add_subcommand("replay", "Re-run recorded games and print them as simulate --json");
    sub->add_option("files", *paths, "Game records (docs/game-record.md); - reads standard input")
        ->required();
    return Command{sub, [paths] { return Run(*paths); }};
}

}  // namespace app

/*
 * Turns the command line into one action and its exit status. The subcommands and top-level
 * options are all declared first, then a single parse fills the local variables they are bound to.
 * A chosen subcommand runs and ends the program's work; otherwise a screenshot file name selects
 * off-screen drawing, and without one the game window opens.
 */
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/bot_command.h"
#include "app/commands.h"
#include "app/game_start.h"
#include "app/hand_command.h"
#include "app/history_command.h"
#include "app/replay_command.h"
#include "app/simulate_command.h"
#include "app/version.h"
#include "cards/hand_table.h"
#include "engine/log.h"

namespace app {

int RunShortStud(int argc, char** argv) {
    CLI::App parser{"Short Stud: five-card stud poker with a short deck"};
    parser.set_version_flag("--version", std::string("shortstud ") + SHORTSTUD_VERSION);
    parser.require_subcommand(0, 1);

    // Kept until after parsing, since only then is it known which entry's subcommand was named.
    std::vector<Command> commands;
    commands.push_back(AddHandCommand(parser));
    commands.push_back(AddSimulateCommand(parser));
    commands.push_back(AddBotCommand(parser));
    commands.push_back(AddReplayCommand(parser));
    commands.push_back(AddHistoryCommand(parser));

    // The options below write into these locals by reference, so they must stay in scope until
    // parsing is done.
    ScreenshotOptions shot;
    std::string size;
    parser.add_option("--screenshot", shot.file, "Draw off-screen and write this PNG, then quit");
    parser
        .add_option("--scene", shot.scene,
                    "Scene of the screenshot (Online: the table of an online stake level)")
        ->check(CLI::IsMember({"MainMenu", "Main", ONLINE_TABLE_SCENE}))
        ->capture_default_str();
    parser.add_option("--after", shot.after, "Seconds of game time before the screenshot")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    parser.add_option(
        "--size", size,
        "Size of the window (or of the screenshot), WxH; by default the window opens "
        "at the largest 16:9 size that fits the screen, and a screenshot is 1280x720. "
        "The window can be resized at any time.");
    bool verbose = false;
    parser.add_flag("--verbose", verbose,
                    "Also print the table's debug lines and the libraries' warnings (as does "
                    "SHORTSTUD_VERBOSE=1)");
    std::string server;
    parser.add_option("--server", server,
                      "Game server address (http://HOST:PORT); default: the config file's "
                      "\"server\", else the backend embedded in the game");
    bool developer = false;
    parser.add_flag("--developer", developer,
                    "Let the developers' test keys act: S credits 30,000,000 chips to this "
                    "device's loyalty progress, M sends a test invitation, U cycles the presence "
                    "(the server takes none of it)");
    parser.add_option("--panel", shot.panel,
                      "Open this panel for the screenshot (DailyRewardPanel, RoyaltyBonusPanel, "
                      "StorePanel, FreeChipsPanel, StandInStoreDialog, ...)");

    try {
        parser.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests also arrive as exceptions, and exit() prints them and gives 0.
        // Every other parse error becomes status 2, whatever code the library assigns it.
        return parser.exit(e) == 0 ? 0 : 2;
    }
    // Unset, empty and exactly "0" leave logging quiet; any other value, even "false", turns it
    // on. This comes before the subcommands run so that they obey it too.
    const char* env = std::getenv("SHORTSTUD_VERBOSE");
    if (verbose || (env && *env && std::strcmp(env, "0") != 0)) engine::LogSinks::SetVerbose(true);
    for (auto& c : commands)
        if (c.sub && c.sub->parsed()) return c.run();

    // Checked only when no subcommand ran. The size lands in `shot` even if a window is opened,
    // and the last return passes it on from there.
    if (!size.empty() && !ParseSize(size, shot.width, shot.height)) {
        std::cerr << "shortstud: --size wants WxH, 64 to 8192 on each side\n";
        return 2;
    }
    // A screenshot wins over the window, and `server` and `developer` then have no effect.
    if (!shot.file.empty()) return RunScreenshot(shot);
    // No size asked for: the window finds its own.
    return size.empty() ? RunWindow(server, 0, 0, developer)
                        : RunWindow(server, shot.width, shot.height, developer);
}

}  // namespace app

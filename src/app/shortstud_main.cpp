#include <iostream>

#include "app/bot_command.h"
#include "app/commands.h"
#include "app/game_start.h"
#include "app/hand_command.h"
#include "app/simulate_command.h"
#include "app/version.h"
#include "cards/hand_table.h"

namespace app {

int RunShortStud(int argc, char** argv) {
    CLI::App parser{"Short Stud: five-card stud poker with a short deck"};
    parser.set_version_flag("--version", std::string("shortstud ") + SHORTSTUD_VERSION);
    parser.require_subcommand(0, 1);

    std::vector<Command> commands;
    commands.push_back(AddHandCommand(parser));
    commands.push_back(AddSimulateCommand(parser));
    commands.push_back(AddBotCommand(parser));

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
    parser.add_option("--size", size, "Screenshot size, WxH (default 1280x720)");

    // The hand table is built once, here, rather than in the middle of the first showdown.
    ZidoDizi::Model::HandTable::Prepare();
    try {
        parser.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return parser.exit(e) == 0 ? 0 : 2;
    }
    for (auto& c : commands)
        if (c.sub && c.sub->parsed()) return c.run();

    if (!size.empty() && !ParseSize(size, shot.width, shot.height)) {
        std::cerr << "shortstud: --size wants WxH, 64 to 8192 on each side\n";
        return 2;
    }
    if (!shot.file.empty()) return RunScreenshot(shot);
    return RunWindow();
}

}  // namespace app

#include <iostream>

#include "app/commands.h"
#include "app/hand_command.h"
#include "app/version.h"

namespace app {

int RunShortStud(int argc, char** argv) {
    CLI::App parser{"Short Stud: five-card stud poker with a short deck"};
    parser.set_version_flag("--version", std::string("shortstud ") + SHORTSTUD_VERSION);
    parser.require_subcommand(0, 1);

    std::vector<Command> commands;
    commands.push_back(AddHandCommand(parser));

    try {
        parser.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return parser.exit(e) == 0 ? 0 : 2;
    }
    for (auto& c : commands)
        if (c.sub && c.sub->parsed()) return c.run();

    std::cout << "The table window is not built yet. This build would start the single-player\n"
                 "table; run `shortstud --help` for what is here.\n";
    return 0;
}

}  // namespace app

#pragma once
// The sub-commands of the shortstud executable. Each one adds itself to the parser and returns the
// exit code through the runner it installs.
#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace app {

// A command registers its options on `parser` and returns what to run when it is chosen.
struct Command {
    CLI::App* sub = nullptr;
    std::function<int()> run;
};

int RunShortStud(int argc, char** argv);

}  // namespace app

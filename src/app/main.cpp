/*
 * Hands the command line to RunShortStud and returns its exit code.
 */
#include "app/commands.h"

int main(int argc, char** argv) {
    return app::RunShortStud(argc, argv);
}

/*
 * Silences stderr for the lifetime of a QuietLibraries object by swapping the file descriptor
 * itself, so output from C libraries is covered too, and hands SDL's own log lines to the engine's
 * debug log.
 */
#include "platform/sdl/library_noise.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/log.h"

namespace platform::sdl {

QuietLibraries::QuietLibraries() {
    if (engine::LogSinks::Verbose()) return;
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    _saved = ::dup(STDERR_FILENO);
    // When dup failed, stderr stays as it is, since nothing could bring it back.
    if (_saved >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
}

QuietLibraries::~QuietLibraries() {
    if (_saved < 0) return;
    std::fflush(stderr);
    ::dup2(_saved, STDERR_FILENO);
    ::close(_saved);
}

void RouteSdlLog() {
    SDL_LogSetOutputFunction(
        [](void*, int, SDL_LogPriority, const char* message) {
            engine::Debug(std::string("SDL: ") + (message ? message : ""));
        },
        nullptr);
}

}  // namespace platform::sdl

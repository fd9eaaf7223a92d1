#pragma once
// The libraries under SDL (ALSA, the desktop's sound and display clients) print their own warnings
// straight to stderr while a device opens: a machine without a sound card prints a dozen lines of
// them. Unless the log is verbose, stderr points at /dev/null while such a call runs; SDL's own
// messages go to the debug log.
namespace platform::sdl {

class QuietLibraries {
  public:
    QuietLibraries();
    ~QuietLibraries();
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

  private:
    int _saved = -1;
};

// Sends SDL's log messages to the game's debug log (once is enough).
void RouteSdlLog();

}  // namespace platform::sdl

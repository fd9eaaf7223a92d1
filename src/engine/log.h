#pragma once
// The game's diagnostics: plain lines. A line is either worth a player's attention (a file that
// cannot be written, no sound) or a debug line that follows the table's play for a developer; the
// debug lines reach stderr only when asked for (`--verbose`, SHORTSTUD_VERBOSE=1). Every line goes
// to the log file, once one is set, and to the test captures. Passwords and tokens are never
// written here.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

void Log(std::string_view line);
// A line for developers only: on stderr with the verbose switch, always in files and captures.
void Debug(std::string_view line);

// Which of the two a line was written with.
enum class LogLevel { Info, Debug };

class LogSinks {
  public:
    static void SetStderr(bool on);
    // Debug lines on stderr too (off by default).
    static void SetVerbose(bool on);
    static bool Verbose();
    // Appends to this file from now on; an empty path stops writing to a file.
    static void SetFile(const std::string& path);
};

// Collects every line logged while it lives (on any thread), for tests.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    // Only among the lines written at this level.
    bool Contains(std::string_view fragment, LogLevel level) const;

  private:
    friend void Write(std::string_view line, bool debug);
    void Add(std::string_view line, LogLevel level);
    struct State;
    State* _state;
};

}  // namespace engine

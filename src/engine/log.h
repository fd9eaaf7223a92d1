#pragma once
// The game's diagnostics: plain lines, no levels. They go to stderr and, once a file is set, to
// that file; tests capture them. Passwords and tokens are never written here.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

void Log(std::string_view line);

class LogSinks {
  public:
    static void SetStderr(bool on);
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

  private:
    friend void Log(std::string_view line);
    void Add(std::string_view line);
    struct State;
    State* _state;
};

}  // namespace engine

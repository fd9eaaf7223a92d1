/*
 * Sends each log line to stderr, an optional append-mode file and every registered capture, under
 * one process-wide mutex. The debug flag filters stderr alone; the file and the captures take both
 * levels. A capture registers itself when constructed and leaves the list when destroyed. Its own
 * mutex guards its stored lines and is taken while the sink mutex is held, so code holding a
 * capture's mutex must not log.
 */
#include "engine/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace engine {
namespace {

struct Sinks {
    std::mutex mutex;
    bool toStderr = true;
    bool verbose = false;
    std::FILE* file = nullptr;
    std::vector<LogCapture*> captures;
};

// Built on first use, so a line logged during another file's static initialisation still finds its
// sinks ready.
Sinks& TheSinks() {
    static Sinks sinks;
    return sinks;
}

}  // namespace

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, LogLevel>> lines;
};

void Write(std::string_view line, bool debug) {
    auto& s = TheSinks();
    std::lock_guard lock(s.mutex);
    // The explicit length in the format is needed because a string_view need not end in a null
    // character.
    if (s.toStderr && (!debug || s.verbose))
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    if (s.file) {
        std::fprintf(s.file, "%.*s\n", static_cast<int>(line.size()), line.data());
        // Flushed per line so that the file is up to date even if the process then crashes.
        std::fflush(s.file);
    }
    for (auto* c : s.captures) c->Add(line, debug ? LogLevel::Debug : LogLevel::Info);
}

void Log(std::string_view line) {
    Write(line, false);
}

void Debug(std::string_view line) {
    Write(line, true);
}

void LogSinks::SetVerbose(bool on) {
    auto& s = TheSinks();
    std::lock_guard lock(s.mutex);
    s.verbose = on;
}

bool LogSinks::Verbose() {
    auto& s = TheSinks();
    std::lock_guard lock(s.mutex);
    return s.verbose;
}

void LogSinks::SetStderr(bool on) {
    auto& s = TheSinks();
    std::lock_guard lock(s.mutex);
    s.toStderr = on;
}

void LogSinks::SetFile(const std::string& path) {
    auto& s = TheSinks();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // A failed open leaves null, which Write treats as no file.
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

LogCapture::LogCapture() : _state(new State) {
    auto& s = TheSinks();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

LogCapture::~LogCapture() {
    {
        auto& s = TheSinks();
        std::lock_guard lock(s.mutex);
        // Taking the sink lock here waits out any Write still calling Add; only afterwards may the
        // state be deleted.
        std::erase(s.captures, this);
    }
    delete _state;
}

void LogCapture::Add(std::string_view line, LogLevel level) {
    std::lock_guard lock(_state->mutex);
    _state->lines.emplace_back(line, level);
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(_state->mutex);
    std::vector<std::string> lines;
    for (const auto& l : _state->lines) lines.push_back(l.first);
    return lines;
}

bool LogCapture::Contains(std::string_view fragment) const {
    return Contains(fragment, LogLevel::Info) || Contains(fragment, LogLevel::Debug);
}

bool LogCapture::Contains(std::string_view fragment, LogLevel level) const {
    std::lock_guard lock(_state->mutex);
    for (const auto& [line, at] : _state->lines)
        if (at == level && line.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace engine

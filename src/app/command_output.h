#pragma once
// Writing the results of a sub-command. A write that fails (a full disk, a broken device) is an
// error to report with a non-zero exit status, never results quietly lost behind a 0.
#include <cstdio>
#include <string_view>

namespace app {

// The exit status of a command whose results could not be written.
constexpr int WRITE_FAILED = 1;

// Writes all of `text`; false (with errno set) when it did not all go.
bool WriteAll(std::FILE* out, std::string_view text);

// Flushes `out` and checks that every write to it went through, including what a device only
// reports when the file is closed. Says so on stderr, after "<who>: ", when one did not.
bool FinishOutput(std::FILE* out, const char* who);

// The message for a write that failed just now (errno), on stderr; gives WRITE_FAILED.
int WriteFailed(const char* who);

}  // namespace app

#include "app/command_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app {

bool WriteAll(std::FILE* out, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

int WriteFailed(const char* who) {
    const int err = errno ? errno : EIO;
    std::fprintf(stderr, "%s: cannot write the results: %s\n", who, std::strerror(err));
    return WRITE_FAILED;
}

bool FinishOutput(std::FILE* out, const char* who) {
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out)) {
        WriteFailed(who);
        return false;
    }
    // Some file systems report a failed write only at close. The stream stays open for whoever
    // writes after us; closing a copy of its descriptor asks the same question.
    const int copy = ::dup(::fileno(out));
    if (copy >= 0 && ::close(copy) != 0) {
        WriteFailed(who);
        return false;
    }
    return true;
}

}  // namespace app

/*
 * Returns the identifier stored in the data folder, or draws 16 random bytes, writes them as 32
 * hex digits and returns those. A new identifier is returned only after it has been stored, so a
 * caller never uses one that the next start would not find.
 */
#include "platform/device_identity.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

constexpr const char* FILE_NAME = "device-id";
constexpr std::size_t BYTES = 16;

// Accepts exactly 32 lowercase hex digits, the form written below. A truncated or otherwise
// altered line is treated like a missing file and replaced.
bool WellFormed(const std::string& id) {
    if (id.size() != 2 * BYTES) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string LoadOrMakeDeviceId(const std::string& dataFolder, std::string& error) {
    const auto path = std::filesystem::path(dataFolder) / FILE_NAME;
    {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id) && WellFormed(id)) return id;
    }
    unsigned char bytes[BYTES];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues from where the last
    // call stopped.
    while (got < BYTES) {
        const ssize_t n = ::getrandom(bytes + got, BYTES - got, 0);
        if (n <= 0) {
            error = "no random numbers for the device identifier";
            return "";
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* HEX = "0123456789abcdef";
    std::string id;
    // High half first: byte 0xA7 becomes "a7", and 0x05 keeps its leading zero.
    for (unsigned char b : bytes) {
        id += HEX[b >> 4];
        id += HEX[b & 15];
    }
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    // Written and synced under a temporary name, then renamed, so the real name never refers to a
    // partly written identifier.
    const std::string temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string line = id + "\n";
    bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) ok = ::fsync(fd) == 0 && ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        error = "the device identifier cannot be written to " + path.string();
        return "";
    }
    return id;
}

}  // namespace platform

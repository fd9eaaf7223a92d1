#include "ui/code_extensions.h"

#include <cstdio>

namespace ZidoDizi::CodeExtensions {
namespace {

// Up to seven significant digits, no trailing zeros, a point for the decimals.
std::string General(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    return buf;
}

}  // namespace

std::string ToShortString(int value) {
    if (value >= 1000000) return General(static_cast<float>(value) / 1000000.0f) + " M";
    if (value >= 1000) return General(static_cast<float>(value) / 1000.0f) + " K";
    return std::to_string(value);
}

std::string AddSpace(const std::string& text, int count) {
    const std::string pad(count > 0 ? static_cast<std::size_t>(count) : 0, ' ');
    return pad + text + pad;
}

}  // namespace ZidoDizi::CodeExtensions

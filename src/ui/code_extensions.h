#pragma once
#include <string>

namespace ZidoDizi::CodeExtensions {

// Chip amounts as the table shows them: "1.5 K", "2 M", "999".
std::string ToShortString(int value);
// `count` blanks, the text, `count` blanks.
std::string AddSpace(const std::string& text, int count);

}  // namespace ZidoDizi::CodeExtensions

#pragma once
// The operator's title data: one JSON file per key in the data folder ("GameSettings.json",
// ...), checked when the backend starts so a typo stops the server instead of every game.
// A missing file means the built-in text.
#include <map>
#include <string>
#include <vector>

namespace services::backend {

class TitleData {
  public:
    // Throws std::runtime_error naming the file and the fault.
    static TitleData Load(const std::string& folder);

    // The keys the game asks for, in its order.
    static const std::vector<std::string>& Keys();
    // The built-in text of a key (empty for an unknown key).
    static std::string BuiltIn(const std::string& key);
    // Throws std::runtime_error describing the first fault of a text for that key.
    static void Validate(const std::string& key, const std::string& text);

    // Key to compact JSON text.
    const std::map<std::string, std::string>& Texts() const { return _texts; }

  private:
    std::map<std::string, std::string> _texts;
};

}  // namespace services::backend

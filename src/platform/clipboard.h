#pragma once
// The system's clipboard, for text: the player's id copied from the profile, to give to a friend
// who adds it by id. Reached per World: in memory until the window installs the system's.
#include <memory>
#include <string>

namespace engine {
class World;
}

namespace platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // False when the system refused the text (it then holds what it held before).
    virtual bool SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;

    static Clipboard& Of(engine::World& world);
    static void Install(engine::World& world, std::unique_ptr<Clipboard> clipboard);
};

// Without a window (headless runs and tests): kept in memory, for this World only.
class MemoryClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        _text = text;
        return true;
    }
    std::string GetText() const override { return _text; }

  private:
    std::string _text;
};

}  // namespace platform

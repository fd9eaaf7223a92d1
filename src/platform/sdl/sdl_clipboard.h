#pragma once
// The desktop's clipboard through SDL (the window's video subsystem must be up).
#include "platform/clipboard.h"

namespace platform::sdl {

class SdlClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override;
    std::string GetText() const override;
};

}  // namespace platform::sdl

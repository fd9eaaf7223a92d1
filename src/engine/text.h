/*
 * Holds a string with its font size, weight, wrapping and alignment; the setters only store what
 * they are given, without checks.
 */
#pragma once
#include <string>

#include "engine/graphic.h"

namespace engine {

class Text final : public Graphic {
  public:
    enum class Align { Left, Center, Right };
    enum class VAlign { Top, Middle, Bottom };

    Text() : Graphic(false) {}

    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    int FontSize() const { return _fontSize; }
    void SetFontSize(int size) { _fontSize = size; }
    bool Bold() const { return _bold; }
    void SetBold(bool bold) { _bold = bold; }
    bool Wrap() const { return _wrap; }
    void SetWrap(bool wrap) { _wrap = wrap; }
    Align Alignment() const { return _align; }
    VAlign VerticalAlignment() const { return _valign; }
    // Sets both axes: leaving out the second argument puts the vertical alignment back to Middle,
    // even if it was Top before.
    void SetAlignment(Align a, VAlign v = VAlign::Middle) {
        _align = a;
        _valign = v;
    }

  private:
    std::string _text;
    int _fontSize = 24;
    bool _bold = false;
    bool _wrap = true;
    Align _align = Align::Center;
    VAlign _valign = VAlign::Middle;
};

}  // namespace engine

#pragma once
// Labels of the chip balance, refreshed every frame: short ("10 K") and long ("10000 $").
#include "engine/component.h"
#include "engine/text.h"
#include "engine/toggle.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class CoinText : public engine::Component {
  protected:
    void Awake() override { _text = GetComponent<engine::Text>(); }
    void Update() override;

  private:
    engine::Ref<engine::Text> _text;
};

class CoinsText : public engine::Component {
  protected:
    void Awake() override { _text = GetComponent<engine::Text>(); }
    void Update() override;

  private:
    engine::Ref<engine::Text> _text;
};

// The player's one setting: whether the eights are in the deck.
class SettingsPanel : public ShowHidable {
  public:
    void Show(bool animate, std::function<void()> completed) override;
    void OnToggleCheckBox(bool check);
    void Wire(engine::Toggle* includeEight) { _includeEightToggle = includeEight; }

  protected:
    void Awake() override;

  private:
    engine::Ref<engine::Toggle> _includeEightToggle;
};

}  // namespace ZidoDizi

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

// The player's settings of the table: whether the eights are in the deck, and whether the table
// plays the standard betting instead of its own.
class SettingsPanel : public ShowHidable {
  public:
    void Show(bool animate, std::function<void()> completed) override;
    void OnToggleCheckBox(bool check);
    void OnToggleStandardRules(bool check);
    void Wire(engine::Toggle* includeEight, engine::Toggle* standardRules) {
        _includeEightToggle = includeEight;
        _standardRulesToggle = standardRules;
    }

  protected:
    void Awake() override;

  private:
    engine::Ref<engine::Toggle> _includeEightToggle;
    engine::Ref<engine::Toggle> _standardRulesToggle;
};

}  // namespace ZidoDizi

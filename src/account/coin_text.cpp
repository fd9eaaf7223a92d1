/*
 * Copies the chip balance into two labels by polling, and ties two toggles to the stored settings:
 * Awake subscribes the handlers that write a change, Show loads the stored values into the toggles
 * before the panel appears.
 */
#include "account/coin_text.h"

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "ui/code_extensions.h"

namespace ZidoDizi {

void CoinText::Update() {
    if (_text) _text->SetText(CodeExtensions::ToShortString(ResourceManager::Coins()));
}

void CoinsText::Update() {
    if (_text) _text->SetText(std::to_string(ResourceManager::Coins()) + " $");
}

void SettingsPanel::Awake() {
    if (auto* toggle = _includeEightToggle.Get())
        Listen(toggle->OnValueChanged, [this](bool check) { OnToggleCheckBox(check); });
    if (auto* toggle = _standardRulesToggle.Get())
        Listen(toggle->OnValueChanged, [this](bool check) { OnToggleStandardRules(check); });
}

void SettingsPanel::OnToggleCheckBox(bool check) {
    Settings::SetIncludeEight(check);
}

void SettingsPanel::OnToggleStandardRules(bool check) {
    Settings::SetRuleSet(check ? Settings::STANDARD_RULES : Settings::SEED_RULES);
}

void SettingsPanel::Show(bool animate, std::function<void()> completed) {
    // Set without notifying, since the handlers from Awake would otherwise write the value just
    // read back to Settings.
    if (auto* toggle = _includeEightToggle.Get())
        toggle->SetIsOnWithoutNotify(Settings::IncludeEight());
    // Any stored rule set other than STANDARD_RULES shows as unticked.
    if (auto* toggle = _standardRulesToggle.Get())
        toggle->SetIsOnWithoutNotify(Settings::RuleSet() == Settings::STANDARD_RULES);
    ShowHidable::Show(animate, std::move(completed));
}

}  // namespace ZidoDizi

#include "table/rule_set_choice.h"

#include <string>

#include "account/pref_manager.h"
#include "engine/log.h"

namespace ZidoDizi {

Rules::RuleSet RuleSetOrSeed(std::string_view name) {
    if (auto rules = Rules::RuleSetNamed(name)) return *rules;
    // The name may come from another client: a short piece of it is enough to tell it by.
    engine::Log("Unknown rule set \"" + std::string(name.substr(0, 32)) +
                "\"; the seed's betting is played");
    return Rules::RuleSet::Seed;
}

Rules::RuleSet ChosenRuleSet() {
    return RuleSetOrSeed(Settings::RuleSet());
}

}  // namespace ZidoDizi

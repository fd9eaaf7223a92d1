#include "table/rule_set_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "account/pref_manager.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

using namespace ZidoDizi;

// The settings keep the rule set's name as the table's rules spell it; anything else, a damaged
// preference or a room of a newer game, plays the seed's betting and says so.
TEST(RuleSetChoice, TheSettingsNamesAreTheRulesOwnAndAnyOtherPlaysTheSeeds) {
    engine::World world{1};
    engine::World::Scope scope{world};
    EXPECT_EQ(ChosenRuleSet(), Rules::RuleSet::Seed);  // never chosen
    const struct Case {
        std::string name;
        Rules::RuleSet rules;
        bool logged;
    } cases[] = {
        {Settings::SEED_RULES, Rules::RuleSet::Seed, false},
        {Settings::STANDARD_RULES, Rules::RuleSet::Standard, false},
        {"Standard", Rules::RuleSet::Seed, true},
        {"", Rules::RuleSet::Seed, true},
        {std::string(300, 'x'), Rules::RuleSet::Seed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        engine::LogCapture log;
        Settings::SetRuleSet(c.name);
        EXPECT_EQ(ChosenRuleSet(), c.rules);
        EXPECT_EQ(RuleSetOrSeed(c.name), c.rules);
        EXPECT_EQ(log.Contains("Unknown rule set"), c.logged);
        // An outside name is cut short in the log.
        for (const auto& line : log.Lines()) EXPECT_LT(line.size(), 120u);
    }
}

}  // namespace

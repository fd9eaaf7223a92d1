/*
 * Maps rule sets to their names and back; the lookup by name goes through RuleSetName, so the
 * spellings stand in one place.
 */
#include "table/rules/rules_types.h"

namespace ZidoDizi::Rules {

std::string_view RuleSetName(RuleSet rules) {
    switch (rules) {
        case RuleSet::Seed:
            return "seed";
        case RuleSet::Standard:
            return "standard";
    }
    // Reached by a number cast to no known set; CheckConfig relies on the empty name.
    return {};
}

std::optional<RuleSet> RuleSetNamed(std::string_view name) {
    for (auto rules : {RuleSet::Seed, RuleSet::Standard})
        if (RuleSetName(rules) == name) return rules;
    return std::nullopt;
}

}  // namespace ZidoDizi::Rules

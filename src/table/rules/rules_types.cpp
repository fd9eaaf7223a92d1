#include "table/rules/rules_types.h"

namespace ZidoDizi::Rules {

std::string_view RuleSetName(RuleSet rules) {
    switch (rules) {
        case RuleSet::Seed:
            return "seed";
        case RuleSet::Standard:
            return "standard";
    }
    return {};
}

std::optional<RuleSet> RuleSetNamed(std::string_view name) {
    for (auto rules : {RuleSet::Seed, RuleSet::Standard})
        if (RuleSetName(rules) == name) return rules;
    return std::nullopt;
}

std::string_view MoveName(Move move) {
    switch (move) {
        case Move::Call:
            return "call";
        case Move::Bet:
            return "bet";
        case Move::Rise:
            return "rise";
        case Move::Fold:
            return "fold";
        case Move::AllIn:
            return "allIn";
        case Move::Check:
            return "check";
    }
    return {};
}

}  // namespace ZidoDizi::Rules

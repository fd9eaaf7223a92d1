#pragma once
// One kept hand as a hand-history text, the way stud rooms write them for players to keep and
// share (docs/hand-history.md): a header, the seats, each street's cards and actions, the
// showdown and a summary. It writes only what the hand's steps show, so another seat's face-down
// card stays "[??]" unless that seat turned it up.
#include <string>

#include "engine/json.h"

namespace history {

// `hand` is a `history/hand` reply. Members it lacks or frames it does not know are passed over:
// the text says what the reply says and nothing more.
std::string HandText(const engine::Json& hand);

}  // namespace history

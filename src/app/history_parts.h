#pragma once
// The "Hand History" panel and its replay as the scenes build them: the menu opens the list from
// the profile, the table from its menu bar.
#include "engine/world.h"

namespace ZidoDizi {
class HandHistoryPanel;
class HandReplayPanel;
class HandStatsPanel;
}  // namespace ZidoDizi

namespace app {

// Builds both panels under `root`; the replay opens over the list.
ZidoDizi::HandHistoryPanel* BuildHandHistory(engine::World& w, engine::GameObject* root);

// The panel of a friend's statistics, opened from the friend's row.
ZidoDizi::HandStatsPanel* BuildFriendStats(engine::World& w, engine::GameObject* root);

// Shows made-up hands and statistics, and one made-up hand's replay a few steps in, for a
// screenshot (which has no backend with hands to ask).
void ShowSampleHands(engine::World& w);

}  // namespace app

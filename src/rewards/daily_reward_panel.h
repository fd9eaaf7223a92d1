#pragma once
// The daily reward: a fixed number of chips once every 24 hours, counted from the moment of the
// last collection. And the free-chips panel, whose video offer has nothing behind it yet.
#include "account/pref_manager.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class DailyRewardPanel : public ShowHidable {
  public:
    // Due when a whole 24 hours have passed since the last collection, or on the very first run.
    // A last collection that the clock now places in the future keeps it waiting for 24 hours
    // after that stored moment.
    static bool HasPendingDailyReward();

    void Show(bool animate, std::function<void()> completed) override;
    void Collect();

    int Chips() const { return _chips; }
    void Wire(engine::Text* chipValue) { _chipValueTxt = chipValue; }

  private:
    static DateTimeTicks LastRewardTime();
    static void SetLastRewardTime(DateTimeTicks t);

    engine::Ref<engine::Text> _chipValueTxt;
    int _chips = 0;
};

class FreeChipsPanel : public ShowHidable {
  public:
    // No video service on this build: the button does nothing on purpose.
    void OnClickWatchVideo() {}
};

}  // namespace ZidoDizi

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

// Reached from the chip store. This build has no video service, so watching a video grants
// nothing: the button says so and points to the free chips there are, rather than doing nothing
// without a word.
class FreeChipsPanel : public ShowHidable {
  public:
    static constexpr const char* NO_VIDEO =
        "No videos to watch right now. Collect your daily reward and the loyalty bonus for free "
        "chips.";

    void OnClickWatchVideo();
    void Wire(engine::Text* status) { _statusTxt = status; }

  protected:
    void OnActivated() override;

  private:
    engine::Ref<engine::Text> _statusTxt;
};

}  // namespace ZidoDizi

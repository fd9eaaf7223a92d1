#pragma once
// The daily reward: a fixed number of chips once every 24 hours, counted from the moment of the
// last collection. The backend decides by its own clock and the account's ledger; the panel shows
// what it said last. And the free-chips panel, whose video offer has nothing behind it yet.
#include <functional>

#include "engine/text.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class DailyRewardPanel : public ShowHidable {
  public:
    // Due as the backend said when it was last asked; false until it answered.
    static bool HasPendingDailyReward();
    // Asks the backend; `done` runs when it answered, or at once when not signed in.
    static void Refresh(std::function<void()> done);

    void Show(bool animate, std::function<void()> completed) override;
    // Claims on the backend, which credits the chips; the panel hides when it has answered.
    void Collect();

    int Chips() const { return _chips; }
    void Wire(engine::Text* chipValue) { _chipValueTxt = chipValue; }

  private:
    engine::Ref<engine::Text> _chipValueTxt;
    int _chips = 0;
    bool _claiming = false;  // a claim is on its way: a second tap sends nothing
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

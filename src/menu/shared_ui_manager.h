#pragma once
// The panels every scene shares: the confirmation pop-up and the busy indicator. They live under
// this manager, which is kept across scene loads.
#include "ui/pop_up_panel.h"
#include "ui/singleton.h"

namespace Menu {

class SharedUIManager : public ZidoDizi::Singleton<SharedUIManager> {
  public:
    // Nothing when the manager does not exist.
    static ZidoDizi::PopUpPanel* PopUpPanel();
    static ZidoDizi::ProgressPanel* ProgressPanel();

    void Wire(ZidoDizi::PopUpPanel* popUp, ZidoDizi::ProgressPanel* progress) {
        _popUpPanel = popUp;
        _progressPanel = progress;
    }

  private:
    engine::Ref<ZidoDizi::PopUpPanel> _popUpPanel;
    engine::Ref<ZidoDizi::ProgressPanel> _progressPanel;
};

}  // namespace Menu

#pragma once
// Developer screenshots: the C key saves what the screen shows as a PNG beside the game's data
// folder (in its parent folder), named after the local time.
#include <ctime>
#include <string>

#include "ui/singleton.h"

namespace ZidoDizi {

class ScreenShotManager : public Singleton<ScreenShotManager> {
  public:
    // "Screenshot_" + yyyyMMdd_Hmmss + ".png", the hour without a leading zero.
    static std::string FileName(const std::tm& localTime);
    // Where a screenshot taken at this time goes.
    static std::string PathFor(const std::string& persistentDataPath, const std::tm& localTime);

  protected:
    void Start() override;
    void LateUpdate() override;

  private:
    engine::Routine Capture();
};

}  // namespace ZidoDizi

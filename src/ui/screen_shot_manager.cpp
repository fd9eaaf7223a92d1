/*
 * Turns a key press into a saved picture: LateUpdate polls the key and starts Capture, which waits
 * for the end of the frame, builds a path from the local time and saves there.
 */
#include "ui/screen_shot_manager.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/log.h"
#include "platform/screen_capture.h"

namespace ZidoDizi {

std::string ScreenShotManager::FileName(const std::tm& t) {
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0. At 9:07:03 the name ends in _90703.png.
    std::snprintf(buffer, sizeof buffer, "Screenshot_%04d%02d%02d_%d%02d%02d.png", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string ScreenShotManager::PathFor(const std::string& dataPath, const std::tm& t) {
    std::filesystem::path folder = std::filesystem::path(dataPath).lexically_normal();
    // "/data/game/" has an empty last part and becomes "/data/game" here; otherwise its parent
    // would be the data folder itself.
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing separator
    std::filesystem::path parent = folder.parent_path();
    // A bare name such as "data" has no parent, so the file goes to the working directory.
    if (parent.empty()) parent = ".";
    return (parent / FileName(t)).string();
}

void ScreenShotManager::Start() {
    engine::Debug(GetWorld().App().PersistentDataPath());
}

void ScreenShotManager::LateUpdate() {
    if (GetWorld().GetInput().GetKeyDown(engine::Key::C)) StartRoutine(Capture());
}

engine::Routine ScreenShotManager::Capture() {
    co_await engine::EndOfFrame{};
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = PathFor(GetWorld().App().PersistentDataPath(), local);
    // A capture that fails says why in the log itself; only a saved one is announced.
    if (platform::ScreenCapture::Save(GetWorld(), path, 1)) engine::Log("Screen Shot Captured");
}

}  // namespace ZidoDizi

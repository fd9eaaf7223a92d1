#pragma once
// What a game asks of the device: quitting, opening a web address, the screen and its sleep
// setting, the data folder, the device's identifier and whether a developer runs it. The window
// fills these in; headless they are plain values.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Application {
  public:
    void Quit() { _quitRequested = true; }
    bool QuitRequested() const { return _quitRequested; }

    void OpenURL(const std::string& url);
    const std::vector<std::string>& OpenedUrls() const { return _openedUrls; }
    void SetUrlOpener(std::function<void(const std::string&)> opener) {
        _opener = std::move(opener);
    }

    // Screen size in pixels (the canvas is always 1280 x 720, letter-boxed).
    int ScreenWidth() const { return _screenWidth; }
    int ScreenHeight() const { return _screenHeight; }
    void SetScreenSize(int width, int height) {
        _screenWidth = width;
        _screenHeight = height;
    }

    bool ScreenNeverSleeps() const { return _neverSleep; }
    void SetScreenNeverSleeps(bool never) { _neverSleep = never; }

    const std::string& PersistentDataPath() const { return _dataPath; }
    void SetPersistentDataPath(std::string path) { _dataPath = std::move(path); }

    const std::string& DeviceUniqueIdentifier() const { return _deviceId; }
    void SetDeviceUniqueIdentifier(std::string id) { _deviceId = std::move(id); }

    // The game was started for its developers (shortstud --developer): its test keys act.
    bool DeveloperMode() const { return _developer; }
    void SetDeveloperMode(bool developer) { _developer = developer; }

  private:
    bool _quitRequested = false;
    bool _developer = false;
    bool _neverSleep = false;
    int _screenWidth = 1280;
    int _screenHeight = 720;
    std::string _dataPath = ".";
    // Set by the game from the identifier it keeps in the data folder; none headless.
    std::string _deviceId;
    std::vector<std::string> _openedUrls;
    std::function<void(const std::string&)> _opener;
};

}  // namespace engine

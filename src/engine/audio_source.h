#pragma once
// Plays sound clips. The window hands the samples to the sound card; headless, plays are only
// counted, so tests can see which sounds a moment made.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {

class World;

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<std::int16_t> samples;  // mono
    float Length() const {
        return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0;
    }
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

class AudioSource final : public Component {
  public:
    using Output = std::function<void(const AudioClip&, float volume)>;
    // Where this World's sounds go (the window's mixer); none headless.
    static void SetOutput(World& world, Output output);

    const AudioClipRef& Clip() const { return _clip; }
    void SetClip(AudioClipRef clip) { _clip = std::move(clip); }
    float Volume() const { return _volume; }
    void SetVolume(float v) { _volume = v; }
    bool Mute() const { return _mute; }
    void SetMute(bool m) { _mute = m; }

    void Play();
    void PlayOneShot(const AudioClipRef& clip, float volumeScale = 1);
    void Stop() { _playingUntil = 0; }
    bool IsPlaying() const;

    int PlayCount() const { return _playCount; }
    const std::string& LastPlayed() const { return _lastPlayed; }

  private:
    void Emit(const AudioClip& clip, float volume);

    AudioClipRef _clip;
    float _volume = 1;
    bool _mute = false;
    double _playingUntil = 0;
    int _playCount = 0;
    std::string _lastPlayed;
};

}  // namespace engine

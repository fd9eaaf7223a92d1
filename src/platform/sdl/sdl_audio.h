#pragma once
// The sound card: a small mixer that plays the World's clips over one SDL audio device. When no
// device opens (no sound card, no sound server) it stays silent and says so once in the log; the
// game runs the same either way.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio_source.h"

namespace engine {
class World;
}

namespace platform::sdl {

class SdlAudio {
  public:
    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool Open() const { return _device != 0; }
    // Routes the World's AudioSource plays here.
    void Attach(engine::World& world);
    void Play(const engine::AudioClip& clip, float volume);

    // Mixes the voices into `out` (the device's callback, also usable without a device).
    void Mix(std::int16_t* out, int frames);
    int SampleRate() const { return _rate; }
    std::size_t Voices() const;

  private:
    struct Voice {
        std::shared_ptr<const std::vector<std::int16_t>> samples;
        double position = 0;
        double step = 1;
        float volume = 1;
    };
    static constexpr std::size_t MAX_VOICES = 16;

    std::uint32_t _device = 0;
    int _rate = 44100;
    bool _ownsSubsystem = false;
    mutable std::mutex _mutex;
    std::vector<Voice> _voices;
    std::vector<float> _mixBuffer;  // the audio thread's own
};

}  // namespace platform::sdl

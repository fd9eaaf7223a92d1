/*
 * Mixes short mono clips into one SDL output stream. Play, on the game's side, adds a voice under
 * the mutex; SDL's audio thread enters through Callback and Mix, which adds up the voices, moves
 * each one forward and drops those that have ended. Without a device Play returns at once.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/world.h"
#include "platform/sdl/library_noise.h"

namespace platform::sdl {
namespace {
void Callback(void* self, Uint8* stream, int bytes) {
    static_cast<SdlAudio*>(self)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                      bytes / static_cast<int>(sizeof(std::int16_t)));
}
}  // namespace

SdlAudio::SdlAudio() {
    SDL_AudioSpec want{}, have{};
    want.freq = _rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &Callback;
    want.userdata = this;
    bool initialised = false;
    {
        QuietLibraries quiet;
        initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (initialised)
            _device =
                SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (!initialised) {
        engine::Log("No sound: the game plays silent");
        return;
    }
    // Set even if no device opened, because the subsystem was started and the destructor must
    // still stop it.
    _ownsSubsystem = true;
    if (_device == 0) {
        engine::Log("No sound device: the game plays silent");
        return;
    }
    // Only the frequency may differ from what was asked. The device opens paused, so the real rate
    // is in place before the first callback.
    _rate = have.freq;
    SDL_PauseAudioDevice(_device, 0);
}

SdlAudio::~SdlAudio() {
    // Closing the device ends the callbacks, which must happen before the mutex and voices they
    // use are destroyed.
    if (_device) SDL_CloseAudioDevice(_device);
    if (_ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Attach(engine::World& world) {
    engine::AudioSource::SetOutput(
        world, [this](const engine::AudioClip& clip, float volume) { Play(clip, volume); });
}

void SdlAudio::Play(const engine::AudioClip& clip, float volume) {
    if (!_device || clip.samples.empty() || clip.sampleRate <= 0 || volume <= 0) return;
    Voice v;
    // The voice owns its samples, so the clip may go away while it sounds. The copy is made before
    // locking to keep the audio thread from waiting on it.
    v.samples = std::make_shared<const std::vector<std::int16_t>>(clip.samples);
    // Clip samples per output sample: a 22050 Hz clip on a 44100 Hz device steps by 0.5, so each
    // sample is used twice.
    v.step = static_cast<double>(clip.sampleRate) / _rate;
    v.volume = std::min(volume, 1.0f);
    std::lock_guard lock(_mutex);
    // A burst of sounds (chips flying) keeps the newest ones.
    if (_voices.size() >= MAX_VOICES) _voices.erase(_voices.begin());
    _voices.push_back(std::move(v));
}

void SdlAudio::Mix(std::int16_t* out, int frames) {
    // Mixing runs on the audio thread: no allocation once the buffer has its size.
    std::vector<float>& acc = _mixBuffer;
    acc.assign(static_cast<std::size_t>(std::max(0, frames)), 0.0f);
    {
        std::lock_guard lock(_mutex);
        for (auto& v : _voices) {
            const auto& s = *v.samples;
            for (int i = 0; i < frames; ++i) {
                const auto at = static_cast<std::size_t>(v.position);
                if (at >= s.size()) break;
                // Summed in float and clamped only at the end: two voices at 30000 make 60000,
                // which goes out as 32767 instead of wrapping round.
                acc[i] += s[at] * v.volume;
                v.position += v.step;
            }
        }
        std::erase_if(_voices, [](const Voice& v) {
            return static_cast<std::size_t>(v.position) >= v.samples->size();
        });
    }
    for (int i = 0; i < frames; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768.0f, 32767.0f));
}

std::size_t SdlAudio::Voices() const {
    std::lock_guard lock(_mutex);
    return _voices.size();
}

}  // namespace platform::sdl

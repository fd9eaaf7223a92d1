/*
 * Turns play requests into a count, a clip name and an end time, then hands the clip to the output
 * shared by its World. Both play calls go through Emit, which ignores a source that is not active
 * and enabled.
 */
#include "engine/audio_source.h"

#include "engine/world.h"

namespace engine {
namespace {
struct AudioOutput {
    AudioSource::Output output;
};
}  // namespace

void AudioSource::SetOutput(World& world, Output output) {
    world.Static<AudioOutput>().output = std::move(output);
}

void AudioSource::Play() {
    if (_clip) Emit(*_clip, _volume);
}

void AudioSource::PlayOneShot(const AudioClipRef& clip, float volumeScale) {
    if (clip) Emit(*clip, _volume * volumeScale);
}

bool AudioSource::IsPlaying() const {
    return GetWorld().TimeSinceStart() < _playingUntil;
}

void AudioSource::Emit(const AudioClip& clip, float volume) {
    if (!ActiveAndEnabled()) return;
    ++_playCount;
    _lastPlayed = clip.name;
    _playingUntil = GetWorld().TimeSinceStart() + clip.Length();
    // Muting skips only the output: the play is already counted and timed by now.
    if (_mute) return;
    if (auto& out = GetWorld().Static<AudioOutput>().output) out(clip, volume);
}

}  // namespace engine

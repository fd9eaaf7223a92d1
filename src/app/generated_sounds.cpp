#include "app/generated_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace app {
namespace {

constexpr int RATE = 44100;
constexpr float TAU = 2 * std::numbers::pi_v<float>;

// Float samples, mixed additively, then turned into 16-bit with a little headroom.
struct Track {
    std::vector<float> s;
    explicit Track(float seconds) : s(static_cast<std::size_t>(seconds * RATE), 0.0f) {}

    // A tone with an instant attack and an exponential decay; `partials` add overtones.
    void Tone(float at, float seconds, float hz, float gain, float decay,
              std::initializer_list<std::pair<float, float>> partials = {}) {
        const auto start = static_cast<std::size_t>(at * RATE);
        const auto n = static_cast<std::size_t>(seconds * RATE);
        for (std::size_t i = 0; i < n && start + i < s.size(); ++i) {
            const float t = static_cast<float>(i) / RATE;
            const float env = std::exp(-t * decay) * std::min(1.0f, t * 800);
            float v = std::sin(TAU * hz * t);
            for (auto [ratio, g] : partials) v += g * std::sin(TAU * hz * ratio * t);
            s[start + i] += gain * env * v;
        }
    }
    // A sweep from one pitch to another.
    void Sweep(float at, float seconds, float fromHz, float toHz, float gain) {
        const auto start = static_cast<std::size_t>(at * RATE);
        const auto n = static_cast<std::size_t>(seconds * RATE);
        float phase = 0;
        for (std::size_t i = 0; i < n && start + i < s.size(); ++i) {
            const float k = static_cast<float>(i) / n;
            const float hz = fromHz + (toHz - fromHz) * k;
            phase += TAU * hz / RATE;
            const float env = std::sin(std::numbers::pi_v<float> * k);
            s[start + i] += gain * env * std::sin(phase);
        }
    }
    // Filtered noise bursts: `brightness` near 1 keeps the highs (a click), near 0 a hush.
    void Noise(float at, float seconds, float gain, float decay, float brightness,
               std::uint32_t seed) {
        const auto start = static_cast<std::size_t>(at * RATE);
        const auto n = static_cast<std::size_t>(seconds * RATE);
        float low = 0;
        for (std::size_t i = 0; i < n && start + i < s.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float white =
                static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2 - 1;
            low += (white - low) * (1 - brightness * 0.9f);
            const float v = brightness > 0.5f ? white - low : low;
            const float t = static_cast<float>(i) / RATE;
            s[start + i] += gain * std::exp(-t * decay) * v;
        }
    }

    engine::AudioClipRef Clip(const std::string& name) const {
        auto clip = std::make_shared<engine::AudioClip>();
        clip->name = name;
        clip->sampleRate = RATE;
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::abs(v));
        const float scale = peak > 0 ? 0.8f / peak : 0;
        clip->samples.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            // A short fade at the end, so that nothing clicks when the clip stops.
            const float tail = std::min(1.0f, static_cast<float>(s.size() - i) / (RATE * 0.005f));
            clip->samples.push_back(
                static_cast<std::int16_t>(std::lround(s[i] * scale * tail * 32767)));
        }
        return clip;
    }
};

void ChipClink(Track& t, float at, float pitch, std::uint32_t seed) {
    t.Noise(at, 0.03f, 0.5f, 160, 0.95f, seed);
    t.Tone(at, 0.12f, 3100 * pitch, 0.35f, 45, {{1.52f, 0.5f}, {2.3f, 0.25f}});
}

}  // namespace

GeneratedSounds GenerateSounds() {
    GeneratedSounds out;
    {  // Your turn: two rising notes.
        Track t(0.5f);
        t.Tone(0.0f, 0.25f, 659.3f, 0.5f, 9, {{2, 0.25f}});
        t.Tone(0.12f, 0.38f, 987.8f, 0.5f, 7, {{2, 0.2f}});
        out.turnIn = t.Clip("TurnIn");
    }
    {  // Time is running out: a bright bell.
        Track t(0.8f);
        t.Tone(0.0f, 0.8f, 1318.5f, 0.6f, 5, {{2.76f, 0.3f}, {5.4f, 0.12f}});
        out.turnDing = t.Clip("TurnDing");
    }
    {  // One chip put down.
        Track t(0.18f);
        ChipClink(t, 0.0f, 1.0f, 7);
        out.chip = t.Clip("Chip");
    }
    {  // A won pot: a rising major arpeggio.
        Track t(1.1f);
        const float notes[4] = {523.3f, 659.3f, 784.0f, 1046.5f};
        for (int i = 0; i < 4; ++i)
            t.Tone(i * 0.11f, 0.7f, notes[i], 0.4f, 4.5f, {{2, 0.3f}, {3, 0.1f}});
        out.win = t.Clip("Win");
    }
    {  // Folding: the cards slide away.
        Track t(0.35f);
        t.Noise(0.0f, 0.35f, 0.6f, 9, 0.2f, 11);
        t.Sweep(0.0f, 0.3f, 420, 180, 0.25f);
        out.fold = t.Clip("Fold");
    }
    {  // A card dealt: a short flick.
        Track t(0.12f);
        t.Noise(0.0f, 0.12f, 0.8f, 45, 0.9f, 23);
        t.Noise(0.0f, 0.06f, 0.4f, 70, 0.3f, 29);
        out.deal = t.Clip("Deal");
    }
    {  // Chips into the pot: a few clinks, close together.
        Track t(0.4f);
        const float at[4] = {0.0f, 0.06f, 0.11f, 0.19f};
        for (int i = 0; i < 4; ++i) ChipClink(t, at[i], 0.9f + 0.07f * i, 31 + i);
        out.chips = t.Clip("Chips");
    }
    return out;
}

}  // namespace app

// Sound synthesis for the generator: the sound effects and the two music loops.
#include "audio_synth.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

constexpr float kPi = 3.14159265f;

// A small linear congruential generator: white noise in -1..1.
struct NoiseSource {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

// Truncates toward zero: 0.12 s at 22050 gives 2646 samples.
std::vector<float> Silence(float seconds, int rate) {
  return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f);
}

// A noise burst through a one-pole low pass (cut 0..1, higher is brighter) with an exponential
// decay; the shot's crack in the first milliseconds.
std::vector<float> Burst(float seconds, float cut, float decay, uint32_t seed) {
  // Always sized at kEffectRate, because Burst is used only by SynthEffect.
  std::vector<float> s = Silence(seconds, kEffectRate);
  NoiseSource n{seed};
  float lp = 0.0f;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kEffectRate;
    // A one-pole low pass: lp moves a fraction cut of the way toward each new noise value, so cut
    // 1 passes raw noise and 0.12 leaves a dull rumble.
    lp += cut * (n.Next() - lp);
    // For the first 4 ms (88 samples at 22050) an extra, unfiltered noise value is added. The call
    // to Next here also advances the generator, so the filter and the crack take turns drawing
    // from one stream.
    const float crack = t < 0.004f ? 1.0f : 0.0f;
    // The decay is exp(-t * decay): with 28, the level at 0.1 s is about 0.06 of the start.
    s[i] = (lp * 1.6f + crack * n.Next()) * std::exp(-t * decay);
  }
  return s;
}

void Fade(std::vector<float>* s, float seconds, int rate) {
  // Capped at the sound's length, so a fade longer than the sound covers all of it.
  const size_t n = std::min(s->size(), static_cast<size_t>(seconds * rate));
  // A linear ramp over the tail: the last sample (i = 0) becomes 0 and the gain rises toward 1
  // going backward, so the sound ends at zero instead of stopping mid-wave.
  for (size_t i = 0; i < n; ++i) (*s)[s->size() - 1 - i] *= static_cast<float>(i) / n;
}

// Equal temperament: each semitone multiplies by 2^(1/12), so Note(-12) = 220 Hz and Note(15) is
// about 1046.5 Hz.
float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, semitonesFromA4 / 12.0f); }

}  // namespace

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int rate) {
  std::vector<uint8_t> b;
  auto put = [&b](uint32_t v, int bytes) {
    // Little-endian: the lowest byte goes first.
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Two bytes per 16-bit sample. The RIFF size below is 36 + data because "WAVE" (4 bytes), the
  // fmt chunk (8 + 16) and the data header (8) all come after the size field.
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(static_cast<uint32_t>(rate), 4);
  // Byte rate is rate times the 2-byte block, so 22050 gives 44100.
  put(static_cast<uint32_t>(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (float v : samples) {
    // Clamped before scaling, so values above 1 saturate at 32767 instead of wrapping.
    const int s = static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    // The casts keep the two's-complement bit pattern, so -1 is written as the bytes FF FF.
    put(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(s))), 2);
  }
  return b;
}

std::vector<float> SynthEffect(const std::string& name) {
  const int rate = kEffectRate;
  std::vector<float> s;
  if (name == "Gunshot") {
    s = Burst(0.22f, 0.35f, 28.0f, 101);
  } else if (name == "Gunshot2") {
    s = Burst(0.32f, 0.12f, 16.0f, 202);  // deeper and longer
    // A 70 Hz tone is added under the noise, fading with exp(-14 t).
    for (size_t i = 0; i < s.size(); ++i)
      s[i] += 0.5f * std::sin(2 * kPi * 70.0f * i / rate) * std::exp(-static_cast<float>(i) / rate * 14.0f);
  } else if (name == "Gunshot3") {
    s = Burst(0.14f, 0.8f, 40.0f, 303);  // a sharp, bright crack
  } else if (name == "OutOfAmmo") {
    s = Silence(0.12f, rate);
    NoiseSource n{404};
    // Two clicks start at samples 0 and 1500, about 68 ms apart. Each lasts 220 samples, so the
    // second ends at 1720, inside the 2646 samples.
    for (int click : {0, 1500})
      for (int i = 0; i < 220; ++i)
        s[click + i] += (0.7f * std::sin(2 * kPi * 2400.0f * i / rate) + 0.3f * n.Next()) *
                        std::exp(-static_cast<float>(i) / 40.0f);
  } else if (name == "ItemPickUp") {
    s = Silence(0.42f, rate);
    const float tones[2] = {Note(12 + 3), Note(12 + 10)};  // C6 then G6
    for (size_t i = 0; i < s.size(); ++i) {
      const float t = static_cast<float>(i) / rate;
      for (int k = 0; k < 2; ++k) {
        // The second tone starts 0.09 s after the first; before its onset u is negative and the
        // tone is skipped.
        const float u = t - 0.09f * k;
        if (u < 0) continue;
        // The 4π term is the octave above, at 0.3 of the level.
        s[i] += 0.35f * std::exp(-u * 9.0f) *
                (std::sin(2 * kPi * tones[k] * u) + 0.3f * std::sin(4 * kPi * tones[k] * u));
      }
    }
  } else if (name == "Damage") {
    s = Silence(0.28f, rate);
    NoiseSource n{505};
    float lp = 0.0f, phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
      const float t = static_cast<float>(i) / rate;
      // Phase is summed sample by sample because the pitch changes: it falls from 150 Hz to 66 Hz
      // at 0.28 s.
      phase += 2 * kPi * (150.0f - 300.0f * t) / rate;  // a falling thump
      lp += 0.08f * (n.Next() - lp);
      s[i] = (0.8f * std::sin(phase) + 1.5f * lp) * std::exp(-t * 16.0f);
    }
  } else {
    // An unknown name returns early, before the fade and the scaling.
    return {};
  }
  Fade(&s, 0.01f, rate);
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  // Every effect is scaled so its peak is 0.9; the check skips the division when the sound is all
  // zeros.
  if (peak > 0.0f)
    for (float& v : s) v *= 0.9f / peak;
  return s;
}

std::vector<float> SynthMusic(const std::string& name, int rate) {
  const bool battle = name == "Battle";
  const float bpm = battle ? 144.0f : 84.0f;
  const float beat = 60.0f / bpm;
  const int bars = battle ? 12 : 8;
  // Length is bars × 4 beats. Opening: 32 × 0.714 s ≈ 22.9 s. Battle: 48 × 0.4167 s = 20 s, which
  // is 882,000 samples at 44100.
  std::vector<float> s = Silence(bars * 4 * beat, rate);
  // Chords as semitones from A4: Am F C G (opening), Em C D B7-ish (battle).
  const int opening[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-21, -17, -14}, {-14, -10, -7}};
  const int fight[4][3] = {{-17, -14, -10}, {-21, -17, -14}, {-19, -15, -12}, {-22, -18, -15}};
  NoiseSource noise{909};
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    const int b = static_cast<int>(t / beat);
    const float inBeat = t - b * beat;
    const int bar = b / 4;
    // The chord changes every bar and cycles through four. Both 8 and 12 bars are multiples of 4,
    // so the loop ends on the last chord and restarts on the first.
    const int* chord = battle ? fight[bar % 4] : opening[bar % 4];
    float v = 0.0f;
    if (!battle) {
      // Pad: the chord held softly; arpeggio: one chord note per eighth.
      for (int k = 0; k < 3; ++k) v += 0.08f * std::sin(2 * kPi * Note(chord[k]) * t);
      const int eighth = static_cast<int>(t / (beat / 2));
      const float inEighth = t - eighth * (beat / 2);
      // The arpeggio steps through the chord's three notes, one per eighth. It moves an octave up
      // on every other group of three (eighth/3 odd).
      const int note = chord[eighth % 3] + 12 * ((eighth / 3) % 2);
      v += 0.25f * std::exp(-inEighth * 5.0f) * std::sin(2 * kPi * Note(note) * t);
    } else {
      // Bass on every eighth, a square lead, kick on the beat, hats between.
      const int eighth = static_cast<int>(t / (beat / 2));
      const float inEighth = t - eighth * (beat / 2);
      const float bassF = Note(chord[0] - 12);
      // The bass is a square wave an octave below the chord root: the sign depends on whether the
      // fractional cycle t·f is below 0.5.
      v += 0.3f * std::exp(-inEighth * 6.0f) * (std::fmod(t * bassF, 1.0f) < 0.5f ? 1.0f : -1.0f) * 0.6f;
      // The lead takes the next chord note every two eighths, and the fourth eighth of each group
      // of four is raised two semitones.
      const int leadNote = chord[(eighth / 2) % 3] + 12 + ((eighth % 4) == 3 ? 2 : 0);
      v += 0.1f * (std::sin(2 * kPi * Note(leadNote) * t) > 0 ? 1.0f : -1.0f) * std::exp(-inEighth * 3.0f);
      // The kick is a sine whose pitch falls through each beat and dies away quickly (exp(-18 t)).
      v += 0.6f * std::sin(2 * kPi * (110.0f - 400.0f * inBeat) * inBeat) * std::exp(-inBeat * 18.0f);
      // Hats sound only on odd eighths, for 30 ms, fading linearly to zero.
      if (inEighth < 0.03f && (eighth % 2) == 1) v += 0.15f * noise.Next() * (1.0f - inEighth / 0.03f);
    }
    // The tanh soft clip keeps every sample inside -0.8..0.8, however the voices add up.
    s[i] = std::tanh(v * 1.2f) * 0.8f;
  }
  return s;
}

}  // namespace datagen

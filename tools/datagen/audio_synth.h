// Sound synthesis for the generator: the sound effects and the two music loops, as mono float
// samples in -1..1, and the WAV file they are stored in. Noise comes from a seeded generator of
// our own, so the samples are the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

constexpr int kEffectRate = 22050;

// The bytes of a RIFF WAVE file: "fmt " (PCM, 16 bits, mono) before "data".
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int rate);

// The six effects by name: "Damage", "Gunshot", "Gunshot2", "Gunshot3", "OutOfAmmo",
// "ItemPickUp" (empty for another name). Each lasts 0.1 to 0.5 s at kEffectRate.
std::vector<float> SynthEffect(const std::string& name);

// The music loops at the given rate: "Opening" (a calm arpeggio over a pad) and "Battle" (bass,
// lead and drums); each about 20 s and ending where it began.
std::vector<float> SynthMusic(const std::string& name, int rate);

}  // namespace datagen

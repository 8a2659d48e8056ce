// Test signals and their measurement: sine tones as PCM bytes, and the frequency, peak and
// silence of mixed stereo float output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tone {

constexpr double kPi = 3.14159265358979323846;

// A sine of the given frequency and amplitude (0..1) as PCM: 8-bit unsigned or 16-bit signed,
// the same value in every channel.
inline std::vector<uint8_t> SinePcm(int rate, int channels, int bits, double hz, double amplitude, int frames) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(frames) * channels * (bits / 8));
  for (int i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * kPi * hz * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        out.push_back(static_cast<uint8_t>(std::lround(128.0 + 127.0 * v)));
      } else {
        const auto s = static_cast<int16_t>(std::lround(32767.0 * v));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      }
    }
  }
  return out;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> Channel(const std::vector<float>& stereo, int channel) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + channel];
  return out;
}

// Frequency from the rising zero crossings (interpolated between samples); 0 with fewer than 3.
inline double Frequency(const std::vector<float>& x, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = (i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 3) return 0.0;
  return (crossings - 1) * rate / (last - first);
}

inline float Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  float peak = 0.0f;
  for (size_t i = from; i < std::min(to, x.size()); ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// Frames (of interleaved stereo) in which either channel is not silent.
inline size_t AudibleFrames(const std::vector<float>& stereo, float threshold = 1e-4f) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2)
    if (std::fabs(stereo[i]) > threshold || std::fabs(stereo[i + 1]) > threshold) ++n;
  return n;
}

// The longest run of frames (of interleaved stereo) in which both channels are silent, counted
// from the first audible frame on (a lead-in of silence is not a gap).
inline size_t LongestGap(const std::vector<float>& stereo, float threshold = 1e-3f) {
  size_t longest = 0, run = 0;
  bool begun = false;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    if (std::fabs(stereo[i]) > threshold || std::fabs(stereo[i + 1]) > threshold) {
      begun = true;
      run = 0;
    } else if (begun) {
      longest = std::max(longest, ++run);
    }
  }
  return longest;
}

}  // namespace tone

// Builds standard MIDI files and RMID wrappings for the music tests.
#pragma once

#include <cstdint>
#include <vector>

#include "support/wave_builder.h"

namespace midi_test {

inline void Put32Be(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

inline void PutVarLen(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 0) out->push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// A format-0 file at 480 ticks per quarter note and 120 beats per minute: the given notes one
// after the other on channel 0 (program 0), each held for ticks (480 ticks = half a second).
inline std::vector<uint8_t> Notes(const std::vector<int>& keys, uint32_t ticks = 240) {
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00};  // program change: piano
  for (int key : keys) {
    PutVarLen(&track, 0);
    track.insert(track.end(), {0x90, static_cast<uint8_t>(key), 100});
    PutVarLen(&track, ticks);
    track.insert(track.end(), {0x80, static_cast<uint8_t>(key), 0});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});  // end of track
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  Put32Be(&file, 6);
  file.insert(file.end(), {0, 0, 0, 1, 0x01, 0xE0});
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  Put32Be(&file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// The same MIDI data as an RMID file.
inline std::vector<uint8_t> Rmid(const std::vector<uint8_t>& midi) { return wave_test::Riff({{"data", midi}}, "RMID"); }

}  // namespace midi_test

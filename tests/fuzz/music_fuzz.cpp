// Fuzzes the music player's file reader (standard MIDI checks, RMID, WAV through SDL): any input
// either is refused or gives content the players can take.
#include <cstdlib>

#include "media/music_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kzmedia::SegmentContent content;
  const HRESULT hr = kzmedia::ParseSegmentContent(data, size, &content);
  if (FAILED(hr)) return 0;
  if (content.kind == kzmedia::SegmentContent::MIDI) {
    if (content.bytes.size() < 14 || content.bytes.size() > size) std::abort();
  } else {
    const int frame = content.channels * static_cast<int>(SDL_AUDIO_BITSIZE(content.format) / 8);
    if (frame <= 0 || content.rate <= 0 || content.bytes.size() % static_cast<size_t>(frame) != 0) std::abort();
  }
  return 0;
}

// A voice that plays a block of samples it owns, once or looping: the body of a secondary sound
// buffer and of a wave segment.
#pragma once

#include <dsound.h>

#include <vector>

#include "common/ref_counted.h"
#include "media/mixer.h"

namespace kzmedia {

class SampleVoice : public Voice {
 public:
  // bytes of silence in the given format; frames are frameBytes wide (the block alignment).
  SampleVoice(SDL_AudioFormat format, int channels, int rate, size_t bytes);
  ~SampleVoice() override { Detach(); }

  uint8_t* Data() { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }

  // Lock held. Repeats after the first pass: -1 endlessly (a looping buffer), 0 none.
  void SetRepeatsLocked(int repeats) { repeatsLeft_ = repeats; }
  // Byte offset, rounded down to a frame; false past the end.
  bool SetPositionLocked(size_t offset);

 protected:
  size_t Produce(uint8_t* out, size_t maxBytes) override;
  void EndedLocked() override { position_ = 0; }

 private:
  std::vector<uint8_t> bytes_;
  size_t playable_;  // whole frames
  size_t position_ = 0;
  int repeatsLeft_ = 0;
};

// SDL's sample format for a PCM format the mixer takes (see dsound.h); 0 for any other.
SDL_AudioFormat PcmFormatOf(const WAVEFORMATEX& format);

// Reference counting for the interfaces of this layer: the platform's one rule (common/ref_counted.h).
using kzplatform::RefCounted;

}  // namespace kzmedia

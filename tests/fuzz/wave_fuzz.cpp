// Fuzzes the WAV reader: any input either gives no wave (the record untouched) or an 8- or 16-bit
// PCM wave whose samples are a copy of bytes inside the input.
#include <cstdlib>
#include <cstring>

#include "app/engine_objects.inc"
#include "audio/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WAVE_DATA wave;
  if (!Wave_Parse(data, size, &wave)) {
    if (wave.Data || wave.DataSize != 0 || wave.Format.nChannels != 0) std::abort();
    return 0;
  }
  if (wave.Format.wFormatTag != WAVE_FORMAT_PCM || wave.Format.cbSize != 0) std::abort();
  // 8- or 16-bit samples, or no format at all (no format chunk before the data).
  const WORD bits = wave.Format.wBitsPerSample;
  if (bits != 8 && bits != 16 && (bits != 0 || wave.Format.nChannels != 0)) std::abort();
  if (wave.DataSize < 0 || static_cast<size_t>(wave.DataSize) > size || !wave.Data) std::abort();
  // The samples came from somewhere inside the input.
  if (wave.DataSize > 0 && !memmem(data, size, wave.Data, static_cast<size_t>(wave.DataSize))) std::abort();
  return 0;
}

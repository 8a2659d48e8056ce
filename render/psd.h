// The Photoshop PSD reader: RGB images of 8 bits per channel, raw or PackBits, as the texture
// loader reads them, and the resolution block of a PSD file's image resources.
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

// The reader's result: Planes planes of Width × Height samples of 8 bits, rows from the top, in
// the order red, green, blue and (for a file of four channels or more) alpha. Channels beyond
// the fourth are not kept.
struct PSD_IMAGE {
  std::vector<uint8_t> Samples;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 0;  // channel count of the file
  int32_t Planes = 0;    // planes held: the channel count, at most 4

  const uint8_t* Plane(int i) const { return Samples.data() + static_cast<size_t>(i) * Width * Height; }
};

// Null when the file does not open or is refused: its header, or pixels its bytes cannot hold
// (raw: less than a sixteenth of the samples present; PackBits: fewer bytes than the densest
// encoding of every sample needs, two bytes per run of 128). A file cut inside its pixels that
// passes loads with the missing samples 0. Delete the result.
PSD_IMAGE* PSD_Load(const char* path);
// Walks byteCount bytes of a PSD file's image resources from the reader's position (it turns the
// reader big-endian, as PSD numbers are); at the resolution block (id 1005) it stores both
// resolutions × 0.0006011963 and stops. Outputs stay unchanged when the block is missing, the
// bytes end or a block claims more than remains.
void PSD_ResolutionRead(float* horizontal, float* vertical, BYTE_READER* in, int byteCount);

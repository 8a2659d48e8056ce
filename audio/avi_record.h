// AVI recording.
#pragma once

#include <cstdint>

class AVI_WRITER;

// The frame rate the recorder was started with; 0 without a recorder.
int AVI_WriterFrameRate(const AVI_WRITER* writer);
// The recorder's frame: 1280 x 720 pixels of 3 bytes (blue, green, red), rows bottom-up; null
// when the recorder has no frame.
uint8_t* AVI_WriterBits(AVI_WRITER* writer);
// Appends the frame as the next sample; false when it cannot be written.
bool AVI_WriteFrame(AVI_WRITER* writer);

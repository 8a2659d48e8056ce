// AVI recording: the writer of the recorded frames and the compressor choice.
//
// The writer holds a 1280 x 720 frame of 3 bytes a pixel (blue, green, red, rows bottom-up, as a
// device-independent bitmap); each written frame is compressed by the chosen intra-only encoder
// and appended to the AVI file as a key frame. Files past 1 GB get the OpenDML index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AVI_WRITER;

// The compressor of a recording: an FFmpeg encoder name. The default choice is "rawvideo",
// uncompressed frames as the bitmap holds them.
struct AVI_COMPRESSOR {
  char Codec[32] = "rawvideo";
};
// The chooser asked at every start; it may change the choice, and false cancels the start.
// Null restores the default chooser, the compressor dialog.
using AVI_CompressorChooser = bool (*)(AVI_COMPRESSOR* choice);
void AVI_CompressorChooserSet(AVI_CompressorChooser chooser);
// The default chooser: the compressor dialog listing AVI_IntraEncoders with the current choice
// selected; OK takes the selected encoder, Cancel returns false. Without a display the choice
// stands (true).
bool AVI_CompressorDialog(AVI_COMPRESSOR* choice);
// The intra-only video encoders the AVI muxer takes, by FFmpeg name.
std::vector<std::string> AVI_IntraEncoders();

// A writer that has no file yet: it writes nothing until opened.
AVI_WRITER* AVI_WriterCreate();
// Opens the file (an absolute path as the engine builds it, '\\' separators and all; replaced
// when it exists) for frames of width x height at rate / scale frames a second; false, with the
// reason in the log, when it cannot be made, and false without a log line when the chooser
// cancels. A file the user may not write is kept: false, with the line
// "*** Error *** <path> は読み取り専用のため保存できません".
bool AVI_WriterOpen(AVI_WRITER* writer, int width, int height, const char* path, int scale, int rate);
// Writes the trailer and index and frees the writer; null is ignored.
void AVI_WriterDestroy(AVI_WRITER* writer);

// The frame rate the recorder was started with; 0 without a recorder.
int AVI_WriterFrameRate(const AVI_WRITER* writer);
// The recorder's frame: 1280 x 720 pixels of 3 bytes (blue, green, red), rows bottom-up; null
// when the recorder has no frame.
uint8_t* AVI_WriterBits(AVI_WRITER* writer);
// Appends the frame as the next sample; false when it cannot be written.
bool AVI_WriteFrame(AVI_WRITER* writer);

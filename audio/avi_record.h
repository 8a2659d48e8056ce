// AVI recording.
#pragma once

class AVI_WRITER;

// The frame rate the recorder was started with; 0 without a recorder.
int AVI_WriterFrameRate(const AVI_WRITER* writer);

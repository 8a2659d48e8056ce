// Entry points of this folder that the engine calls before their modules exist.
#include "audio/avi_record.h"

// Replaced by the AVI recorder over the platform's AVI writer.
int AVI_WriterFrameRate(const AVI_WRITER* writer) { return 0; }
uint8_t* AVI_WriterBits(AVI_WRITER* writer) { return nullptr; }
bool AVI_WriteFrame(AVI_WRITER* writer) { return false; }

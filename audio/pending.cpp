// Entry points of this folder that the engine calls before their modules exist.
#include "audio/avi_record.h"
#include "audio/media.h"

// Not in the ordered list of core/engine_objects.inc: with no constructor and no destructor it is
// constant-initialised, so it exists before the first object there is built and after the last is
// destroyed, as the message procedure and the shutdown need. The media window's player that gives
// it state must keep it alive through that shutdown (constructed before SysState).
MEDIA Media;

// Replaced by the media window's player.
void MEDIA::Stop() {}
bool MEDIA::Play(const char*, uint8_t) { return false; }

// Replaced by the AVI recorder over the platform's AVI writer.
int AVI_WriterFrameRate(const AVI_WRITER* writer) { return 0; }
uint8_t* AVI_WriterBits(AVI_WRITER* writer) { return nullptr; }
bool AVI_WriteFrame(AVI_WRITER* writer) { return false; }

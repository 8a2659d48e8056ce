// The front object's construction and the engine's stand-ins for optional calls.
#include "core/kz.h"

#include <cstring>

#include "core/engine_stubs.h"
#include "core/object_trace.h"

void (*ObjectTraceSink)(const char* step) = nullptr;

bool Motion_NameAdd(KZ_Lib::MODEL3_DATA*, int, const char*) { return false; }
void KZO_FrameHook() {}

namespace KZ_Lib {

LIBRARY::LIBRARY() {
  std::memset(KeyState, 0, sizeof KeyState);
  std::memset(KeyEdge, 0, sizeof KeyEdge);
  PostEffectParams.technique = 0;
  PostEffectParams.bloom_power = 1.0f;
  ScreenScaling = 1;
}

}  // namespace KZ_Lib

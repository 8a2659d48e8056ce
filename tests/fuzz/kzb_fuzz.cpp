// Fuzzes the KZB reader: any input either fails or gives an object whose counts stay inside
// their arrays and tables; what was read writes and reads back to the same bytes, and can be
// posed and skinned.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/engine_objects.inc"
#include "models/kzb.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KZB_OBJECT* o = KZB_ReadMemory(data, size, "fuzz.kzb");
  if (!o) return 0;
  Check(o->TextureCount >= 0 && o->TextureCount <= KZB_TEXTURE_MAX);
  Check(o->GroupCount >= 0 && o->GroupCount <= KZB_GROUP_MAX);
  Check(o->MotionCount >= 0 && o->MotionCount <= KZB_MOTION_MAX);
  Check(o->BoneCount >= 0 && o->BoneCount <= KZB_BONE_MAX);
  for (int p = 0; p < o->PolygonCount; ++p) Check(o->Polygons[p].CornerCount <= KZB_CORNER_MAX);
  std::vector<uint8_t> written, again;
  Check(KZB_WriteMemory(o, &written));
  KZB_OBJECT* back = KZB_ReadMemory(written.data(), written.size(), "fuzz.kzb");
  Check(back != nullptr);
  Check(KZB_WriteMemory(back, &again));
  Check(again == written);
  KZB_Free(back);
  // Posing and skinning the object, and advancing its frame, stay inside its arrays.
  KZB_Table[0] = o;
  KZ.KZB_Loaded[0] = 1;
  for (int i = 0; i < 3; ++i) {
    KZB_FrameAdvance(0);
    KZB_Update();
  }
  KZB_Release(0);
  return 0;
}

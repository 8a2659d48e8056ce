// Fuzzes the KZA readers: any input either fails, leaving the record as it was, or gives a record
// whose counts stay inside their tables and whose parent chains end at the root; what was read
// writes and reads back, and can be animated.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/engine_objects.inc"
#include "models/obj2.h"

namespace {

constexpr int32_t kVersions[] = {2003000, 2004000, 2004050};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The version stored in the file when it has a reader, otherwise one chosen by the first byte.
  int32_t version = size > 0 ? kVersions[data[0] % 3] : 2004050;
  if (size >= 7) {
    const int32_t stored = static_cast<int32_t>(data[3] | (data[4] << 8) | (data[5] << 16) |
                                                (static_cast<uint32_t>(data[6]) << 24));
    for (int32_t v : kVersions)
      if (v == stored) version = stored;
  }
  if (SysState.Obj2DataList.empty()) Obj2_Create();
  OBJ2_DATA* d = Obj2_Get(0);
  const int32_t parts = d->PartCount, textures = d->TextureCount;
  if (!Obj2_ReadMemory(d, version, data, size, "fuzz.kza")) {
    Check(d->PartCount == parts && d->TextureCount == textures);
    return 0;
  }
  Check(d->TextureCount >= 0 && d->TextureCount <= OBJ2_TEXTURE_MAX);
  Check(d->PartCount >= 0 && d->PartCount <= OBJ2_PART_MAX);
  Check(d->Motions.size() <= OBJ2_MOTION_MAX);
  for (int j = 1; j < d->PartCount; ++j) {
    int p = j;
    for (int steps = 0; p != 0; ++steps) {
      Check(steps < d->PartCount && p > 0 && p < d->PartCount);
      p = d->Parent[p];
    }
  }
  for (int i = 0; i < 3; ++i) {
    Obj2_FrameAdvance(0);
    Obj2_UpdateAll();
    Obj2_PartMatrices(0);
  }
  std::vector<uint8_t> written;
  Check(Obj2_WriteMemory(d, &written));
  if (SysState.Obj2DataList.size() < 2) Obj2_Create();
  OBJ2_DATA* back = Obj2_Get(1);
  Check(Obj2_ReadMemory(back, 2004050, written.data(), written.size(), "fuzz.kza"));
  Check(back->PartCount == d->PartCount && back->TextureCount == d->TextureCount &&
        back->Motions.size() == d->Motions.size());
  return 0;
}

// Fuzzes the KZO reader: any input either fails, leaving the record as it was, or gives a record
// whose counts stay inside their tables; what was read writes and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/engine_objects.inc"
#include "models/kzo.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KZO_OBJECT* fresh = [] {
    KZO_New(0, 0);
    return new KZO_OBJECT(*KZO_Table[0]);
  }();
  KZO_OBJECT o = *fresh;
  int flags[KZO_PART_MAX] = {};
  if (!KZO_ReadMemory(&o, flags, data, size, "fuzz.kzo")) {
    Check(o.MotionCount == 1 && o.PartCount == 0);
    return 0;
  }
  Check(o.MotionCount >= 0 && o.MotionCount <= KZO_MOTION_MAX);
  Check(o.PartCount >= 0 && o.PartCount <= KZO_PART_MAX);
  for (int m = 0; m < o.MotionCount; ++m) Check(o.Motions[m].KeyCount >= 0 && o.Motions[m].KeyCount <= KZO_KEY_MAX);
  std::vector<uint8_t> written, again;
  Check(KZO_WriteMemory(&o, flags, &written));
  KZO_OBJECT back = *fresh;
  int backFlags[KZO_PART_MAX] = {};
  Check(KZO_ReadMemory(&back, backFlags, written.data(), written.size(), "fuzz.kzo"));
  Check(KZO_WriteMemory(&back, backFlags, &again));
  Check(again == written);
  return 0;
}

// Fuzzes the KZM reader: any input either fails, leaving the motion table as it was, or fills it
// within its limits; what was read writes and reads back the same.
#include <cstdint>
#include <vector>

#include "app/engine_objects.inc"
#include "import_check.h"
#include "models/model3_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MODEL3_DATA* m = ImportModel(0);
  if (KZM_ReadMemory(m, data, size, "fuzz.kzm")) {
    ImportCheck(m->MotionCount >= 0 && m->MotionCount <= KZ_Lib::MODEL3_MOTION_MAX);
    ImportCheck(static_cast<size_t>(m->MotionCount) == m->Motions.size());
    ImportCheck(m->NameCount >= 0 && m->NameCount <= KZ_Lib::MODEL3_NAME_LIST_MAX);
    const std::vector<uint8_t> written = KZM_WriteMemory(m);
    MODEL3_DATA* back = ImportModel(1);
    ImportCheck(KZM_ReadMemory(back, written.data(), written.size(), "fuzz.kzm"));
    ImportCheck(back->MotionCount == m->MotionCount && back->NameCount == m->NameCount);
    ImportCheck(KZM_WriteMemory(back) == written);
  } else {
    ImportCheck(m->MotionCount == 1);
  }
  return 0;
}

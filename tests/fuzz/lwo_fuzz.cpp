// Fuzzes the LWOB reader: any input either fails or gives a sound record that saves as KZP; what
// was read writes and reads back with the same faces.
#include <cstdint>
#include <vector>

#include "app/engine_objects.inc"
#include "import_check.h"
#include "models/model3_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MODEL3_DATA* m = ImportModel(0);
  if (Lwo_ReadMemory(m, data, size, "fuzz.lwo")) {
    ImportCheckRecord(*m);
    ImportCheckKzp(m);
    const std::vector<uint8_t> written = Lwo_WriteMemory(m);
    MODEL3_DATA* back = ImportModel(1);
    ImportCheck(Lwo_ReadMemory(back, written.data(), written.size(), "fuzz.lwo"));
    ImportCheckRecord(*back);
    ImportCheck(back->FaceCount == m->FaceCount && back->PositionCount == m->PositionCount);
  }
  return 0;
}

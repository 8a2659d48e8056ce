// Fuzzes the mx reader: any input either fails or gives a sound record that saves as KZP; what was
// read writes and reads back with the same faces.
#include <cstdint>
#include <vector>

#include "app/engine_objects.inc"
#include "import_check.h"
#include "models/model3_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MODEL3_DATA* m = ImportModel(0);
  if (Mx_ReadMemory(m, data, size, "fuzz.mx")) {
    ImportCheckRecord(*m);
    ImportCheckKzp(m);
    const std::vector<uint8_t> written = Mx_WriteMemory(m);
    MODEL3_DATA* back = ImportModel(1);
    ImportCheck(Mx_ReadMemory(back, written.data(), written.size(), "fuzz.mx"));
    ImportCheckRecord(*back);
    ImportCheck(back->FaceCount == m->FaceCount);
  }
  return 0;
}

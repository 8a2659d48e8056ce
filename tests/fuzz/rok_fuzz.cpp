// Fuzzes the rok reader: any input either fails or gives a sound record that saves as KZP, in
// bounded time.
#include <cstdint>

#include "app/engine_objects.inc"
#include "import_check.h"
#include "models/model3_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MODEL3_DATA* m = ImportModel(0);
  if (Rok_ReadMemory(m, data, size, "fuzz.rok")) {
    ImportCheckRecord(*m);
    ImportCheckKzp(m);
  }
  return 0;
}

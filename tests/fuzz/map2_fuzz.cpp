// Fuzzes the MAP2 reader: any input either fails and leaves the map as it was, or gives a map
// within its capacities whose kind names are terminated; what was read writes, reads back and
// writes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/engine_objects.inc"
#include "scene/map2.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckMap(const MAP2_DATA& m) {
  Check(m.KindCount >= 0 && m.KindCount <= MAP2_KIND_MAX);
  Check(m.Columns >= 0 && m.Columns <= MAP2_SIZE_MAX && m.Rows >= 0 && m.Rows <= MAP2_SIZE_MAX);
  for (const auto& file : m.KindFiles) Check(std::memchr(file, '\0', sizeof file) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both versions share one layout; the first byte picks the one to read as.
  const int32_t version = size > 0 && (data[0] & 1) ? 2005000 : 2008000;
  auto m = std::make_unique<MAP2_DATA>();
  m->Tiles[0][0] = 77;
  if (!MAP2_ReadMemory(m.get(), version, data, size, "fuzz.map")) {
    Check(m->Tiles[0][0] == 77 && m->KindCount == 0 && m->Version == 0);
    return 0;
  }
  CheckMap(*m);
  std::vector<uint8_t> written;
  MAP2_WriteMemory(*m, &written);
  auto back = std::make_unique<MAP2_DATA>();
  Check(MAP2_ReadMemory(back.get(), MAP2_VERSION_CURRENT, written.data(), written.size(), "fuzz.map"));
  CheckMap(*back);
  Check(back->Columns == m->Columns && back->Rows == m->Rows && back->KindCount == m->KindCount);
  std::vector<uint8_t> again;
  MAP2_WriteMemory(*back, &again);
  Check(again == written);
  return 0;
}

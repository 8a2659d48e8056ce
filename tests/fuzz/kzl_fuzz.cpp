// Fuzzes the KZL reader: any input either fails and leaves the layout as it was, or gives a
// layout whose file names are terminated; what was read writes, reads back and writes again to
// the same bytes, and its draw (no device: no image) stays inside its lists.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine_objects.inc"
#include "scene/kzl_layout.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckLayout(const KZL_LAYOUT& l) {
  for (const KZL_IMAGE& image : l.Images) {
    Check(std::memchr(image.File, '\0', sizeof image.File) != nullptr);
    Check(image.Handle == -1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KZL_LAYOUT l;
  KZL_PlacementAdd(&l, 0, 1, 2, 3);
  if (!KZL_ReadMemory(&l, data, size, "fuzz.kzl")) {
    Check(l.Placements.size() == 1 && l.Images.empty());
    return 0;
  }
  CheckLayout(l);
  std::vector<uint8_t> written;
  KZL_WriteMemory(l, &written);
  KZL_LAYOUT back;
  Check(KZL_ReadMemory(&back, written.data(), written.size(), "fuzz.kzl"));
  CheckLayout(back);
  Check(back.Placements.size() == l.Placements.size() && back.Images.size() == l.Images.size());
  std::vector<uint8_t> again;
  KZL_WriteMemory(back, &again);
  Check(again == written);
  KZL_Draw(&back);
  return 0;
}

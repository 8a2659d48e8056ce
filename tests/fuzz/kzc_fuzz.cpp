// Fuzzes the KZC reader: any input either fails and leaves the record as it was, or gives a
// record within its capacities whose every text is terminated; what was read writes, reads back
// and writes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine_objects.inc"
#include "scene/kzc.h"

namespace {

constexpr int32_t kVersions[] = {2002000, 2002010, 2020000, 2020100, 2021000};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckText(const char* text) { Check(std::memchr(text, '\0', KZ_Lib::KZC_NAME_MAX) != nullptr); }

void CheckTags(const std::vector<KZC_TAG>& tags) {
  for (const KZC_TAG& t : tags) CheckText(t.Text);
}

void CheckRecord(const KZC_SCENE& s) {
  Check(s.BoxCount >= 0 && s.BoxCount <= KZ_Lib::KZC_BOX_MAX);
  Check(s.CylinderCount >= 0 && s.CylinderCount <= KZ_Lib::KZC_CYLINDER_MAX);
  Check(s.ModelCount >= 0 && static_cast<size_t>(s.ModelCount) == s.Models.size());
  Check(s.PlacementCount >= 0 && static_cast<size_t>(s.PlacementCount) == s.Placements.size());
  Check(s.PointCount >= 0 && static_cast<size_t>(s.PointCount) == s.Points.size());
  CheckText(s.GroundFile);
  for (const auto& file : s.SubModelFiles) CheckText(file);
  for (const KZC_MODEL& m : s.Models) {
    CheckText(m.Folder);
    CheckText(m.File);
    CheckTags(m.Tags);
  }
  for (const KZC_OBJECT& p : s.Placements) CheckTags(p.Tags);
  for (const KZC_EFFECT& e : s.Effects) {
    CheckText(e.Folder);
    CheckText(e.File);
  }
  for (const KZC_POINT& p : s.Points) {
    CheckText(p.Name);
    CheckTags(p.Tags);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The version stored in the file when it has a reader, otherwise one chosen by the first byte,
  // so every reader sees every input.
  int32_t version = size > 0 ? kVersions[data[0] % 5] : 2021000;
  if (size >= 7) {
    const int32_t stored = static_cast<int32_t>(data[3] | (data[4] << 8) | (data[5] << 16) |
                                                (static_cast<uint32_t>(data[6]) << 24));
    for (int32_t v : kVersions)
      if (v == stored) version = stored;
  }
  KZC_SCENE s;
  if (!KZC_ReadMemory(&s, version, data, size, "fuzz.kzc")) {
    Check(s.BoxCount == 0 && s.Models.empty() && s.GroundFile[0] == '\0');
    return 0;
  }
  CheckRecord(s);
  std::vector<uint8_t> written;
  KZC_WriteMemory(&s, &written);
  KZC_SCENE back;
  Check(KZC_ReadMemory(&back, KZ_Lib::KZC_VERSION_CURRENT, written.data(), written.size(), "fuzz.kzc"));
  CheckRecord(back);
  std::vector<uint8_t> again;
  KZC_WriteMemory(&back, &again);
  Check(again == written);
  return 0;
}

// Fuzzes the KZC reader: any input either fails and leaves the record as it was, or gives a
// record within its capacities whose every text is terminated; what was read writes, reads back
// and writes again to the same bytes. The input is then loaded as a scene, brought to life from a
// data folder (the current folder too) that holds one effect file, fx\\fx.kze, and nothing else:
// every placement of that file, however spelt, plays the one record read for it, and a model the
// scene names that loads nothing holds no model slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine_objects.inc"
#include "load_folder.h"
#include "models/chara_object.h"
#include "render/image_table.h"
#include "scene/effect.h"
#include "scene/kzc.h"
#include "scene/kze.h"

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

// The input as fuzz.kzc, loaded and brought to life.
void Load(const uint8_t* data, size_t size) {
  KZC_Load(load_folder::Write("in/fuzz.kzc", data, size).c_str());
  int shared = -1, inUse = 0;
  for (int d = 0; d < Effect.DataCount(); ++d) inUse += Effect.DataGet(d)->InUse;
  Check(inUse <= 1);
  for (const KZC_EFFECT& e : Scene->Effects) {
    if (e.EffectDataId < 0) continue;
    Check(shared < 0 || e.EffectDataId == shared);
    shared = e.EffectDataId;
  }
  int held = (Scene->GroundModelId >= 0) + (Scene->SubModelModelId >= 0);
  for (const KZC_MODEL& m : Scene->Models) held += m.ModelId >= 0;
  load_folder::LoaderIdle();
  Check(load_folder::LiveModels() == held);
  KZC_SceneFree();
  Effect.InstanceDeleteAll();
  Effect.DataReleaseAll();
  Image_ReleaseAll();
  Model3_FreeAll();
  CharaObject_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  load_folder::Make({"fx"});
  load_folder::PathsAbsolute(argc, argv);
  // The data folder is the current folder too: the scene's ground and sub-model are named from it.
  Check(chdir(KZ.DataFolder) == 0);
  // The effect: parts without keys and one part with two, at the longest length.
  EFFECT_DATA effect;
  effect.Length = KZ_Lib::EFFECT_LENGTH_MAX;
  for (int p = 0; p < 64; ++p) effect.PartCreate();
  effect.Parts[0].Keys[1].Frame = 30;
  effect.Parts[0].KeyCount = 2;
  for (int p = 1; p < 64; ++p) effect.Parts[p].KeyCount = 0;
  std::vector<uint8_t> bytes;
  Check(KZE_WriteMemory(effect, &bytes));
  load_folder::Write("data/fx/fx.kze", bytes.data(), bytes.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size);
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

// Fuzzes the KZE reader: any input either fails, leaving the record's lists empty, or gives a
// record whose counts stay inside their limits; what was read writes and reads back to the same
// bytes, and a few frames of playback of it stay inside their lists and the particle ceiling.
// The input is then loaded as a file, with the images and models it lists, from a data folder
// that holds no file: a model entry that loads nothing holds no model slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine_objects.inc"
#include "load_folder.h"
#include "models/chara_object.h"
#include "render/image_table.h"
#include "scene/effect.h"
#include "scene/kze.h"

namespace {

constexpr int32_t kVersions[] = {2009000, 2009100, 2009110};

void Check(bool ok) {
  if (!ok) std::abort();
}

// read: as read from memory, before anything it lists was loaded.
void CheckRecord(const EFFECT_DATA& d, bool read = true) {
  Check(d.Length >= 0 && d.Length <= KZ_Lib::EFFECT_LENGTH_MAX);
  Check(d.PartCount() <= KZ_Lib::EFFECT_PART_MAX);
  for (const auto* list : {&d.Textures, &d.Models})
    for (const EFFECT_FILE& f : *list) {
      Check(std::memchr(f.Folder, 0, sizeof f.Folder) != nullptr);
      Check(std::memchr(f.File, 0, sizeof f.File) != nullptr);
      if (read) Check(f.Handle == -1);
    }
  for (const EFFECT_PART& p : d.Parts) {
    Check(p.KeyCount >= 0 && p.KeyCount <= KZ_Lib::EFFECT_KEY_MAX);
    Check(std::memchr(p.Name, 0, sizeof p.Name) != nullptr);
    Check(std::memchr(p.Folder, 0, sizeof p.Folder) != nullptr);
    Check(std::memchr(p.File, 0, sizeof p.File) != nullptr);
  }
}

// A few ticks and draws of an instance of the record (no device: the draws find no image).
void Play(const EFFECT_DATA& d) {
  const int id = Effect.DataCreate();
  EFFECT_DATA& copy = *Effect.DataGet(id);
  copy = d;
  copy.InUse = 1;
  copy.FrameTableBuild();
  // Only a part with keys is ever shown, and only such a part gets a table.
  for (const EFFECT_PART& p : copy.Parts)
    Check(p.FrameTable.size() == (p.KeyCountClamped() > 0 ? static_cast<size_t>(copy.Length) : 0u));
  const int instance = Effect.InstanceCreate(d.Parts.empty() ? 0 : d.Parts[0].Type & 1);
  Effect.InstanceGet(instance)->DataId = id;
  Effect.InstanceBind(instance);
  for (int tick = 0; tick < 4; ++tick) {
    Effect.InstanceAdvance(1.0f);
    Effect.ParticleUpdate(1.0f);
    Check(SysState.Particles->Items.size() <= static_cast<size_t>(KZ_Lib::PARTICLE_MAX));
    Effect.InstancesPlace();
    Effect.Draw2D();
    Effect.ParticleDraw();
  }
  Effect.InstanceDeleteAll();
  Effect.DataReleaseAll();
  CharaObject_FreeAll();
}

// The input as fuzz.kze, loaded with what it lists.
void Load(const uint8_t* data, size_t size) {
  load_folder::Write("in/fuzz.kze", data, size);
  const int id = KZE_Load((load_folder::Root() + "/in").c_str(), "fuzz.kze");
  int held = 0;
  if (const EFFECT_DATA* d = Effect.DataGet(id)) {
    CheckRecord(*d, false);
    for (const EFFECT_FILE& m : d->Models) held += m.Handle >= 0;
  }
  load_folder::LoaderIdle();
  Check(load_folder::LiveModels() == held);
  Effect.DataReleaseAll();
  Image_ReleaseAll();
  Model3_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  load_folder::Make();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size);
  // The version stored in the file when it has a reader, otherwise one chosen by the first byte,
  // so every reader sees every input.
  int32_t version = size > 0 ? kVersions[data[0] % 3] : KZE_VERSION_CURRENT;
  if (size >= 8) {
    int32_t stored;
    std::memcpy(&stored, data + 4, 4);
    for (int32_t v : kVersions)
      if (v == stored) version = stored;
  }
  EFFECT_DATA d;
  if (!KZE_ReadMemory(&d, version, data, size, "fuzz.kze")) {
    Check(d.Parts.empty() && d.Textures.empty() && d.Models.empty());
    return 0;
  }
  CheckRecord(d);
  std::vector<uint8_t> written;
  KZE_WriteMemory(d, &written);
  EFFECT_DATA back;
  Check(KZE_ReadMemory(&back, KZE_VERSION_CURRENT, written.data(), written.size(), "fuzz.kze"));
  CheckRecord(back);
  Check(back.Parts.size() == d.Parts.size() && back.Textures.size() == d.Textures.size());
  std::vector<uint8_t> again;
  KZE_WriteMemory(back, &again);
  Check(again == written);
  Play(d);
  return 0;
}

// Builds KZO files byte by byte for the tests, following the stored layout, independent of the
// engine's writer.
#pragma once

#include <string>
#include <vector>

#include "core/kz.h"
#include "models/kzo.h"
#include "support/kzp_builder.h"

namespace kzo_test {

// Empties every KZO slot and its draw block, and forgets the parts' models, as a test's end does.
inline void SlotsClear() {
  for (int s = 0; s < KZO_SLOT_MAX; ++s) {
    KZO_DrawRelease(KZO_DrawTable[s]);
    delete KZO_Table[s];
    delete KZO_DrawTable[s];
    KZO_Table[s] = nullptr;
    KZO_DrawTable[s] = nullptr;
    for (int j = 0; j < KZO_PART_MAX; ++j) KZ.KZO_PartLoaded[s][j] = 0, KZ.KZO_PartModel[s][j] = 0;
  }
}

struct Key {
  float pos[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
};

struct Motion {
  int inUse = 1;
  std::string name = "walk";  // Shift-JIS bytes as stored
  int frames = 60;
  std::vector<int> keyFrames = {0};
};

struct Part {
  int present = 1;
  float pivot[3] = {0, 0, 0};
  std::string name = "part.kzp";
  int parent = 0;
  int value = 0;
  std::vector<std::vector<Key>> keys;  // per motion; a motion's stored key count of entries
};

struct Object {
  std::string tag = "KZO";
  int version = 2010000;
  std::vector<Motion> motions = {Motion{}};
  std::vector<Part> parts;  // parts 1 and up; the stored part count is parts.size() + 1
};

// Keys a part stores for a motion: its key count when in use, else one.
inline size_t StoredKeys(const Motion& m) { return m.inUse == 1 ? m.keyFrames.size() : 1; }

inline kzp_test::Bytes Build(const Object& o) {
  kzp_test::Bytes out;
  out.data.insert(out.data.end(), o.tag.begin(), o.tag.end());
  out.Mark("version");
  out.I32(o.version);
  out.Mark("motions");
  out.I32(static_cast<int64_t>(o.motions.size()));
  for (size_t m = 0; m < o.motions.size(); ++m) {
    const Motion& motion = o.motions[m];
    out.I32(motion.inUse);
    if (motion.inUse != 1) continue;
    out.Str(motion.name);
    out.I32(motion.frames);
    out.Mark("keycount" + std::to_string(m));
    out.I32(static_cast<int64_t>(motion.keyFrames.size()));
    for (int f : motion.keyFrames) out.I32(f);
  }
  out.Mark("parts");
  out.I32(static_cast<int64_t>(o.parts.size() + 1));
  for (size_t j = 0; j < o.parts.size(); ++j) {
    const Part& p = o.parts[j];
    out.I32(p.present);
    if (p.present != 1) continue;
    kzp_test::Floats(out, {p.pivot[0], p.pivot[1], p.pivot[2]});
    out.Mark("partname" + std::to_string(j + 1));
    out.Str(p.name);
    out.I32(p.parent);
    out.I32(p.value);
    for (size_t m = 0; m < o.motions.size(); ++m)
      for (size_t k = 0; k < StoredKeys(o.motions[m]); ++k) {
        const Key key = m < p.keys.size() && k < p.keys[m].size() ? p.keys[m][k] : Key{};
        kzp_test::Floats(out, {key.pos[0], key.pos[1], key.pos[2], key.rot[0], key.rot[1], key.rot[2], key.scale[0],
                               key.scale[1], key.scale[2]});
      }
  }
  return out;
}

}  // namespace kzo_test

// Builds KZA files byte by byte for the tests, following the stored layout of each version,
// independent of the engine's writer.
#pragma once

#include <string>
#include <vector>

#include "support/kzp_builder.h"

namespace kza_test {

struct Key {
  int frame = 0, visible = 1;
  float x = 0, y = 0, rot = 0, sx = 1, sy = 1;
  int texture = 0;
  int color[4] = {255, 255, 255, 255};
};

struct Texture {
  std::string name;  // Shift-JIS bytes as stored
  int cx = 0, cy = 0;
};

struct Motion {
  int inUse = 1;
  std::string name = "run";
  int frames = 60;
};

struct Part {
  int present = 1;
  std::string name = "arm";
  int parent = 0;
  std::vector<std::vector<Key>> keys;  // per motion
};

struct Object {
  std::string tag = "KZA";
  int version = 2004050;
  std::vector<Texture> textures;
  std::vector<Motion> motions = {Motion{}};
  std::vector<Part> parts;  // parts 1 and up; the stored part count is parts.size() + 1
};

inline void KeyBytes(kzp_test::Bytes& out, const Key& k) {
  out.I32(k.frame);
  out.I32(k.visible);
  kzp_test::Floats(out, {k.x, k.y, k.rot, k.sx, k.sy});
  out.I32(k.texture);
  for (int c : k.color) out.I32(c);
}

// 2004050 and 2004000 (without part names). Each centre run holds name-length values; the first
// is the centre, the others are filled with filler.
inline kzp_test::Bytes Build(const Object& o, int filler = 777) {
  kzp_test::Bytes out;
  out.data.insert(out.data.end(), o.tag.begin(), o.tag.end());
  out.I32(o.version);
  out.Mark("textures");
  out.I32(static_cast<int64_t>(o.textures.size()));
  for (const Texture& t : o.textures) {
    out.Str(t.name);
    for (int value : {t.cx, t.cy})
      for (size_t k = 0; k < t.name.size(); ++k) out.I32(k == 0 ? value : filler);
  }
  out.Mark("motions");
  out.I32(static_cast<int64_t>(o.motions.size()));
  for (const Motion& m : o.motions) {
    out.I32(m.inUse);
    if (m.inUse != 1) continue;
    out.Str(m.name);
    out.I32(m.frames);
  }
  out.Mark("parts");
  out.I32(static_cast<int64_t>(o.parts.size() + 1));
  for (size_t j = 0; j < o.parts.size(); ++j) {
    const Part& p = o.parts[j];
    out.I32(p.present);
    if (p.present != 1) continue;
    if (o.version == 2004050) out.Str(p.name);
    out.Mark("parent" + std::to_string(j + 1));
    out.I32(p.parent);
    for (size_t m = 0; m < o.motions.size(); ++m) {
      const std::vector<Key> keys = m < p.keys.size() ? p.keys[m] : std::vector<Key>{};
      out.Mark("keycount" + std::to_string(j + 1) + "_" + std::to_string(m));
      out.I32(static_cast<int64_t>(keys.size()));
      for (const Key& k : keys) KeyBytes(out, k);
    }
  }
  return out;
}

// 2003000: a placeholder entry, the texture names, the frame count and (frame, texture + 1) pairs.
inline kzp_test::Bytes BuildFlipBook(const std::vector<std::string>& names, int frames,
                                     const std::vector<std::pair<int, int>>& keys) {
  kzp_test::Bytes out;
  out.data.insert(out.data.end(), {'K', 'Z', 'A'});
  out.I32(2003000);
  out.Mark("textures");
  out.I32(static_cast<int64_t>(names.size() + 1));
  out.Str("");
  for (const std::string& n : names) out.Str(n);
  out.I32(frames);
  out.Mark("keys");
  out.I32(static_cast<int64_t>(keys.size()));
  for (auto [frame, stored] : keys) {
    out.I32(frame);
    out.I32(stored);
  }
  return out;
}

}  // namespace kza_test

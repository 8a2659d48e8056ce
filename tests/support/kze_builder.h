// Builds KZE files byte by byte for the tests, from a small effect description, following the
// stored layout of each version. Independent of the engine's writer, so the reader is checked
// against the format rather than against the code that writes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/le_bytes.h"

namespace kze_test {

using test_bytes::Bytes;

struct Key {
  int frame = 0;
  int spare = 0;
  int active = 1;
  int blend = 0;
  float pos[3] = {0, 0, 0};
  float spareVector[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float color[4] = {255, 255, 255, 255};
  int texture = 0;
  int model = 0;  // 2009110 only
  int billboard = 0;
  int interval = 0;
  int count = 0;
  float channels[4][6][4] = {};  // [channel][vector][component]
};

struct Part {
  std::string name = "part";  // Shift-JIS bytes as stored
  int type = 0;
  std::string folder = "pf", file = "pfile";
  std::vector<Key> keys = {Key{}};
  float offset[3] = {0, 0, 0};
};

struct Entry {
  std::string folder, file;
};

struct Effect {
  std::string tag = "KZE ";
  int version = 2009110;
  int length = 60;
  std::vector<Entry> textures;
  std::vector<Entry> models;  // 2009110 only
  std::vector<Part> parts;
};

using test_bytes::F32;
using test_bytes::Floats;
using test_bytes::I16;
using test_bytes::I32;
inline void Str(Bytes& b, const std::string& s) {
  I32(b, static_cast<int32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

inline void KeyBytes(Bytes& b, const Key& k, int version) {
  I32(b, k.frame);
  I32(b, k.spare);
  b.push_back(static_cast<uint8_t>(k.active));
  I32(b, k.blend);
  Floats(b, k.pos, 3);
  Floats(b, k.spareVector, 3);
  Floats(b, k.rot, 3);
  Floats(b, k.scale, 3);
  Floats(b, k.color, 4);
  I32(b, k.texture);
  if (version >= 2009110) {
    I32(b, k.model);
    b.push_back(static_cast<uint8_t>(k.billboard));
  }
  I16(b, k.interval);
  I16(b, k.count);
  if (version >= 2009100) {
    for (int c = 0; c < 4; ++c)
      for (int v = 0; v < 6; ++v) Floats(b, k.channels[c][v], 4);
    return;
  }
  // Only the acceleration (vector 2) and the second velocity spread (vector 3), three
  // components for position, rotation and scale, four for the colour.
  for (int c = 0; c < 4; ++c) {
    const int n = c == 3 ? 4 : 3;
    Floats(b, k.channels[c][2], n);
    Floats(b, k.channels[c][3], n);
  }
}

inline Bytes Build(const Effect& e) {
  Bytes b(e.tag.begin(), e.tag.end());
  I32(b, e.version);
  I32(b, e.length);
  I32(b, static_cast<int32_t>(e.textures.size()));
  for (const Entry& t : e.textures) {
    Str(b, t.folder);
    Str(b, t.file);
  }
  if (e.version >= 2009110) {
    I32(b, static_cast<int32_t>(e.models.size()));
    for (const Entry& m : e.models) {
      Str(b, m.folder);
      Str(b, m.file);
    }
  }
  I32(b, static_cast<int32_t>(e.parts.size()));
  for (const Part& p : e.parts) {
    Str(b, p.name);
    I32(b, p.type);
    Str(b, p.folder);
    Str(b, p.file);
    I32(b, static_cast<int32_t>(p.keys.size()));
    for (const Key& k : p.keys) KeyBytes(b, k, e.version);
    Floats(b, p.offset, 3);
  }
  return b;
}

// A key whose every field holds a value of its own, so a field read from the wrong place shows.
inline Key RichKey(int frame, int seed) {
  Key k;
  k.frame = frame;
  k.spare = 7 + seed;
  k.active = 1;
  k.blend = 1;
  for (int i = 0; i < 3; ++i) {
    k.pos[i] = 10.0f * (i + 1) + seed;
    k.spareVector[i] = 0.5f + i + seed;
    k.rot[i] = 5.0f * (i + 1) + seed;
    k.scale[i] = 1.0f + 0.25f * i + seed;
  }
  for (int i = 0; i < 4; ++i) k.color[i] = 40.0f * (i + 1) + seed;
  k.texture = 1;
  k.model = 0;
  k.billboard = 1;
  k.interval = 3 + seed;
  k.count = 2 + seed;
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 6; ++v)
      for (int i = 0; i < 4; ++i) k.channels[c][v][i] = 100.0f * c + 10.0f * v + i + 0.5f + seed;
  return k;
}

// Two textures, one model, a sprite of two keys and an emitter of one key.
inline Effect Sample(int version) {
  Effect e;
  e.version = version;
  e.length = 90;
  e.textures = {{"fx", "a.png"}, {"fx", "b.png"}};
  if (version >= 2009110) e.models = {{"models", "m.kzp"}};
  Part sprite;
  sprite.name = "\x83\x58\x83\x76\x83\x89\x83\x43\x83\x67";  // スプライト in Shift-JIS
  sprite.type = 0;
  sprite.keys = {RichKey(0, 0), RichKey(30, 1)};
  sprite.offset[0] = 1.5f;
  sprite.offset[1] = -2.5f;
  sprite.offset[2] = 3.5f;
  Part emitter;
  emitter.name = "emitter";
  emitter.type = 1;
  emitter.folder = "";
  emitter.file = "";
  emitter.keys = {RichKey(10, 2)};
  e.parts = {sprite, emitter};
  return e;
}

}  // namespace kze_test

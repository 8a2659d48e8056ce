// Builds KZV files byte by byte for the tests, from a small movie description, following the
// stored layout of each version. Independent of the engine's writer, so the reader is checked
// against the format rather than against the code that writes it.
#pragma once

#include <text_convert.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/le_bytes.h"

namespace kzv_test {

using test_bytes::Bytes;

// A stored count left to the builder: the number of entries given.
constexpr int kAuto = INT32_MIN;

struct Key {
  int frame = 0;
  int trigger = 1;
  int value = 0;
  float pos[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
  float extra[4] = {0, 0, 0, 0};
  float scale[3] = {1, 1, 1};
  float color[4] = {255, 255, 255, 255};
  float target[3] = {0, 0, 0};
};

struct Item {
  std::string name = "item";
  int type = 0;
  int spare[3] = {0, 0, 0};
  std::vector<Key> keys = {Key{}};
  int keyCount = kAuto;  // stored key count
  std::string folder, file, extra;
  int shadowKind = 0;
  std::string lateName = "late";  // read again after the next file (before 2010000)
  int lateShadow = 0;
};

struct Movie {
  int version = 2010000;
  std::string tag = "KZV";
  int frames = 180;
  std::vector<Item> items;
  int itemCount = kAuto;  // stored item count
  int mediaFlag = 0;
  std::string mediaFolder, mediaFile;
  std::vector<std::pair<std::string, std::string>> sounds;  // entries 1.., name and file
  int soundCount = kAuto;                                   // kAuto: sounds + 1 (0 when none)
  std::vector<std::string> texts;                           // entries 1..
  int textCount = kAuto;
  int nextFlag = 0;
  std::string nextFile;
  int shaderMode = 0;
};

using test_bytes::F32;
using test_bytes::Floats;
using test_bytes::I32;
// Texts are given as UTF-8 and stored as Shift-JIS.
inline void Str(Bytes& b, const std::string& utf8) {
  const std::string s = Utf8_ToSjis(utf8);
  I32(b, static_cast<int32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

inline bool FullPayload(int version, int type) {
  if (type >= 0 && type <= 4) return true;
  return version == 2010000 && (type == 10 || type == 11);
}
inline bool HasResources(int version, int type) {
  if (type >= 0 && type <= 4) return true;
  if (type == 10) return version >= 2006060;
  return type == 11 && version == 2010000;
}

inline Bytes Build(const Movie& m) {
  const int v = m.version;
  Bytes b(m.tag.begin(), m.tag.end());
  I32(b, v);
  I32(b, m.frames);
  I32(b, m.itemCount != kAuto ? m.itemCount : static_cast<int>(m.items.size()));
  for (const Item& it : m.items) {
    Str(b, it.name);
    I32(b, it.keyCount != kAuto ? it.keyCount : static_cast<int>(it.keys.size()));
    I32(b, it.type);
    for (int s : it.spare) I32(b, s);
    for (const Key& k : it.keys) {
      I32(b, k.frame);
      if (v >= 2006060) b.push_back(static_cast<uint8_t>(k.trigger));
      I32(b, k.value);
      if (FullPayload(v, it.type)) {
        Floats(b, k.pos, 3);
        Floats(b, k.rot, 3);
        if (v != 2004050) Floats(b, k.extra, 4);
        Floats(b, k.scale, 3);
        Floats(b, k.color, 4);
      } else if (it.type == 5) {
        Floats(b, k.pos, 3);
        Floats(b, k.target, 3);
      } else if (it.type == 6) {
        Floats(b, k.color, 4);
      }
    }
  }
  for (const Item& it : m.items) {
    if (!HasResources(v, it.type)) continue;
    Str(b, it.folder);
    Str(b, it.file);
    Str(b, it.extra);
    I32(b, it.shadowKind);
  }
  I32(b, m.mediaFlag);
  if (m.mediaFlag == 1) {
    Str(b, m.mediaFolder);
    Str(b, m.mediaFile);
  }
  I32(b, m.soundCount != kAuto ? m.soundCount : m.sounds.empty() ? 0 : static_cast<int>(m.sounds.size()) + 1);
  for (const auto& s : m.sounds) {
    Str(b, s.first);
    Str(b, s.second);
  }
  I32(b, m.textCount != kAuto ? m.textCount : m.texts.empty() ? 0 : static_cast<int>(m.texts.size()) + 1);
  for (const std::string& t : m.texts) Str(b, t);
  I32(b, m.nextFlag);
  Str(b, m.nextFile);
  if (v == 2010000) {
    b.push_back(static_cast<uint8_t>(m.shaderMode));
  } else {
    for (const Item& it : m.items) {
      Str(b, it.lateName);
      I32(b, it.lateShadow);
    }
  }
  return b;
}

}  // namespace kzv_test

// The legacy effect-edit record of the editing tools: up to three parts of up to 16 keys each, in
// a table of records by slot. It has a creator, a key search and an interpolation; no file format.
#pragma once

#include <cstdint>

constexpr int LEGACY_EFFECT_VERSION = 2003000;
constexpr int LEGACY_EFFECT_SLOTS = 16;
constexpr int LEGACY_EFFECT_PARTS = 3;
constexpr int LEGACY_EFFECT_KEYS = 16;
constexpr int LEGACY_EFFECT_FRAMES = 18001;

struct LEGACY_EFFECT_KEY {
  int32_t Frame;
  float F[17];  // f1 to f17
};

struct LEGACY_EFFECT_PART {
  char Name[256];
  int32_t KeyCount;  // at most 16
  LEGACY_EFFECT_KEY Keys[LEGACY_EFFECT_KEYS];
  int32_t Pair[2];
  int32_t Triple[3];
  int32_t Key;
  int32_t NextKey;
  float Factor;
  int32_t FrameTable[LEGACY_EFFECT_FRAMES];
  // f2, f3, f4, f15, f16, f17, f5 to f10 of the keys, interpolated.
  float Values[12];
};

struct LEGACY_EFFECT {
  LEGACY_EFFECT_PART Parts[LEGACY_EFFECT_PARTS];
  int32_t Version;
  char Name[256];
  int32_t PartCount;  // at most 3
  int32_t Length;     // frames
};

// The record of a slot, or null when the slot is outside the table or was never made.
LEGACY_EFFECT* KZE_EditGet(int slot);
// Makes the slot's record (zeroed) when it has none, then sets it up as a new effect of one part
// and 180 frames. False for a slot outside the table.
bool KZE_EditNew(int slot);
// The key span of part 0 of slot 0 that holds the movie's current frame; nothing when slot 0 has
// no record or the part no key.
void KZE_EditKeyUpdate();
// The twelve interpolated values of one part at key k and factor t (Catmull-Rom, neighbours
// clamped); nothing for a slot without a record, a part outside 0..2 or a part without keys.
void KZE_EditInterpolate(int slot, int part, int key, float factor);

// KZV movie timelines: the parts of the movie object that the text flush reads.
#pragma once

#include <cstdint>
#include <vector>

constexpr int KZV_KEY_MAX = 16;
constexpr int KZV_TEXT_MAX = 16;

struct KZV_KEY {
  int32_t Frame;
  uint8_t Trigger;
  int32_t Value;  // for subtitles: the text entry
};

struct KZV_ITEM {
  char Name[256];
  int32_t KeyCount;
  int32_t Type;  // 9: subtitle
  KZV_KEY Keys[KZV_KEY_MAX];
  int32_t CurrentKey;
};

struct KZV_DATA {
  KZV_DATA();
  ~KZV_DATA();
  std::vector<KZV_ITEM*> Items;
  int32_t Frame = 0;                   // current frame
  char Texts[KZV_TEXT_MAX][256] = {};  // subtitle lines; entry 0 stays empty
  int32_t TextCount = 0;               // including entry 0
  int32_t Loaded = 0;                  // 1 while a movie is loaded
  int32_t State = 0;                   // 0 none, 1 playing, 2 ended
};

extern KZV_DATA Movie;

// Reads a movie file, loads its resources and sets it playing (state 1); a file that cannot be
// loaded is reported and leaves the movie not loaded.
void MovieLoad(const char* path);
// When a movie is loaded: removes its items and sounds, state 2 (ended), loaded 0.
void MovieClear();

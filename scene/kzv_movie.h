// KZV movie timelines. Stand-in until the movie issue: the static movie object.
#pragma once

#include <cstdint>

struct KZV_DATA {
  KZV_DATA();   // two empty arrays
  ~KZV_DATA();  // clears the movie and frees its arrays
  int32_t Loaded = 0;
  int32_t State = 0;  // 0 none, 1 playing, 2 ended
};

extern KZV_DATA Movie;

// The movie's subtitles as the text flush reads them (render/movie_subtitles.h).
#include "render/movie_subtitles.h"

#include <algorithm>
#include <cstring>

#include "scene/kzv_movie.h"

namespace {

// Item type whose current key picks a text entry; items of every other type are skipped.
constexpr int kSubtitleItem = 9;

}  // namespace

// Calls line once per subtitle item, in Movie.Items order, unless the movie is loaded and line is
// given; an out-of-range key or entry sends null and 0.
void Movie_SubtitlesVisit(void (*line)(const char* text, size_t length)) {
  if (Movie.Loaded != 1 || !line) return;
  const int texts = std::min<int>(Movie.TextCount, KZV_TEXT_MAX);
  for (const KZV_ITEM* item : Movie.Items) {
    if (!item || item->Type != kSubtitleItem) continue;
    const int key = item->CurrentKey;
    const int entry = key >= 0 && key < KZV_KEY_MAX ? item->Keys[key].Value : -1;
    if (entry < 0 || entry >= texts) {
      line(nullptr, 0);
      continue;
    }
    const char* text = Movie.Texts[entry];
    // strnlen bounds the length by the text slot, so text with no terminator stops at the slot's
    // size.
    line(text, strnlen(text, sizeof Movie.Texts[entry]));
  }
}

// The movie's subtitles as the text flush draws them. Declared here for the renderer, defined by
// the movie (scene/movie_subtitles.cpp).
#pragma once

#include <cstddef>

// Calls line once for every subtitle item of the loaded movie, in the movie's order, with the
// text entry its current key names (length bytes, cut at the entry's field), or with null when
// the key or the entry is out of range. Nothing while no movie is loaded.
void Movie_SubtitlesVisit(void (*line)(const char* text, size_t length));

// Media playback in the media window.
#pragma once

#include <cstdint>

struct MEDIA {
  // Plays a media file (relative to the current folder), again and again when loop is not 0; a
  // request for the file already playing leaves it playing. False when it cannot be played.
  bool Play(const char* file, uint8_t loop);
  // Stops and closes the media window and clears the playback state; safe when nothing plays.
  void Stop();
};

extern MEDIA Media;

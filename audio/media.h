// Media playback in the media window.
#pragma once

struct MEDIA {
  // Stops and closes the media window and clears the playback state; safe when nothing plays.
  void Stop();
};

extern MEDIA Media;

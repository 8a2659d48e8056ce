// The sounds and the media file of a movie, as the movie calls them. Declared here for the movie,
// defined by the audio folder (audio/movie_audio.cpp) with the sound effects and the media
// player. The entries are plain function pointers so that a test can put its own in their place
// (and put the saved ones back); the engine never changes them.
#pragma once

#include <cstdint>

struct MOVIE_AUDIO {
  // The sound index of a WAV file, -1 when it does not load (Sound_Load).
  int32_t (*SoundLoad)(const char* path);
  // Plays a loaded sound once; false for an index that names none (Sound_Play without looping).
  bool (*SoundPlay)(int32_t index);
  void (*SoundRelease)(int32_t index);
  // Plays the media file, looping (Media.Play).
  void (*MediaPlay)(const char* path);
  // Stops the media file (Media.Stop); safe when nothing plays.
  void (*MediaStop)();
};

extern MOVIE_AUDIO MovieAudio;

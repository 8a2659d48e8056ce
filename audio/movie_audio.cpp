// The movie's sounds and media file, through the sound effects and the media player.
#include "scene/movie_audio.h"

#include "audio/media.h"
#include "audio/sound.h"

namespace {

int32_t SoundLoad(const char* path) { return Sound_Load(path); }
bool SoundPlay(int32_t index) { return Sound_Play(index, 0); }
void SoundRelease(int32_t index) { Sound_Release(index); }
void MediaPlay(const char* path) { Media.Play(path, 1); }
void MediaStop() { Media.Stop(); }

}  // namespace

MOVIE_AUDIO MovieAudio = {SoundLoad, SoundPlay, SoundRelease, MediaPlay, MediaStop};

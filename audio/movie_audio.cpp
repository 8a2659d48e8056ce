// The movie's sounds and media file, through the sound effects and the media player.
#include "audio/media.h"
#include "audio/sound.h"
#include "scene/movie_audio.h"

namespace {

int32_t SoundLoad(const char* path) { return Sound_Load(path); }
bool SoundPlay(int32_t index) { return Sound_Play(index, 0); }
void SoundRelease(int32_t index) { Sound_Release(index); }

// The media player gains Play with the media window; a player without it plays nothing.
template <typename PLAYER>
void PlayOn(PLAYER& player, const char* path) {
  if constexpr (requires { player.Play(path, true); }) player.Play(path, true);
}

void MediaPlay(const char* path) { PlayOn(Media, path); }
void MediaStop() { Media.Stop(); }

}  // namespace

MOVIE_AUDIO MovieAudio = {SoundLoad, SoundPlay, SoundRelease, MediaPlay, MediaStop};

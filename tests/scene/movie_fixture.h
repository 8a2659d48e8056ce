// Common set-up of the movie tests: the effect fixture (recording device, a data folder of its own,
// captured message boxes and log lines), the movie's sounds and media file recorded instead of
// played, and after every test no movie, the current folder and the movie settings as they were.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "core/kz.h"
#include "effect_fixture.h"
#include "scene/kzv_movie.h"
#include "scene/movie.h"
#include "scene/movie_audio.h"
#include "support/kzv_builder.h"

// What the movie asked of the sounds and the media player.
struct MovieAudioLog {
  std::vector<std::string> loads;
  std::vector<int> plays, releases;
  std::vector<std::string> mediaPlays;
  int mediaStops = 0;

  static MovieAudioLog& Get() {
    static MovieAudioLog log;
    return log;
  }
  // Sound indices handed out by the fake load: 10, 11, ...
  static int32_t Load(const char* path) {
    Get().loads.push_back(path);
    return 9 + static_cast<int32_t>(Get().loads.size());
  }
  static bool Play(int32_t index) {
    Get().plays.push_back(index);
    return true;
  }
  static void Release(int32_t index) { Get().releases.push_back(index); }
  static void MediaPlay(const char* path) { Get().mediaPlays.push_back(path); }
  static void MediaStop() { ++Get().mediaStops; }
};

class MovieTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    char* cwd = getcwd(nullptr, 0);
    savedCwd_ = cwd ? cwd : "";
    std::free(cwd);
    savedAudio_ = MovieAudio;
    MovieAudioLog::Get() = MovieAudioLog{};
    MovieAudio = {MovieAudioLog::Load, MovieAudioLog::Play, MovieAudioLog::Release, MovieAudioLog::MediaPlay,
                  MovieAudioLog::MediaStop};
    MovieClear();
    Movie.State = KZV_NONE;
    Movie.ChainMode = 0;
    KZ.RunMode = 0;
  }
  void TearDown() override {
    MovieClear();
    Movie.State = KZV_NONE;
    Movie.ChainMode = 0;
    Movie.ChainedFile[0] = '\0';
    KZ.RunMode = 0;
    MovieAudio = savedAudio_;
    if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << savedCwd_;
    EffectTest::TearDown();
  }

  // Writes a built movie below the data folder; its full path.
  std::string Write(const std::string& name, const kzv_test::Movie& m) {
    const kzv_test::Bytes b = kzv_test::Build(m);
    data_.Write(name, std::string(b.begin(), b.end()));
    return data_ / name;
  }

  // An empty playing movie of the given length, built in memory as MovieLoad leaves it.
  static void PlayingMovie(int frames) {
    MovieNew();
    Movie.FrameCount = frames;
    KZ.MovieLoopEnd = frames;
    Movie.Loaded = 1;
    Movie.State = KZV_PLAYING;
  }
  // A new item of the type with keys at the given frames (trigger 1, scale 1, colour 255).
  static KZV_ITEM* AddItem(int type, std::vector<int> frames) {
    KZV_ITEM* item = MovieItemGet(MovieItemAdd());
    item->Type = type;
    item->KeyCount = static_cast<int>(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      KZV_KEY& key = item->Keys[k];
      key.Frame = frames[k];
      key.Trigger = 1;
      for (float& s : key.Scale) s = 1.0f;
      for (float& c : key.Color) c = 255.0f;
    }
    return item;
  }
  // Starts playback of what was built: frame tables and key spans.
  static void Start() {
    MovieFrameTableBuild();
    MovieKeyUpdate();
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) MovieUpdate();
  }

  std::string savedCwd_;
  MOVIE_AUDIO savedAudio_{};
};

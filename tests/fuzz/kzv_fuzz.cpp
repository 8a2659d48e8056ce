// Fuzzes the KZV reader: any input either fails and leaves the movie as it was, or gives a movie
// within its capacities whose every text is terminated; what was read writes, reads back and
// writes again to the same bytes, and a few ticks of playback of it stay inside its tables.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine_objects.inc"
#include "scene/kzv_movie.h"
#include "scene/movie.h"

namespace {

constexpr int32_t kVersions[] = {2004050, 2006000, 2006060, 2010000};

void Check(bool ok) {
  if (!ok) std::abort();
}

// A text field holds its terminator somewhere inside the field.
template <size_t N>
void CheckText(const char (&text)[N]) {
  Check(std::memchr(text, '\0', N) != nullptr);
}

void CheckMovie(const KZV_DATA& m) {
  Check(m.FrameCount >= 1 && m.FrameCount <= KZV_FRAME_MAX);
  Check(m.SoundCount >= 0 && m.SoundCount <= KZV_SOUND_MAX);
  Check(m.TextCount >= 0 && m.TextCount <= KZV_TEXT_MAX);
  Check(m.Items.size() <= 256);
  CheckText(m.MediaFolder);
  CheckText(m.MediaFile);
  CheckText(m.NextFile);
  for (int i = 0; i < KZV_SOUND_MAX; ++i) {
    CheckText(m.SoundNames[i]);
    CheckText(m.SoundFiles[i]);
    CheckText(m.Texts[i]);
  }
  for (const KZV_ITEM* item : m.Items) {
    Check(item->KeyCount >= 0 && item->KeyCount <= KZV_KEY_MAX);
    for (int k = 0; k < item->KeyCount; ++k) Check(item->Keys[k].Frame >= 0 && item->Keys[k].Frame <= KZV_FRAME_MAX);
    Check(item->ObjectId == -1 && item->ModelId == -1 && item->ResourceId == -1);
    CheckText(item->Name);
    CheckText(item->Folder);
    CheckText(item->File);
    CheckText(item->Extra);
  }
}

// A few ticks of the movie read into the engine's movie (its items have no object or resource).
void Play(const std::vector<uint8_t>& bytes) {
  Check(KZV_ReadMemory(&Movie, KZV_VERSION_CURRENT, bytes.data(), bytes.size(), "fuzz.kzv", 256, nullptr));
  Movie.Loaded = 1;
  Movie.State = KZV_PLAYING;
  Movie.Frame = 0;
  Movie.SoundHandles.assign(KZV_SOUND_MAX, -1);
  KZ.MovieLoopEnd = Movie.FrameCount;
  MovieFrameTableBuild();
  MovieKeyUpdate();
  for (int t = 0; t < 4 && Movie.Loaded; ++t) MovieUpdate();
  MovieClear();
  for (KZV_ITEM* item : Movie.Items) delete item;
  Movie.Items.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The version stored in the file when it has a reader, otherwise one chosen by the first byte,
  // so every reader sees every input.
  int32_t version = size > 0 ? kVersions[data[0] % 4] : KZV_VERSION_CURRENT;
  if (size >= 7) {
    const int32_t stored = static_cast<int32_t>(data[3] | (data[4] << 8) | (data[5] << 16) |
                                                (static_cast<uint32_t>(data[6]) << 24));
    for (int32_t v : kVersions)
      if (v == stored) version = stored;
  }
  KZV_DATA m;
  bool shader = false;
  if (!KZV_ReadMemory(&m, version, data, size, "fuzz.kzv", 256, &shader)) {
    Check(m.Items.empty() && m.FrameCount == 180 && m.SoundCount == 0);
    return 0;
  }
  CheckMovie(m);
  std::vector<uint8_t> written;
  KZV_WriteMemory(m, shader, &written);
  KZV_DATA back;
  bool backShader = false;
  Check(KZV_ReadMemory(&back, KZV_VERSION_CURRENT, written.data(), written.size(), "fuzz.kzv", 256, &backShader));
  CheckMovie(back);
  Check(back.Items.size() == m.Items.size() && backShader == shader);
  std::vector<uint8_t> again;
  KZV_WriteMemory(back, backShader, &again);
  Check(again == written);
  Play(written);
  return 0;
}

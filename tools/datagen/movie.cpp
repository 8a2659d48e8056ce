// The soldier's cut-scene movie, written with the engine's movie writer: 180 frames of a camera
// circling in, the soldier standing, readying and firing, and two subtitle lines.
#include <text_convert.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "assets.h"
#include "scene/kzv_movie.h"

namespace datagen {

namespace {

// Motions of the soldier's list (MotionSet::Enemy).
constexpr int kIdle = 0, kReady = 1, kAttack = 2;

// Adds an item to the global movie and returns it with no keys and the name copied within the
// field's size; null when the new item cannot be fetched.
KZV_ITEM* NewItem(int type, const char* name) {
  KZV_ITEM* item = MovieItemGet(MovieItemAdd());
  if (!item) return nullptr;
  item->Type = type;
  item->KeyCount = 0;
  Utf8_CopyBounded(item->Name, sizeof item->Name, name);
  return item;
}

KZV_KEY& AddKey(KZV_ITEM* item, int frame, int value) {
  // Appends by bumping KeyCount; the key is zeroed, then given trigger 1, unit scale and opaque
  // white, so callers set only what differs.
  KZV_KEY& k = item->Keys[item->KeyCount++];
  k = KZV_KEY{};
  k.Frame = frame;
  k.Trigger = 1;
  k.Value = value;
  k.Scale[0] = k.Scale[1] = k.Scale[2] = 1.0f;
  k.Color[0] = k.Color[1] = k.Color[2] = k.Color[3] = 255.0f;
  return k;
}

void Set(float (&out)[3], float x, float y, float z) { out[0] = x, out[1] = y, out[2] = z; }

}  // namespace

// MovieNew clears the global movie first; it runs again at the end so nothing is left for the next
// writer.
bool WriteMovie(const std::string& game) {
  MovieNew();
  Movie.FrameCount = 180;

  KZV_ITEM* camera = NewItem(KZV_CAMERA, "カメラ");
  KZV_ITEM* soldier = NewItem(KZV_MODEL, "兵士");
  KZV_ITEM* subtitle = NewItem(KZV_SUBTITLE, "字幕");
  if (!camera || !soldier || !subtitle) return false;
  const struct {
    int frame;
    float eye[3];
  } shots[] = {{0, {-60, 30, -90}}, {60, {-20, 22, -60}}, {120, {25, 18, -45}}, {179, {30, 16, -40}}};
  for (const auto& s : shots) {
    KZV_KEY& k = AddKey(camera, s.frame, 0);
    Set(k.Position, s.eye[0], s.eye[1], s.eye[2]);
    Set(k.Target, 0, 12, 0);
  }

  Utf8_CopyBounded(soldier->Folder, sizeof soldier->Folder, "Velmora\\Character\\兵士");
  Utf8_CopyBounded(soldier->File, sizeof soldier->File, "Soldier.KZP");
  soldier->ShadowKind = 1;
  // Key values are motion indices of the Enemy list: idle from frame 0, ready from 70, attack from
  // 130.
  for (const auto& [frame, motion] : {std::pair{0, kIdle}, {70, kReady}, {130, kAttack}}) {
    KZV_KEY& k = AddKey(soldier, frame, motion);
    Set(k.Rotation, 200, 0, 0);  // heading first: upright, facing the camera's path
  }

  Utf8_CopyBounded(Movie.Texts[1], sizeof Movie.Texts[1], "見張りの兵士が、こちらに気づいた。");
  Utf8_CopyBounded(Movie.Texts[2], sizeof Movie.Texts[2], "「止まれ！ここから先へは通さん！」");
  // Count 3 covers slots 0..2; subtitle keys pick a slot by value, slot 0 at frames 0 and 170
  // around the two lines at 20 and 100.
  Movie.TextCount = 3;
  AddKey(subtitle, 0, 0);
  AddKey(subtitle, 20, 1);
  AddKey(subtitle, 100, 2);
  AddKey(subtitle, 170, 0);

  const std::filesystem::path path = std::filesystem::path(game) / "Movie" / "兵士.KZV";
  std::error_code ignored;
  // Directory errors are ignored here; a failure still shows through MovieSave's result.
  std::filesystem::create_directories(path.parent_path(), ignored);
  const bool ok = MovieSave(path.string().c_str());
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
  // Runs on success and failure alike.
  MovieNew();
  return ok;
}

}  // namespace datagen

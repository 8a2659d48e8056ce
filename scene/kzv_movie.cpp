// The movie object: a new movie, its items and objects, the load of a KZV file with the resources
// of its items and its sounds, and the clear at its end.
#include "scene/kzv_movie.h"

#include <text_convert.h>
#include <win32_file.h>
#include <windows.h>

#include <cstring>

#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "core/log.h"
#include "models/chara_object.h"
#include "models/kzb.h"
#include "models/model3.h"
#include "render/image_table.h"
#include "scene/effect.h"
#include "scene/effect_files.h"
#include "scene/movie.h"
#include "scene/movie_audio.h"

void KZV_ITEM::Reset() {
  std::memset(this, 0, sizeof *this);
  KeyCount = 5;
  EffectInstance = -1;
  ResourceId = -1;
  ObjectId = -1;
  ModelId = -1;
}

int KZV_ITEM::KeyCountClamped() const { return KeyCount < 0 ? 0 : KeyCount > KZV_KEY_MAX ? KZV_KEY_MAX : KeyCount; }

KZV_DATA::KZV_DATA() {}

KZV_DATA::~KZV_DATA() {
  if (this == &Movie) {
    // The wave list is built after the movie and so is gone by now, with every sound it held:
    // the clear has no sound left to release.
    SoundHandles.clear();
    MovieClear();
  }
  for (KZV_ITEM* item : Items) delete item;
  Items.clear();
  SoundHandles.clear();
}

namespace {

void Copy(char* out, size_t size, const char* text) { Utf8_CopyBounded(out, size, text ? text : ""); }

void ImageLoad(KZV_ITEM* item, const char* file) {
  // The item's index names its image-handle slot.
  if (item->Index < 0 || item->Index >= IMAGE_HANDLE_COUNT) return;
  Image_LoadHandle(&ImageHandles[item->Index], file);
  item->ResourceId = ImageHandles[item->Index];
}

// From the current folder, which is the item's.
void ModelLoad(KZV_ITEM* item) {
  item->ModelId = Model3_LoadWaitHere(item->File);
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item->ObjectId);
  if (o) o->ModelId = item->ModelId;
  if (MODEL3_DATA* m = Model3_Get(item->ModelId)) {
    m->Animated = 1;
    m->ShadowKind = item->ShadowKind;
  }
}

// Items that name one file share the effect data read for the first of them (effects).
void EffectLoad(KZV_ITEM* item, const char* folder, EFFECT_FILE_IDS* effects) {
  FileDialog_FolderSet(folder);
  // The effect is read from the data folder itself: its name must stay inside from there too.
  char file[1024];
  if (!Path_DataJoinLogged(file, sizeof file, KZ.DataFolder, item->File, "MovieLoad")) return;
  item->ResourceId = Effect_DataOfFile(KZ.DataFolder, item->File, effects);
  if (item->Type != KZV_PLACED_EFFECT) return;
  const int id = Effect.InstanceCreate(1);
  EFFECT_INSTANCE* e = Effect.InstanceGet(id);
  if (!e) return;
  // The movie drives the instance to the end of its frames and removes it with the item.
  e->Held = 1;
  e->Frame = 0;
  e->Fraction = 0.0f;
  std::memset(e->Position, 0, sizeof e->Position);
  item->EffectInstance = id;
  item->EffectHandle = e->Handle;
  // An effect that did not load leaves the instance without data: it plays nothing.
  e->DataId = -1;
  if (item->ResourceId >= 0) {
    e->DataId = item->ResourceId;
    Effect.InstanceBind(id);
  }
}

// Enters the item's folder under the data folder and loads its resource by type. A folder or
// file that would lead out of the data folder loads nothing. Effects are read into effects, which
// only the load of the movie gives.
void ResourceLoad(KZV_ITEM* item, EFFECT_FILE_IDS* effects = nullptr) {
  char folder[1024], file[2048];
  if (!Path_DataJoin(folder, sizeof folder, KZ.DataFolder, item->Folder) ||
      !Path_DataJoin(file, sizeof file, folder, item->File)) {
    KZ.Log_Print("*** Error *** MovieLoad %s\\%s はデータフォルダの外です", item->Folder, item->File);
    return;
  }
  Dir_Change(KZ.DataFolder);
  Dir_Change(item->Folder[0] ? folder : KZ.DataFolder);
  switch (item->Type) {
    case KZV_IMAGE: ImageLoad(item, file); break;
    case KZV_BONE_MODEL:
      if (item->Index >= 0 && item->Index < KZB_SLOT_MAX) KZB_Load(item->Index, file);
      break;
    case KZV_MODEL: ModelLoad(item); break;
    case KZV_KEY_EFFECT:
    case KZV_PLACED_EFFECT:
      if (effects) EffectLoad(item, folder, effects);
      break;
    default: break;
  }
}

void SoundsLoad() {
  Movie.SoundHandles.assign(KZV_SOUND_MAX, -1);
  for (int s = 1; s < Movie.SoundCount && s < KZV_SOUND_MAX; ++s) {
    char path[4096 + 1024];
    if (!Movie.SoundFiles[s][0] || !Path_DataJoinHere(path, sizeof path, Movie.SoundFiles[s], "MovieLoad")) continue;
    Movie.SoundHandles[s] = MovieAudio.SoundLoad(path);
  }
}

// Ends a load that found nothing to play: a caller waiting for the end goes on.
void LoadFailed() { Movie.State = KZV_ENDED; }

}  // namespace

int MovieItemCount() { return static_cast<int>(Movie.Items.size()); }

KZV_ITEM* MovieItemGet(int index) {
  if (index < 0 || index >= MovieItemCount()) return nullptr;
  return Movie.Items[static_cast<size_t>(index)];
}

int MovieItemAdd() {
  const int object = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(object);
  if (!o) return -1;
  o->ModelId = -1;
  o->MovieOnly = 1;
  auto* item = new KZV_ITEM;
  item->Reset();
  item->Index = MovieItemCount();
  item->ObjectId = object;
  Movie.Items.push_back(item);
  return item->Index;
}

void MovieItemRemove(int index) {
  KZV_ITEM* item = MovieItemGet(index);
  if (!item) return;
  if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item->ObjectId)) o->InUse = 0;
  if (item->ModelId >= 0) Model3_Release(item->ModelId);
  const int instance = item->EffectHandle ? Effect.InstanceFind(item->EffectHandle) : -1;
  if (instance >= 0) Effect.InstanceDelete(instance);
  delete item;
  Movie.Items.erase(Movie.Items.begin() + index);
}

void MovieItemCopy(int source, int target) {
  const KZV_ITEM* from = MovieItemGet(source);
  KZV_ITEM* to = MovieItemGet(target);
  if (!from || !to || from == to) return;
  std::memcpy(to->Name, from->Name, sizeof to->Name);
  to->KeyCount = from->KeyCount;
  to->Type = from->Type;
  std::memcpy(to->Spare, from->Spare, sizeof to->Spare);
  std::memcpy(to->Keys, from->Keys, sizeof to->Keys);
  std::memcpy(to->Folder, from->Folder, sizeof to->Folder);
  std::memcpy(to->File, from->File, sizeof to->File);
  std::memcpy(to->Extra, from->Extra, sizeof to->Extra);
  to->ShadowKind = from->ShadowKind;
  to->CurrentKey = from->CurrentKey;
  to->NextKey = from->NextKey;
  to->Factor = from->Factor;
  if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(to->ObjectId)) o->InUse = 0;
  to->ObjectId = CharaObject_Create();
  if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(to->ObjectId)) {
    o->ModelId = -1;
    o->MovieOnly = 1;
  }
  to->ModelId = -1;
  if ((to->Type == KZV_IMAGE || to->Type == KZV_MODEL) && to->File[0]) ResourceLoad(to);
  MovieFrameTableBuild();
}

void MovieClear() {
  if (!Movie.Loaded) return;
  for (int i = MovieItemCount() - 1; i >= 0; --i) MovieItemRemove(i);
  for (int32_t id : Movie.EffectDataIds) Effect_DataFree(id);
  Movie.EffectDataIds.clear();
  for (int s = 1; s < Movie.SoundCount && s < static_cast<int>(Movie.SoundHandles.size()); ++s)
    if (Movie.SoundHandles[s] >= 0) MovieAudio.SoundRelease(Movie.SoundHandles[s]);
  Movie.SoundHandles.clear();
  Movie.State = KZV_ENDED;
  Movie.Loaded = 0;
}

void MovieNew() {
  MovieClear();
  Movie.Version = KZV_VERSION_CURRENT;
  Copy(Movie.Folder, sizeof Movie.Folder, KZ.DataFolder);
  Copy(Movie.Name, sizeof Movie.Name, "新規.KZV");
  Movie.Frame = 0;
  Movie.FrameCount = 180;
  KZ.MovieLoop = 0;
  KZ.MovieLoopStart = 0;
  KZ.MovieLoopEnd = 180;
  Movie.MediaFlag = 0;
  Movie.MediaFolder[0] = '\0';
  Movie.MediaFile[0] = '\0';
  std::memset(Movie.SoundNames, 0, sizeof Movie.SoundNames);
  std::memset(Movie.SoundFiles, 0, sizeof Movie.SoundFiles);
  Movie.SoundCount = 0;
  std::memset(Movie.Texts, 0, sizeof Movie.Texts);
  Movie.TextCount = 0;
  Movie.NextFlag = 0;
  if (Movie.ChainMode == 1)
    std::memcpy(Movie.NextFile, Movie.ChainedFile, sizeof Movie.NextFile);
  else
    Movie.NextFile[0] = '\0';
  MovieFrameTableBuild();
}

void MovieLoad(const char* path) {
  KZ.Log_Print("MovieLoad %s", path ? path : "");
  if (!path || !path[0]) {
    KZ.MsgBox("ファイル名が指定されていません。");
    return LoadFailed();
  }
  // The path may be the chained file of the movie being cleared.
  char name[2048];
  if (std::strlen(path) >= sizeof name) {
    KZ.Log_Print("*** Error *** MovieLoad %s : パスが長すぎます", path);
    return LoadFailed();
  }
  Copy(name, sizeof name, path);
  MovieNew();

  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(name, &bytes)) return LoadFailed();
  int32_t version = 0;
  if (!FormatLoad_Tagged(bytes, "KZV") || !FormatLoad_Version(bytes, 3, &version)) {
    FormatLoad_Message("%s\nこのファイルは、KZV形式ではありません。", name);
    return LoadFailed();
  }
  bool read = true;
  if (version < 2004050)
    FormatLoad_Message("KZV形式のバージョンが古いので\n読み込むことができません。\n\n%s  Ver %4.3f", name,
                       version / 1000.0);
  else if (version > KZV_VERSION_CURRENT)
    FormatLoad_Message(
        "KZV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s  Ver "
        "%4.3f",
        name, version / 1000.0);
  else if (version == 2004050)
    read = KZV_Read2004050(name);
  else if (version == 2006000)
    read = KZV_Read2006000(name);
  else if (version == 2006060)
    read = KZV_Read2006060(name);
  else if (version == 2010000)
    read = KZV_Read2010000(name);
  if (!read) return LoadFailed();

  Movie.Loaded = 1;
  GetCurrentDirectoryA(sizeof Movie.Folder, Movie.Folder);
  Copy(Movie.Name, sizeof Movie.Name, name);
  EFFECT_FILE_IDS effects;
  for (KZV_ITEM* item : Movie.Items) {
    if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item->ObjectId)) o->MovieOnly = 1;
    // Nothing is loaded for a part-animation item: it drives the part animation its resource id
    // names, the first one (id 0).
    if (item->Type == KZV_PART_ANIMATION) item->ResourceId = 0;
    if (item->File[0]) ResourceLoad(item, &effects);
  }
  for (const auto& [path, id] : effects)
    if (id >= 0) Movie.EffectDataIds.push_back(id);
  SoundsLoad();

  KZ.MovieLoop = 0;
  KZ.MovieLoopStart = 0;
  KZ.MovieLoopEnd = Movie.FrameCount;
  Movie.Frame = 0;
  Movie.State = KZV_PLAYING;
  if (Movie.MediaFlag == 1) {
    char media[2048];
    if (Path_DataJoinLogged(media, sizeof media, Movie.Folder, Movie.MediaFile, "MovieLoad"))
      MovieAudio.MediaPlay(media);
  }
  MovieFrameTableBuild();
  KZ.Time_Reset();
}

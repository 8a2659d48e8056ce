// KZV movie timelines: the movie object, its items and keys, the KZV reader and writer, and the
// movie's loading, clearing and item list.
//
// The engine holds one movie, Movie. MovieLoad reads a KZV file (versions 2004050, 2006000,
// 2006060 and 2010000; MovieSave writes 2010000), creates each item's object, loads each item's
// resource by type and the movie's sounds, and starts it playing (state 1); the playback
// (scene/movie.h) advances it every tick until it ends (state 2). Main thread only.
//
// The readers refuse, with a log line, a file that breaks its version's layout or a capacity: a
// key count outside 0..16, a sound or text count outside 0..16, a frame count above 18000, a
// string longer than 255 stored bytes, an item count that is negative, beyond the objects left
// or beyond what the bytes can hold. A refused file adds no item.
//
// Effect items that name one KZE file, however spelt (by the path it resolves to), share the effect
// data read for the first of them; each still plays an instance of its own. The movie's effect data
// goes with it (MovieClear gives back the records, their images and models, and the instances
// playing them), so a movie costs each file it names once and replaying it holds no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

constexpr int KZV_KEY_MAX = 16;
constexpr int KZV_TEXT_MAX = 16;
constexpr int KZV_SOUND_MAX = 16;
constexpr int KZV_FRAME_MAX = 18000;  // frames of a movie; the frame tables hold one entry each
constexpr int32_t KZV_VERSION_CURRENT = 2010000;
// Text fields: the longest stored text (255 bytes of Shift-JIS) as UTF-8, terminator included.
constexpr int KZV_NAME_MAX = KZ_Lib::SJIS_TEXT_FIELD_MAX;

enum KZV_ITEM_TYPE : int32_t {
  KZV_IMAGE = 0,
  KZV_PART_ANIMATION = 1,
  KZV_BONE_MODEL = 2,
  KZV_MODEL = 4,
  KZV_CAMERA = 5,
  KZV_VALUE = 6,
  KZV_SOUND = 8,
  KZV_SUBTITLE = 9,
  KZV_KEY_EFFECT = 10,
  KZV_PLACED_EFFECT = 11,
};

enum KZV_STATE : int32_t { KZV_NONE = 0, KZV_PLAYING = 1, KZV_ENDED = 2 };

struct KZV_KEY {
  int32_t Frame;    // 0..KZV_FRAME_MAX when read from a file
  uint8_t Trigger;  // shows the item; starts sounds and key effects
  int32_t Value;    // motion (models, bone models), sound entry (sounds), text entry (subtitles)
  float Position[3];
  float Rotation[3];  // degrees
  float Extra[4];     // kept and written back
  float Scale[3];
  float Color[4];   // 0..255
  float Target[3];  // camera
};

// Offsets into KZV_ITEM::Values, the interpolated values of the current frame.
enum KZV_VALUE_INDEX {
  KZV_POSITION = 0,
  KZV_TARGET = 3,
  KZV_ROTATION = 6,
  KZV_SCALE = 13,
  KZV_COLOR = 16,
  KZV_VALUE_COUNT = 21,
};

struct KZV_ITEM {
  char Name[KZV_NAME_MAX];
  int32_t KeyCount;  // 0..16
  int32_t Type;      // KZV_ITEM_TYPE
  int32_t Spare[3];  // kept and written back
  KZV_KEY Keys[KZV_KEY_MAX];
  char Folder[KZV_NAME_MAX];  // of the resource, relative to the data folder
  char File[KZV_NAME_MAX];
  char Extra[KZV_NAME_MAX];  // kept and written back
  int32_t ShadowKind;
  int32_t Index;
  int32_t EffectInstance;       // the instance of an effect item, -1 for none
  uint32_t EffectHandle;        // that instance's handle (Effect.InstanceFind), 0 for none
  int32_t ResourceId;           // image handle (0), Obj2 id (1), effect data id (10, 11)
  int32_t ObjectId;             // the object created with the item, -1 for none
  int32_t ModelId;              // model items; -1
  int32_t CurrentKey, NextKey;  // span of the current frame
  float Factor;
  int32_t Reserved;
  int32_t FrameTable[KZV_FRAME_MAX];  // animation frame per movie frame
  float Values[KZV_VALUE_COUNT];

  // Key count 5, type 0, everything else zero or empty, ids -1.
  void Reset();
  // The key count limited to 0..16.
  int KeyCountClamped() const;
};

struct KZV_DATA {
  KZV_DATA();
  // The engine's movie is cleared first (MovieClear); every movie frees its items.
  ~KZV_DATA();
  KZV_DATA(const KZV_DATA&) = delete;
  KZV_DATA& operator=(const KZV_DATA&) = delete;

  std::vector<KZV_ITEM*> Items;  // owned; an item's index is its position
  int32_t Version = KZV_VERSION_CURRENT;
  int32_t Frame = 0;  // current frame
  int32_t FrameCount = 180;
  int32_t MediaFlag = 0;  // 1: the media file plays with the movie
  char MediaFolder[KZV_NAME_MAX] = {};
  char MediaFile[KZV_NAME_MAX] = {};  // played from the movie's folder
  char SoundNames[KZV_SOUND_MAX][KZV_NAME_MAX] = {};
  char SoundFiles[KZV_SOUND_MAX][KZV_NAME_MAX] = {};  // entry 0 stays empty
  int32_t SoundCount = 0;                             // entries in use counting entry 0
  char Texts[KZV_TEXT_MAX][KZV_NAME_MAX] = {};        // subtitle lines; entry 0 stays empty
  int32_t TextCount = 0;                              // including entry 0
  int32_t NextFlag = 0;
  char NextFile[KZV_NAME_MAX] = {};  // movie to chain to
  int32_t Loaded = 0;                // 1 while a movie is loaded
  int32_t State = 0;                 // KZV_STATE
  char Folder[256] = {};             // the current folder when the movie was loaded
  char Name[256] = {};               // path of the movie
  int32_t ChainMode = 0;             // 1: at the end the next file is loaded
  char ChainedFile[KZV_NAME_MAX] = {};
  std::vector<int32_t> SoundHandles;  // per sound entry; entry 0 holds none (-1)
  // The effect data read for the effect items, one record per file however many items name it;
  // freed with the movie (MovieClear).
  std::vector<int32_t> EffectDataIds;
};

extern KZV_DATA Movie;

// ---- The movie (scene/kzv_movie.cpp) ----
// Reads the file into Movie and starts it. Every failure (empty path, a file that does not open,
// not a KZV file, a refused body) ends in state 2 with nothing loaded, so a caller waiting for the
// movie's end goes on; versions below 2004050 and above 2010000 show their message and play an
// empty movie of 180 frames.
void MovieLoad(const char* path);
// Clears Movie, then sets up an empty movie of 180 frames.
void MovieNew();
// When a movie is loaded: removes its items (last to first), releases its sounds, state 2,
// loaded 0.
void MovieClear();
// Appends a new item with an object of its own (movie-only); its index, or -1 when no object is
// left.
int MovieItemAdd();
void MovieItemRemove(int index);
// Copies the source item's data and keys into the target, which gets a new object; reloads an
// image or model; rebuilds the frame tables.
void MovieItemCopy(int source, int target);
// Null outside 0..count-1.
KZV_ITEM* MovieItemGet(int index);
int MovieItemCount();

// ---- The KZV format (scene/kzv_file.cpp) ----
// The readers of the stored versions: read the body of the file into Movie, adding items with
// MovieItemAdd. False (with a log line) for a file that does not open or is refused.
bool KZV_Read2004050(const char* path);
bool KZV_Read2006000(const char* path);
bool KZV_Read2006060(const char* path);
bool KZV_Read2010000(const char* path);
// Reads the bytes of a whole file of the given version into movie: its fields, and new items
// (ids -1, no object) appended to its list. At most itemCapacity items are accepted. False, with a
// log line naming path, for a version without a reader or a refused file; movie is then
// unchanged. Loads nothing. The shader-mode byte of 2010000 goes to *shaderMode when given.
bool KZV_ReadMemory(KZV_DATA* movie, int32_t version, const uint8_t* bytes, size_t size, const char* path,
                    int itemCapacity, bool* shaderMode);
// The movie as the bytes of a version-2010000 file.
void KZV_WriteMemory(const KZV_DATA& movie, bool shaderMode, std::vector<uint8_t>* bytes);
// Writes Movie as version 2010000 (its version is set to it first). False when the file cannot be
// created.
bool MovieSave(const char* path);

// Movie playback: the per-tick step, the key search and interpolation, the frame tables and the
// draw of the image items.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/files.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/kzb.h"
#include "models/model3.h"
#include "models/obj2.h"
#include "render/image_table.h"
#include "scene/effect.h"
#include "scene/effect_internal.h"
#include "scene/key_segment.h"
#include "scene/kzv_movie.h"
#include "scene/movie.h"
#include "scene/movie_audio.h"

namespace {

constexpr int RUN_MODE_LOOP = 8;
constexpr int RUN_MODE_RECORDING = 10;

// The key of an item, or null outside its keys.
const KZV_KEY* KeyAt(const KZV_ITEM& item, int k) {
  return k >= 0 && k < item.KeyCountClamped() ? &item.Keys[k] : nullptr;
}

// The table entry of the current frame.
int32_t TableFrame(const KZV_ITEM& item) {
  const int frame = std::clamp(Movie.Frame, 0, KZV_FRAME_MAX - 1);
  return item.FrameTable[frame];
}

// The loaded bone model of an item's slot, or null.
KZB_OBJECT* BoneModel(const KZV_ITEM& item) {
  if (item.Index < 0 || item.Index >= KZB_SLOT_MAX || !KZ.KZB_Loaded[item.Index]) return nullptr;
  return KZB_Table[item.Index];
}

MODEL3_DATA* LoadedModel(const KZV_ITEM& item) {
  return item.ModelId >= 0 && Model3_IsLoaded(item.ModelId) ? Model3_Get(item.ModelId) : nullptr;
}

EFFECT_INSTANCE* Instance(const KZV_ITEM& item) {
  if (item.EffectHandle == 0) return nullptr;
  return Effect.InstanceGet(Effect.InstanceFind(item.EffectHandle));
}

// The part-animation object an item drives, when it exists and is in use.
OBJ2_DATA* PartAnimation(const KZV_ITEM& item) {
  OBJ2_DATA* o = Obj2_Get(item.ResourceId);
  return o && o->InUse ? o : nullptr;
}

// The length of the current motion of a part animation, 0 when it has none.
int32_t Obj2MotionLength(const OBJ2_DATA& o) {
  if (o.Motion < 0 || o.Motion >= static_cast<int32_t>(o.Motions.size())) return 0;
  return o.Motions[static_cast<size_t>(o.Motion)].FrameCount;
}

// The length of motion m of the item's bone model or model, 0 when it has no such motion.
int32_t MotionLength(const KZV_ITEM& item, int32_t m) {
  if (item.Type == KZV_BONE_MODEL) {
    const KZB_OBJECT* b = BoneModel(item);
    if (!b || m < 0 || m >= std::min<int32_t>(b->MotionCount, KZB_MOTION_MAX)) return 0;
    return b->Motions[m].FrameCount;
  }
  const MODEL3_DATA* model = LoadedModel(item);
  if (!model || m < 0 || m >= static_cast<int32_t>(model->Motions.size())) return 0;
  return model->Motions[static_cast<size_t>(m)].FrameCount;
}

// The key span of frame j: the first k whose frame is at most j and whose next key is later (a
// next key that is not later than k ends the span at the longest movie); 0 when there is none.
int SpanOf(const KZV_ITEM& item, int j) {
  const int keys = item.KeyCountClamped();
  for (int k = 0; k + 1 < keys; ++k) {
    const int32_t from = item.Keys[k].Frame, to = item.Keys[k + 1].Frame;
    if (from <= j && j < (to > from ? to : KZV_FRAME_MAX)) return k;
  }
  return 0;
}

// A key effect's table counts the frames since the last trigger key at or before each movie
// frame, so the instance that key starts plays through the effect: it wraps at the effect's
// length when the effect loops, and otherwise reaches the length, where the instance ends.
void KeyEffectTableBuild(KZV_ITEM* item, int frames) {
  const EFFECT_DATA* effect = Effect.DataGet(item->ResourceId);
  const int keys = item->KeyCountClamped();
  const int32_t length = effect ? std::max(effect->Length, 0) : 0;
  int32_t n = 0;
  for (int j = 0; j < frames; ++j) {
    for (int k = 0; k < keys; ++k)
      if (item->Keys[k].Trigger && item->Keys[k].Frame == j) n = 0;
    item->FrameTable[j] = n;
    if (effect && effect->Loop && length > 0)
      n = n + 1 >= length ? 0 : n + 1;
    else
      n = std::min(n + 1, length);
  }
}

void TableBuild(KZV_ITEM* item) {
  item->Reserved = 0;
  const int frames = std::clamp(Movie.FrameCount, 0, KZV_FRAME_MAX);
  if (item->Type == KZV_KEY_EFFECT) return KeyEffectTableBuild(item, frames);
  const EFFECT_DATA* effect = item->Type == KZV_PLACED_EFFECT ? Effect.DataGet(item->ResourceId) : nullptr;
  const OBJ2_DATA* obj2 = item->Type == KZV_PART_ANIMATION ? PartAnimation(*item) : nullptr;
  const bool animated = item->Type == KZV_PLACED_EFFECT    ? effect != nullptr
                        : item->Type == KZV_PART_ANIMATION ? obj2 != nullptr
                        : item->Type == KZV_BONE_MODEL     ? BoneModel(*item) != nullptr
                                                           : LoadedModel(*item) != nullptr;
  int32_t n = 0;
  for (int j = 0; j < frames; ++j) {
    item->FrameTable[j] = n;
    ++n;
    if (!animated) continue;
    if (obj2) {
      // A part animation plays its current motion, looping.
      const int32_t length = Obj2MotionLength(*obj2);
      if (length > 0 && n >= length) n = 0;
      continue;
    }
    if (effect) {
      if (effect->Loop)
        n = n >= effect->Length ? 0 : n;
      else
        n = std::min(n, std::max(effect->Length - 1, 0));
      continue;
    }
    const KZV_KEY* a = KeyAt(*item, SpanOf(*item, j));
    const int32_t length = a ? MotionLength(*item, a->Value) : 0;
    if (length > 0 && n >= length) n = 0;
  }
}

// Key effects: a screen-mode instance of the item's effect at (640, 480).
void KeyEffectStart(KZV_ITEM* item) {
  const int id = Effect.InstanceCreate(0);
  EFFECT_INSTANCE* e = Effect.InstanceGet(id);
  if (!e) return;
  item->EffectInstance = id;
  item->EffectHandle = e->Handle;
  e->Position[0] = 640.0f;
  e->Position[1] = 480.0f;
  e->Position[2] = 0.0f;
  // Without its effect the instance has no data and plays nothing.
  e->DataId = -1;
  if (const EFFECT_DATA* d = Effect.DataGet(item->ResourceId)) {
    e->DataId = item->ResourceId;
    e->PartStatesResize(d->PartCount());
  }
}

void Fire(KZV_ITEM* item) {
  const KZV_KEY* key = KeyAt(*item, item->CurrentKey);
  if (!key || !key->Trigger || key->Frame != Movie.Frame) return;
  if (item->Type == KZV_SOUND) {
    const int32_t entry = key->Value;
    if (entry >= 1 && entry < Movie.SoundCount && entry < static_cast<int32_t>(Movie.SoundHandles.size()) &&
        Movie.SoundHandles[static_cast<size_t>(entry)] >= 0)
      MovieAudio.SoundPlay(Movie.SoundHandles[static_cast<size_t>(entry)]);
  } else if (item->Type == KZV_KEY_EFFECT) {
    KeyEffectStart(item);
  }
}

void Drive(int index, KZV_ITEM* item) {
  const float* v = item->Values;
  switch (item->Type) {
    case KZV_PART_ANIMATION: {
      OBJ2_DATA* o = PartAnimation(*item);
      if (!o) break;
      o->Frame = TableFrame(*item);
      MovieItemInterpolate(index, item->CurrentKey, item->Factor);
      Obj2_PositionSetF(o, v[KZV_POSITION], v[KZV_POSITION + 1]);
      break;
    }
    case KZV_BONE_MODEL: {
      KZB_OBJECT* b = BoneModel(*item);
      if (!b) break;
      b->Frame = TableFrame(*item);
      MovieItemInterpolate(index, item->CurrentKey, item->Factor);
      KZB_PositionSet(b, v[KZV_POSITION], v[KZV_POSITION + 1]);
      KZB_RotationSet(b, v[KZV_ROTATION + 2]);
      KZB_ScaleSet(b, v[KZV_SCALE], v[KZV_SCALE + 1]);
      break;
    }
    case KZV_MODEL: {
      MODEL3_DATA* m = LoadedModel(*item);
      const KZV_KEY* key = KeyAt(*item, item->CurrentKey);
      if (!m || !key) break;
      m->Frame = TableFrame(*item);
      if (m->Motion != key->Value && key->Value >= 0 && key->Value < static_cast<int32_t>(m->Motions.size()))
        Model3_MotionSet(m, key->Value);
      MovieItemInterpolate(index, item->CurrentKey, item->Factor);
      m->Visible = key->Trigger;
      if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item->ObjectId)) {
        CharaObject_PositionSet(o, &v[KZV_POSITION]);
        CharaObject_RotationSet(o, &v[KZV_ROTATION]);
        std::memcpy(o->Scale, &v[KZV_SCALE], sizeof o->Scale);
      }
      break;
    }
    case KZV_CAMERA:
      MovieItemInterpolate(index, item->CurrentKey, item->Factor);
      KZ.Camera_EyeSet(v[KZV_POSITION], v[KZV_POSITION + 1], v[KZV_POSITION + 2]);
      KZ.Camera_TargetSet(v[KZV_TARGET], v[KZV_TARGET + 1], v[KZV_TARGET + 2]);
      break;
    case KZV_KEY_EFFECT:
    case KZV_PLACED_EFFECT:
      MovieItemInterpolate(index, item->CurrentKey, item->Factor);
      if (EFFECT_INSTANCE* e = Instance(*item)) {
        e->Frame = TableFrame(*item);
        std::memcpy(e->Position, &v[KZV_POSITION], sizeof e->Position);
      }
      break;
    default: break;
  }
}

void End() {
  MovieAudio.MediaStop();
  if (Movie.ChainMode == 1 && Movie.NextFile[0]) {
    std::memcpy(Movie.ChainedFile, Movie.NextFile, sizeof Movie.ChainedFile);
    // A chained movie that loads plays from its frame 0 (state 1); one that does not has ended,
    // and so has one whose name (the movie file's) leads out of the data folder.
    char next[4096 + 1024];
    if (Path_DataJoinHere(next, sizeof next, Movie.ChainedFile, "MovieLoad")) {
      MovieLoad(next);
    } else {
      Movie.State = KZV_ENDED;
      MovieClear();
    }
  } else if (KZ.MovieLoop == 1 && KZ.RunMode == RUN_MODE_LOOP) {
    Movie.Frame = KZ.MovieLoopStart;
    char media[2048];
    if (Movie.MediaFlag == 1 && Path_DataJoin(media, sizeof media, Movie.Folder, Movie.MediaFile))
      MovieAudio.MediaPlay(media);
  } else {
    Movie.State = KZV_ENDED;
    MovieClear();
  }
  KZ.Time_Reset();
}

}  // namespace

void MovieKeyUpdate() {
  for (KZV_ITEM* item : Movie.Items) {
    const KZ_Lib::KEY_SEGMENT segment = KZ_Lib::KeySegment_Find(item->Keys, item->KeyCountClamped(), Movie.Frame);
    item->CurrentKey = segment.Key;
    item->NextKey = segment.Next;
    item->Factor = segment.Factor;
  }
}

void MovieItemInterpolate(int index, int k, float t) {
  KZV_ITEM* item = MovieItemGet(index);
  if (!item || !KeyAt(*item, k)) return;
  const int last = item->KeyCountClamped() - 1;
  const KZV_KEY& a = item->Keys[std::max(k - 1, 0)];
  const KZV_KEY& b = item->Keys[k];
  const KZV_KEY& c = item->Keys[std::min(k + 1, last)];
  const KZV_KEY& d = item->Keys[std::min(k + 2, last)];
  struct FIELD {
    size_t Offset;
    int Out, Count;
  };
  static constexpr FIELD kFields[] = {
      {offsetof(KZV_KEY, Position), KZV_POSITION, 3}, {offsetof(KZV_KEY, Target), KZV_TARGET, 3},
      {offsetof(KZV_KEY, Rotation), KZV_ROTATION, 3}, {offsetof(KZV_KEY, Scale), KZV_SCALE, 3},
      {offsetof(KZV_KEY, Color), KZV_COLOR, 4},
  };
  auto at = [](const KZV_KEY& key, size_t offset, int i) {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(&key) + offset)[i];
  };
  for (const FIELD& f : kFields)
    for (int i = 0; i < f.Count; ++i)
      item->Values[f.Out + i] = KZ.Spline_CatmullRom(at(a, f.Offset, i), at(b, f.Offset, i), at(c, f.Offset, i),
                                                     at(d, f.Offset, i), t);
}

void MovieFrameTableBuild() {
  for (KZV_ITEM* item : Movie.Items)
    if (item->Type == KZV_PART_ANIMATION || item->Type == KZV_BONE_MODEL || item->Type == KZV_MODEL ||
        item->Type == KZV_KEY_EFFECT || item->Type == KZV_PLACED_EFFECT)
      TableBuild(item);
}

void MovieUpdate() {
  if (!Movie.Loaded) return;
  for (int i = 0; i < MovieItemCount(); ++i) {
    KZV_ITEM* item = Movie.Items[static_cast<size_t>(i)];
    if (Movie.State == KZV_PLAYING) Fire(item);
    Drive(i, item);
  }
  Effect.ParticleUpdate(1.0f);
  if (Movie.State == KZV_PLAYING) {
    Movie.Frame += KZ.RunMode == RUN_MODE_RECORDING ? KZ.MovieFrameStep : 1;
    if (Movie.Frame >= KZ.MovieLoopEnd) End();
  }
  MovieKeyUpdate();
}

void Movie_ImagesDraw() {
  for (int i = 0; i < MovieItemCount(); ++i) {
    const KZV_ITEM* item = Movie.Items[static_cast<size_t>(i)];
    const KZV_KEY* key = KeyAt(*item, item->CurrentKey);
    if (item->Type != KZV_IMAGE || !key || !key->Trigger) continue;
    MovieItemInterpolate(i, item->CurrentKey, item->Factor);
    const float* v = item->Values;
    // Colours keyed past 0..255 (or overshooting between keys) draw at the nearest bound.
    auto colour = [&](int c) { return std::clamp(Effect_Trunc(v[KZV_COLOR + c]), 0, 255); };
    Image_DrawEx(&item->ResourceId, static_cast<int>(v[KZV_POSITION]), static_cast<int>(v[KZV_POSITION + 1]),
                 v[KZV_ROTATION + 2], v[KZV_SCALE], v[KZV_SCALE + 1], colour(0), colour(1), colour(2), colour(3));
  }
}

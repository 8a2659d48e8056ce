// The shot list: adding, the setters, the update with its in-place removal, and the effect shots.
#include <cstdio>

#include "core/kz.h"
#include "game/game_main.h"
#include "game/shot.h"
#include "models/chara_object.h"
#include "models/model3.h"

void Shot::ReleaseEffect() {
  if (EffectObject != -1) CharaObject_Release(EffectObject);
  EffectObject = -1;
}

int32_t ShotList::Add(int16_t kind, float life) {
  Shot s;
  s.Index = Count();
  s.Kind = kind;
  s.Life = life;
  Shots.push_back(s);
  return s.Index;
}

Shot* ShotList::Get(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  return &Shots[static_cast<size_t>(index)];
}

void ShotList::SetPos(int32_t index, const float position[3]) {
  if (Shot* s = Get(index))
    for (int i = 0; i < 3; ++i) s->Position[i] = position[i];
}

void ShotList::SetRot(int32_t index, const float rotation[3]) {
  if (Shot* s = Get(index))
    for (int i = 0; i < 3; ++i) s->Rotation[i] = rotation[i];
}

void ShotList::SetOwner(int32_t index, int32_t slot) {
  if (Shot* s = Get(index)) s->Owner = slot;
}

void ShotList::SetHitEnable(int32_t index, uint8_t enable) {
  if (Shot* s = Get(index)) s->HitEnable = enable;
}

void ShotList::SetLink(int32_t index, int32_t linked) {
  if (Shot* s = Get(index)) s->Link = linked;
}

void ShotList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Shots[static_cast<size_t>(index)].ReleaseEffect();
  Shots.erase(Shots.begin() + index);
  // The later shots moved down by one: links follow them, a link to the removed shot is cut.
  for (Shot& s : Shots) {
    if (s.Link == index)
      s.Link = -1;
    else if (s.Link > index)
      s.Link -= 1;
  }
}

void ShotList::Update() {
  // A step may add shots (sparks where it hits), which can move the list's storage: each shot is
  // stepped as a copy that is written back. Shots added during the walk are stepped in it too.
  for (int32_t i = 0; i < Count(); ++i) {
    Shot s = Shots[static_cast<size_t>(i)];
    s.Update();
    Shots[static_cast<size_t>(i)] = s;
  }
  int32_t i = 0;
  while (i < Count()) {
    const Shot& s = Shots[static_cast<size_t>(i)];
    if (s.Dead || s.Life == 0.0f)
      RemoveAt(i);
    else
      ++i;
  }
}

void ShotList::Draw() {
  for (int32_t i = 0; i < Count(); ++i) Shots[static_cast<size_t>(i)].Draw();
}

void ShotList::Clear() {
  for (Shot& s : Shots) s.ReleaseEffect();
  Shots.clear();
}

int32_t GameMain::AddEffectShot(int16_t kind, float life, const float position[3]) {
  const int32_t index = Shots.Add(kind, life);
  Shots.SetPos(index, position);
  const char* folder = nullptr;
  const char* file = nullptr;
  if (kind == SHOT_EFFECT) {
    folder = "炎_3D";
    file = "Fire.KZP";
  } else if (kind == SHOT_VACUUM_BLADE) {
    folder = "真空刃";
    file = "VacuumBlade.KZP";
  }
  if (!folder) return index;
  char path[512];
  std::snprintf(path, sizeof path, "%s/Velmora/Effect/%s", KZ.DataFolder, folder);
  const int modelId = Model3_LoadAsync(path, file);
  if (modelId < 0) return index;
  const int objectId = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* object = CharaObject_Get(objectId);
  if (!object) {
    Model3_Release(modelId);
    return index;
  }
  object->ModelId = modelId;
  CharaObject_PositionSet(object, position);
  if (Shot* s = Shots.Get(index)) s->EffectObject = objectId;
  return index;
}

// The character list of the game object: creating, spawning, ticking, damaging and releasing
// characters, and the per-model settings of the models the game loads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/chara_npc.h"
#include "game/chara_player.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "models/model3_bone.h"
#include "scene/kzc.h"

namespace {

// GameMain keeps the characters in Charas, owned pointers whose index is the character's slot. A
// released character stays in its slot, inactive, and is reused by a later create or spawn of the
// same type. CreateChara and SpawnEnemies bind a character to an object and a model, then reset
// its fields. Each frame, CharaTick refreshes the target, runs Update and eases the body toward
// Facing. Model settings wait in PendingModelSettings until the async loader finishes, and
// PendingModelSettingsApply then applies them. ReleaseAllCharas deletes every character and
// empties the list.
struct CharaTypeEntry {
  const char* folder;
  const char* file;
};

// Folder under "%s/Velmora/Character" and model file of each character type.
constexpr CharaTypeEntry kTypes[Chara::kTypeCount] = {
    {"ぷぷ", "pupu.KZP"},         {"ヒロイン", "Heroine.KZP"},    {"兵士", "Soldier.KZP"},
    {"マンティス", "Mantis.KZP"}, {"リザードマン", "Lizard.KZP"}, {"ミノタウロス", "Minotaur.KZP"},
    {"ロックマン", "Boss.KZP"},   {"飼い主_現在", "kainusi.KZP"}, {"飼い主_過去", "kainusi_kako.KZP"},
    {"追跡者", "tuiseki.KZP"},
};

// Types 0 to 6 each get their own class; any other type becomes an Npc.
Chara::Base* NewOfType(int32_t type) {
  switch (type) {
    case 0: return new Chara::Hero();
    case 1: return new Chara::Heroine();
    case 2: return new Chara::Soldier();
    case 3: return new Chara::Mantis();
    case 4: return new Chara::Lizard();
    case 5: return new Chara::Minotaur();
    case 6: return new Chara::Boss();
    default: return new Chara::Npc();
  }
}

// A random whole facing below 360, never 180.
float RandomFacing() {
  int f = KZ.Rand(360);
  if (f == 180) f = 179;
  return static_cast<float>(f);
}

}  // namespace

// Shadow size is set only for shadow kinds 1 and 3; other kinds keep the model's own size. Every
// model gets collision radius 4.
void GameMain::ModelSettingsApply(KZ_Lib::MODEL3_DATA* model) {
  if (!model) return;
  Model3_DrawModeSet(model, ModelDrawMode);
  model->ShadowKind = ModelShadowKind;
  if (ModelShadowKind == 1 || ModelShadowKind == 3) model->ShadowSize = 1.5f;
  // Lit: the model casts into the shadow map. The game's lighting flag stays off, so the shading
  // baked into the vertex colours is what shows.
  Model3_LightFlagSet(model, 1);
  Model3_NormalCalcSet(model, 0);
  model->CollisionRadius = 4.0f;
}

namespace {

// The loader thread writes the whole record while it loads; the settings go in once it is done.
void ModelSettingsRequest(GameMain& game, int32_t id) {
  if (id < 0) return;
  if (Model3_IsLoaded(id)) {
    game.ModelSettingsApply(Model3_Get(id));
    return;
  }
  // An id is queued once only, so a model shared by many spawns gets its settings once.
  for (int32_t pending : game.PendingModelSettings)
    if (pending == id) return;
  game.PendingModelSettings.push_back(id);
}

}  // namespace

// Compacts the list in place. Loaded models get their settings and leave the list. Missing, unused
// or failed ones leave without settings. The rest shift to the front. Example: [3, 5, 7] with 5
// loaded and 7 failed leaves [3].
void GameMain::PendingModelSettingsApply() {
  size_t kept = 0;
  for (int32_t id : PendingModelSettings) {
    MODEL3_DATA* m = Model3_Get(id);
    // The loader thread writes LoadFailed, hence the acquire load.
    if (!m || !m->InUse || m->LoadFailed.load(std::memory_order_acquire)) continue;
    if (Model3_IsLoaded(id))
      ModelSettingsApply(m);
    else
      PendingModelSettings[kept++] = id;
  }
  PendingModelSettings.resize(kept);
}

// Returns the slot, or -1 for a bad type or a full object list. A model load is requested on every
// create, including reuse.
int32_t GameMain::CreateChara(int32_t type, int32_t side) {
  if (type < 0 || type >= Chara::kTypeCount) {
    KZ.Log_Print("*** Error *** CreateChara 種類 %d は範囲外です", type);
    return -1;
  }
  // The object first: when the object list is full nothing is added.
  const int objectId = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* object = CharaObject_Get(objectId);
  if (!object) return -1;

  int32_t slot = -1;
  // Only an inactive character of the same type is reused, because NewOfType picks the class by
  // type.
  for (size_t i = 0; i < Charas.size(); ++i)
    if (Charas[i] && !Charas[i]->Active && Charas[i]->CharaType == type) {
      slot = static_cast<int32_t>(i);
      break;
    }
  if (slot < 0) {
    slot = static_cast<int32_t>(Charas.size());
    Charas.push_back(NewOfType(type));
  }
  Chara::Base* c = Charas[static_cast<size_t>(slot)];

  char folder[512];
  std::snprintf(folder, sizeof folder, "%s/Velmora/Character/%s", KZ.DataFolder, kTypes[type].folder);
  const int modelId = Model3_LoadAsync(folder, kTypes[type].file);
  ModelSettingsRequest(*this, modelId);

  // Reset and Init run first, so nothing they set can overwrite the fields assigned below.
  c->Reset();
  c->Init();
  c->Side = static_cast<uint8_t>(side);
  c->Slot = slot;
  object->ModelId = modelId;
  object->Visible = 1;
  c->Object = object;
  // The model pointer is taken while the model may still be loading; CharaTick skips the character
  // until Model3_IsReady.
  c->Model = Model3_Get(modelId);
  c->CharaType = type;
  c->Facing = RandomFacing();
  c->MaxHP = c->HP = 1;
  const float x = static_cast<float>(KZ.Rand(80) - 40);
  const float z = static_cast<float>(KZ.Rand(40) - 25);
  object->Position[0] = x;
  object->Position[1] = 1.0f;
  object->Position[2] = z;
  object->Collision = 1;
  c->Active = 1;
  return slot;
}

// Each placement whose model entry has the first tag "ENEMY" becomes a Soldier on side 0. It uses
// the placement's existing object and the scene's model. Model indexes are checked against the
// smaller of ModelCount and the vector size.
void GameMain::SpawnEnemies() {
  if (!Scene) return;
  const int32_t models = std::min<int32_t>(Scene->ModelCount, static_cast<int32_t>(Scene->Models.size()));
  const int32_t placements = std::min<int32_t>(Scene->PlacementCount, static_cast<int32_t>(Scene->Placements.size()));
  for (int32_t p = 0; p < placements; ++p) {
    const KZC_OBJECT& placement = Scene->Placements[static_cast<size_t>(p)];
    if (placement.ModelIndex < 0 || placement.ModelIndex >= models) continue;
    const KZC_MODEL& entry = Scene->Models[static_cast<size_t>(placement.ModelIndex)];
    if (entry.Tags.empty() || std::strcmp(entry.Tags[0].Text, "ENEMY") != 0) continue;
    KZ_Lib::CHARA_OBJECT* object = CharaObject_Get(placement.ObjectId);
    if (!object) continue;

    int32_t slot = -1;
    for (size_t i = 0; i < Charas.size(); ++i)
      if (Charas[i] && !Charas[i]->Active && Charas[i]->CharaType == 2) {
        slot = static_cast<int32_t>(i);
        break;
      }
    if (slot < 0) {
      slot = static_cast<int32_t>(Charas.size());
      Charas.push_back(new Chara::Soldier());
    }
    Chara::Base* c = Charas[static_cast<size_t>(slot)];
    ModelSettingsRequest(*this, entry.ModelId);
    c->Reset();
    c->Init();
    c->Side = 0;
    c->Slot = slot;
    object->ModelId = entry.ModelId;
    object->Visible = 1;
    c->Object = object;
    c->Model = Model3_Get(entry.ModelId);
    // This marks the model as the scene's, so ReleaseChara detaches it instead of releasing it.
    c->ModelShared = 1;
    c->CharaType = 2;
    c->Facing = RandomFacing();
    c->MaxHP = c->HP = 1;
    object->Collision = 1;
    c->Active = 1;
  }
}

// The player's slot and inactive characters are left alone. The Base object stays in Charas for
// reuse.
void GameMain::ReleaseChara(int32_t slot) {
  Chara::Base* c = GetChara(slot);
  if (!c || slot == PlayerIndex || !c->Active) return;
  if (c->Object) {
    // Releasing the object also asks for the release of its model. A model of the scene's list
    // serves other characters too and goes with the scene: the object lets go of it first.
    if (c->ModelShared) c->Object->ModelId = -1;
    CharaObject_Release(c->Object->OwnIndex);
  }
  c->Object = nullptr;
  c->Model = nullptr;
  c->Active = 0;
}

// ReleaseChara skips PlayerIndex, so the player's object is not released here; only its character
// is deleted.
void GameMain::ReleaseAllCharas() {
  for (size_t i = 0; i < Charas.size(); ++i) {
    ReleaseChara(static_cast<int32_t>(i));
    delete Charas[i];
    Charas[i] = nullptr;
  }
  Charas.clear();
}

// Nothing runs until the model is ready. With no enemy found, TargetPos becomes the character's
// own position. While HP is above 0, the rotation slerps 25% per tick toward Facing. The object
// only receives the result when its x and z parts are under 0.1. FrameMark takes the motion frame
// after Update, so on the next tick an attack state can spot a lower frame as its motion starting
// over.
void GameMain::CharaTick(Chara::Base* c) {
  if (!c || !c->Object || !c->Active || !Model3_IsReady(c->Model)) return;
  c->TargetIndex = c->FindNearestEnemy();
  const Chara::Base* target = GetChara(c->TargetIndex);
  const float* tp = target && target->Object ? target->Object->Position : c->Object->Position;
  for (int i = 0; i < 3; ++i) c->TargetPos[i] = tp[i];

  c->Update();

  if (c->Object) {
    c->Object->Touched = 0;
    for (float& v : c->Object->Velocity) v = 0.0f;
  }
  if (c->HP > 0) {
    D3DXMATRIX m;
    KZ.Matrix_RotationY(&m, c->Facing);
    D3DXQUATERNION goal, cur{c->CurQuat[0], c->CurQuat[1], c->CurQuat[2], c->CurQuat[3]}, out;
    KZ.Quat_FromMatrix(&goal, m);
    KZ.Quat_Slerp(&out, cur, goal, 0.25f);
    c->GoalQuat[0] = goal.x;
    c->GoalQuat[1] = goal.y;
    c->GoalQuat[2] = goal.z;
    c->GoalQuat[3] = goal.w;
    c->CurQuat[0] = out.x;
    c->CurQuat[1] = out.y;
    c->CurQuat[2] = out.z;
    c->CurQuat[3] = out.w;
    if (c->Object && std::fabs(out.x) < 0.1f && std::fabs(out.z) < 0.1f)
      CharaObject_QuaternionSet(c->Object, out.x, out.y, out.z, out.w);
    c->FrameMark = c->MotionFrame();
  }
  c->Input.Step();
}

// A guarding character loses no HP, but its motion still restarts at frame 0. Example: 2 HP taking
// 1 leads to OnDamage; 1 HP taking 1 leads to OnDown.
void GameMain::Damage(int32_t slot, int32_t amount) {
  Chara::Base* c = GetChara(slot);
  if (!c) return;
  if (!c->IsGuarding()) {
    c->HP -= amount;
    if (c->HP <= 0)
      c->OnDown();
    else
      c->OnDamage();
  }
  c->MotionFrameSet(0);
  c->FrameMark = 0;
}

Chara::Base* GameMain::GetChara(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Charas.size()) return nullptr;
  return Charas[static_cast<size_t>(index)];
}

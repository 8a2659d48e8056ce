// Weapon items: creating or reusing a gun lying in the stage.
#include <cstdio>

#include "core/kz.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace {

// Folder of each weapon type under the data folder; the model is "Machinegun.KZP" in each.
constexpr const char* kWeaponFolders[kWeaponTypeCount] = {"マシンガン", "マシンガン_2", "マシンガン_3"};

}  // namespace

WeaponItem* GameMain::GetWeaponItem(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Weapons.size()) return nullptr;
  return &Weapons[static_cast<size_t>(index)];
}

int32_t GameMain::CreateWeaponItem(int32_t type, const float position[3]) {
  if (type < 0 || type >= kWeaponTypeCount) {
    KZ.Log_Print("*** Error *** CreateWeaponItem 種類 %d は範囲外です", type);
    return -1;
  }
  // The object first: when the object list is full nothing is added.
  const int objectId = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* object = CharaObject_Get(objectId);
  if (!object) return -1;

  int32_t index = -1;
  for (size_t i = 0; i < Weapons.size(); ++i)
    if (!Weapons[i].Active) {
      index = static_cast<int32_t>(i);
      break;
    }
  if (index < 0) {
    index = static_cast<int32_t>(Weapons.size());
    Weapons.emplace_back();
  }
  WeaponItem& item = Weapons[static_cast<size_t>(index)];
  item.Type = type;
  item.Active = 1;

  char folder[512];
  std::snprintf(folder, sizeof folder, "%s/Velmora/Weapon/%s", KZ.DataFolder, kWeaponFolders[type]);
  const int modelId = Model3_LoadAsync(folder, "Machinegun.KZP");
  if (modelId >= 0) {
    if (Model3_IsLoaded(modelId))
      ModelSettingsApply(Model3_Get(modelId));
    else
      PendingModelSettings.push_back(modelId);
  }

  item.ObjectIndex = objectId;
  item.Object = object;
  object->ModelId = modelId;
  object->Visible = 1;
  CharaObject_PositionSet(object, position);
  object->Rotation[1] = KZ.RandF(1.0f) * 360.0f;
  object->Rotation[2] = -90.0f;
  object->Collision = 0;
  item.MaxAmmo = 10;
  item.Ammo = 10;
  item.Owner = -1;
  return index;
}

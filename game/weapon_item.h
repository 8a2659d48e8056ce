// Weapon items: the machine guns of shooter mode, lying in the stage or held by a character. The
// index in Game's weapon list is the item's number.
#pragma once

#include <cstdint>

namespace KZ_Lib {
class CHARA_OBJECT;
}

struct WeaponItem {
  uint8_t Active = 1;
  KZ_Lib::CHARA_OBJECT* Object = nullptr;
  int32_t ObjectIndex = -1;
  int32_t Type = 0;  // 0-2
  int32_t MaxAmmo = 10;
  int32_t Ammo = 10;
  int32_t Owner = -1;  // slot of the holder, -1 while it lies on the ground
};

constexpr int kWeaponTypeCount = 3;

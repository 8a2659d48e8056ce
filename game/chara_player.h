// The player characters: the gun-carrying heroine of shooter mode (type 1) and the melee hero
// (type 0). Either also plays as a computer-controlled character when it is not the player.
#pragma once

#include "game/chara.h"

namespace Chara {

class Heroine : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  bool IsGuarding() override;
  void Update() override;

  void StateWalk();
  void StateAim();
  void StateFire();
  void StateGuardStart();
  void StateGuard();
  void StateGuardEnd();
  void StateGuardHit();
  // Adds one bullet shot along the camera's view.
  void FireBullet();
  // The hit of the current shot in screen space (the spot below the screen centre).
  void ScreenHitTest();
};

class Hero : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  bool IsGuarding() override;
  void Update() override;

  void StateWalk();
  void StateCombo1();
  void StateCombo2();
  void StateCombo3();
  void StateGuardStart();
  void StateGuard();
  void StateGuardEnd();
  void StateGuardHit();
  // The melee hit of the current swing.
  void HitTest();
};

}  // namespace Chara

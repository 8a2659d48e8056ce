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

 private:
  void StateIdle();
  // A left click in idle: the message of the nearest sign within 15, and the nearest gun on the
  // ground within 7 picked up (ammo added for the held type, else swapped; taken outright when
  // nothing is held).
  void Talk();
  void PickUp();
  // Fire (ammo above 0) or the out-of-ammo sound once per click, while a weapon item is held.
  void TriggerPull();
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

 private:
  void StateIdle();
  // At the last frame of a blow: the next blow when the combo count reaches need, else idle.
  bool BlowEnd(int32_t need, int32_t nextState, int32_t nextMotion, float idleBlend);
};

// The effects of a blow that lands (the melee hit and the heroine's screen-space hit): sound 0,
// the victim turned toward the attacker, a spark, one HP taken directly (guard or not), the kill
// or the damage, the knock-back and the victim's motion restarted.
void BlowLand(Base& attacker, Base& victim);

// The computer decisions of a player-type idle: the wander (walk goal around the target) or an
// attack on a near target. True when one was taken. walkMotion/walkName: the walk's motion.
bool ComputerDecide(Base& c, int32_t attackState, const char* walkName, int32_t walkMotion, float walkBlend);

// The walk of the player types: the player moves by the keys, a computer-controlled character
// toward its walk goal (stuck for 60 ticks counts as not moved); when not moved, a new goal near
// the player when it is farther than 28, and idle. True when the walk ended.
bool PlayerTypeWalk(Base& c);

}  // namespace Chara

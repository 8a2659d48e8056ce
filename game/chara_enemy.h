// The enemies, all of side 0: the soldier (type 2, spawned for every enemy placement), the mantis
// (3), the lizardman (4), the minotaur (5) and the boss (6).
#pragma once

#include <cstdint>

#include "game/chara.h"

namespace Chara {

class Soldier : public Base {
 public:
  void Init() override;
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateWalk();
  void StateWait();
  void StateFire();
  // One bullet from the gun along the object's heading (with its spread), owned by the soldier.
  void FireBullet();
  void StateDown();  // the enemy down, dropping a gun when the body goes

 private:
  void StateIdle();
  // State 3, attack pending, motion 2 with the blend, a bullet and the gunshot sound.
  void Fire(float blend);
};

class Mantis : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateAttack();

 private:
  void StateIdle();
};

class Lizard : public Base {
 public:
  void Init() override;
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateIdle();
  void StateAttack();

  // After the state handler, in every state: the jump (0.9 up per tick to above 20) and the
  // hover (20 +- 3 for 120-619 ticks), then the fall under the collision step's gravity.
  void Flight();

  uint8_t Jumping = 0;
  uint8_t Hovering = 0;
  int32_t HoverTicks = 0;
  float HoverPhase = 0.0f;
};

class Minotaur : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateCharge();

 private:
  void StateIdle();
};

class Boss : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateAttack();

 private:
  void StateIdle();
  // The boss line (kind 1): drawn 30 long along the heading, without an owner.
  void LineShot();
};

}  // namespace Chara

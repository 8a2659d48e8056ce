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

// What the mantis, the lizardman, the minotaur and the boss share: damage (state 3, motion 4) and
// down (state 4, motion 5), and a tick that runs the enemy down once HP is gone, else by state the
// idle (0), the enemy walk (1), the kind's attack (2) or the enemy damage (3).
class Monster : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

 protected:
  virtual void StateIdle() = 0;
  virtual void StateAttack() = 0;
  // The idle's last step: on 2% of the ticks a wander of 25 (the walk motion 7 with walkMotion),
  // else the turn toward the target.
  void WanderOrFace(bool walkMotion);
};

class Mantis : public Monster {
 public:
  void StateAttack() override;

 private:
  void StateIdle() override;
};

class Lizard : public Monster {
 public:
  void Init() override;
  void Update() override;

  void StateIdle() override;
  void StateAttack() override;

  // After the state handler, in every state: the jump (0.9 up per tick to above 20) and the
  // hover (20 +- 3 for 120-619 ticks), then the fall under the collision step's gravity.
  void Flight();

  uint8_t Jumping = 0;
  uint8_t Hovering = 0;
  int32_t HoverTicks = 0;
  float HoverPhase = 0.0f;
};

class Minotaur : public Monster {
 public:
  void StateCharge();

 private:
  void StateIdle() override;
  void StateAttack() override { StateCharge(); }
};

class Boss : public Monster {
 public:
  void StateAttack() override;

 private:
  void StateIdle() override;
  // The boss line (kind 1): drawn 30 long along the heading, without an owner.
  void LineShot();
};

}  // namespace Chara

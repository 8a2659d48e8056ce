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
  void FireBullet();
  void StateDown();  // the enemy down, dropping a gun when the body goes
};

class Mantis : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateAttack();
};

class Lizard : public Base {
 public:
  void Init() override;
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateIdle();
  void StateAttack();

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
};

class Boss : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateAttack();
};

}  // namespace Chara

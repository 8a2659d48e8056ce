// Stand-ins for the combat: the player characters, the enemies and the per-kind shot steps and
// draws keep the base behaviour until their own bodies land. Each stand-in is deleted in the
// commit that brings its real body.
#include "game/chara_enemy.h"
#include "game/chara_player.h"
#include "game/shot.h"
#include "models/model3.h"

namespace Chara {

// Replaced by chara_heroine.cpp (the shooter heroine's states, firing, pick-up, talk).
void Heroine::OnDamage() {}
void Heroine::OnDown() {}
bool Heroine::IsGuarding() { return false; }
void Heroine::Update() {}
void Heroine::StateWalk() {}
void Heroine::StateAim() {}
void Heroine::StateFire() {}
void Heroine::StateGuardStart() {}
void Heroine::StateGuard() {}
void Heroine::StateGuardEnd() {}
void Heroine::StateGuardHit() {}
void Heroine::FireBullet() {}
void Heroine::ScreenHitTest() {}

// Replaced by chara_hero.cpp (the melee hero's combo and guard).
void Hero::OnDamage() {}
void Hero::OnDown() {}
bool Hero::IsGuarding() { return false; }
void Hero::Update() {}
void Hero::StateWalk() {}
void Hero::StateCombo1() {}
void Hero::StateCombo2() {}
void Hero::StateCombo3() {}
void Hero::StateGuardStart() {}
void Hero::StateGuard() {}
void Hero::StateGuardEnd() {}
void Hero::StateGuardHit() {}
void Hero::HitTest() {}

// Replaced by chara_soldier.cpp (waiting, firing, walking; the down that drops a gun). Until then
// a soldier only waits, and a hit that brings it down plays the enemy down and goes.
void Soldier::Init() { SetState(2); }
void Soldier::OnDamage() {}
void Soldier::OnDown() {
  SetState(5);
  if (Model) Model3_MotionSet(Model, 5);
}
void Soldier::Update() {
  if (HP <= 0) StateDown();
}
void Soldier::StateWalk() {}
void Soldier::StateWait() {}
void Soldier::StateFire() {}
void Soldier::FireBullet() {}
void Soldier::StateDown() { StateEnemyDown(); }

// Replaced by chara_mantis.cpp (the vacuum blade attack).
void Mantis::OnDamage() {}
void Mantis::OnDown() {}
void Mantis::Update() {}
void Mantis::StateAttack() {}

// Replaced by chara_lizard.cpp (jumps, hovering, fireballs).
void Lizard::Init() {
  Jumping = Hovering = 0;
  HoverTicks = 0;
  HoverPhase = 0.0f;
}
void Lizard::OnDamage() {}
void Lizard::OnDown() {}
void Lizard::Update() {}
void Lizard::StateIdle() {}
void Lizard::StateAttack() {}

// Replaced by chara_minotaur.cpp (the charge).
void Minotaur::OnDamage() {}
void Minotaur::OnDown() {}
void Minotaur::Update() {}
void Minotaur::StateCharge() {}

// Replaced by chara_boss.cpp (the line shot and the blow).
void Boss::OnDamage() {}
void Boss::OnDown() {}
void Boss::Update() {}
void Boss::StateAttack() {}

}  // namespace Chara

// Replaced by shot_update.cpp (the per-kind moves and hit tests); until then a shot only ages.
void Shot::Update() {
  Age += 1.0f;
  if (Life != -1.0f) {
    Life -= 0.0166f;
    if (Life < 0.0f) Life = 0.0f;
  }
}

// Replaced by shot_draw.cpp (sparks, lines and tracers).
void Shot::Draw() {}

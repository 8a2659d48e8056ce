// The steps the mantis, the lizardman, the minotaur and the boss share.
#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/combat.h"
#include "models/model3.h"

namespace Chara {

// Monsters share damage (state 3, motion 4) and down (state 4, motion 5). Update runs the down
// step whenever HP is 0 or less, whatever the state, and otherwise dispatches states 0 to 3.
// WanderOrFace gives a 20 in 1000 chance per call to wander, with motion 7 if asked; otherwise the
// monster faces its target.
void Monster::OnDamage() {
  SetState(3);
  if (Model) Model3_MotionSet(Model, 4);
}

void Monster::OnDown() {
  SetState(4);
  if (Model) Model3_MotionSet(Model, 5);
}

void Monster::Update() {
  if (HP <= 0) {
    StateEnemyDown();
    return;
  }
  switch (ActionState) {
    case 0: StateIdle(); break;
    case 1: StateEnemyWalk(); break;
    case 2: StateAttack(); break;
    case 3: StateEnemyDamage(); break;
  }
}

void Monster::WanderOrFace(bool walkMotion) {
  if (KZ.Rand(1000) < 20) {
    Combat::Wander(*this, 25);
    if (walkMotion && Model) Model3_MotionSet(Model, 7);
  } else {
    FaceTarget8();
  }
}

}  // namespace Chara

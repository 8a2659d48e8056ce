// Non-player characters: idle decisions, damage and down.
#include "game/chara_npc.h"

#include <cmath>

#include "core/kz.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

// Npc damage and down enter states 3 and 4 with motions 4 and 5 and reuse the player-type
// handlers, damage with idle motion 0. As the player, idle only starts the walk pose on direction
// input. Otherwise idle follows ComputerDecide's steps inline with walk motion 1: a 20 in 1000
// chance per tick to set a walk goal near TargetPos. Failing that, with an enemy within 35 on X,
// another 20 in 1000 chance to take state 2 with motion 2. ComboCount resets on every idle tick.
void Npc::OnDamage() {
  SetState(3);
  if (Model) Model3_MotionSet(Model, 4);
}

void Npc::OnDown() {
  SetState(4);
  if (Model) Model3_MotionSet(Model, 5);
}

void Npc::Update() {
  switch (ActionState) {
    case 0: StateIdle(); break;
    case 3: StateDamage(); break;
    case 4: StateDown(); break;
  }
}

void Npc::StateDamage() { StatePlayerDamage(0); }

void Npc::StateDown() { StatePlayerDown(); }

void Npc::StateIdle() {
  ComboCount = 0;
  if (IsPlayer()) {
    if (Input.AnyDirection()) {
      ActionState = 1;
      if (Model) Model3_MotionSetBlend(Model, 1, 0.5f);
    }
    return;
  }
  if (KZ.Rand(1000) < 20) {
    ActionState = 1;
    StateWork[0] = 0.0f;
    WalkGoal[0] = TargetPos[0] + static_cast<float>(KZ.Rand(50) - 25);
    WalkGoal[1] = 0.0f;
    WalkGoal[2] = TargetPos[2] + static_cast<float>(KZ.Rand(50) - 25);
    if (Model) Model3_MotionSetBlend(Model, 1, 0.5f);
    return;
  }
  if (Object && FindNearestEnemy() != -1 && std::fabs(TargetPos[0] - Object->Position[0]) < 35.0f &&
      KZ.Rand(1000) < 20) {
    ActionState = 2;
    AttackPending = 1;
    if (Model) Model3_MotionSetBlend(Model, 2, 2.0f);
  }
}

}  // namespace Chara

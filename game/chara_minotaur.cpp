// The minotaur: charges along its facing when its target is close, striking every character in
// reach, allies included, every tick of the charge.
#include <cmath>

#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

void Minotaur::StateIdle() {
  if (!Object) return;
  if (GetTarget() && std::fabs(TargetPos[0] - Object->Position[0]) < 5.0f && KZ.Rand(1000) < 20) {
    ActionState = 2;
    AttackPending = 1;
    if (Model) Model3_MotionSet(Model, 7);
    AngleToDir(Facing, &VelX, &VelZ);
    return;
  }
  WanderOrFace(true);
}

void Minotaur::StateCharge() {
  if (!Object) return;
  Object->Position[0] += VelX * 2.0f;
  Object->Position[2] += VelZ * 2.0f;
  StateWork[0] += 1.0f;
  if (StateWork[0] > 120.0f) {
    SetState(0);
    if (Model) Model3_MotionSet(Model, 0);
  }
  const float heading = Object->Rotation[0];
  for (size_t i = 0; i < Game.Charas.size(); ++i) {
    Base* c = Game.Charas[i];
    // Released characters (inactive, without an object) are not struck. Characters already in a
    // damage or down state 3 or 4 are spared; others are struck again every tick.
    if (!c || !c->Active || !c->Object || c->Object == Object || c->ActionState == 3 || c->ActionState == 4) continue;
    const float* p = c->Object->Position;
    if (std::fabs(p[0] - Object->Position[0]) + std::fabs(p[2] - Object->Position[2]) >= 10.0f) continue;
    c->Facing = Combat::TurnedToward(heading, 179.0f);
    AngleToDir(heading, &c->VelX, &c->VelZ);
    Combat::SparkAround(p);
    Game.Damage(static_cast<int32_t>(i), 1);
  }
}

}  // namespace Chara

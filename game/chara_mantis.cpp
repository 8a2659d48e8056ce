// The mantis: idles near its target and casts vacuum blades that fly along its facing.
#include <cmath>

#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

// In idle, the mantis switches to motion 1 while its target is within 35 on X. In that range it
// has a 200 in 1000 chance per tick to start its attack (state 2). Otherwise it wanders or faces
// the target. StateAttack returns to idle once the motion frame drops below FrameMark, which
// CharaTick sets after each Update. Between frames 21 and 39 it launches one vacuum blade along
// Facing, and clearing AttackPending limits each attack to one blade.
void Mantis::StateIdle() {
  if (!Object) return;
  if (GetTarget() && std::fabs(TargetPos[0] - Object->Position[0]) < 35.0f) {
    if (Model && Model->Motion == 0) Model3_MotionSet(Model, 1);
    if (KZ.Rand(1000) < 200) {
      ActionState = 2;
      AttackPending = 1;
      if (Model) Model3_MotionSet(Model, 2);
      return;
    }
  }
  WanderOrFace(true);
}

void Mantis::StateAttack() {
  if (MotionFrame() < FrameMark) {
    ActionState = 0;
    if (Model) Model3_MotionSet(Model, 0);
  }
  const int32_t f = MotionFrame();
  if (!(f > 20 && f < 40 && AttackPending == 1) || !Object) return;
  AttackPending = 0;
  const float at[3] = {Object->Position[0], Object->Position[1] + 10.0f, Object->Position[2]};
  const int32_t index = Game.AddEffectShot(SHOT_VACUUM_BLADE, 5.0f, at);
  Shot* s = Game.Shots.Get(index);
  if (!s) return;
  if (KZ_Lib::CHARA_OBJECT* blade = CharaObject_Get(s->EffectObject)) blade->Rotation[0] = Facing;
  s->Angle[0] = Facing;
  s->Owner = Slot;
  s->HitEnable = 1;
  Combat::ShotAim(s, Facing, 1.0f, 0.02f, at);
}

}  // namespace Chara

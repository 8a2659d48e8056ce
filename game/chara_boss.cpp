// The boss: a line shot and a blow that strikes every living character within 30 once per swing.
#include <cmath>

#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

namespace {

constexpr float kBlowReach = 30.0f;

}  // namespace

void Boss::StateIdle() {
  if (!Object) return;
  if (GetTarget() && std::fabs(TargetPos[0] - Object->Position[0]) < 50.0f) {
    if (Model && Model->Motion == 0) Model3_MotionSet(Model, 1);
    if (KZ.Rand(1000) < 3) {
      ActionState = 2;
      AttackPending = 1;
      if (Model) Model3_MotionSet(Model, 2);
      LineShot();
      return;
    }
  }
  WanderOrFace(true);
}

void Boss::LineShot() {
  Shot* s = Game.Shots.Get(Game.Shots.Add(SHOT_BOSS_LINE, 1.0f));
  if (!s || !Object) return;
  const float* p = Object->Position;
  s->Position[0] = p[0];
  s->Position[1] = p[1] + 13.5f;
  s->Position[2] = p[2];
  for (int i = 0; i < 3; ++i) s->Rotation[i] = Object->Rotation[i];
  // The line is drawn 30 long along the boss's heading, level. It has no owner and so strikes
  // nothing: the blow itself reaches everyone within 30.
  float dx, dz;
  AngleToDir(Object->Rotation[0], &dx, &dz);
  for (int i = 0; i < 3; ++i) s->SegStart[i] = s->Position[i];
  s->SegEnd[0] = s->SegStart[0] + 30.0f * dx;
  s->SegEnd[1] = s->SegStart[1];
  s->SegEnd[2] = s->SegStart[2] + 30.0f * dz;
  s->Owner = -1;
}

void Boss::StateAttack() {
  if (MotionFrame() < FrameMark) {
    ActionState = 0;
    if (Model) Model3_MotionSet(Model, 0);
  }
  if (!AttackPending || MotionFrame() <= 5 || !Object) return;
  AttackPending = 0;
  for (size_t i = 0; i < Game.Charas.size(); ++i) {
    Base* c = Game.Charas[i];
    // Only characters taking part (active, with an object) and alive are struck.
    if (!c || c == this || !c->Active || !c->Object || c->HP <= 0) continue;
    const float dx = c->Object->Position[0] - Object->Position[0];
    const float dz = c->Object->Position[2] - Object->Position[2];
    if (std::sqrt(dx * dx + dz * dz) >= kBlowReach) continue;
    c->Facing = Combat::TurnedToward(Facing, 179.0f);
    AngleToDir(Facing, &c->VelX, &c->VelZ);
    Combat::SparkAround(c->Object->Position);
    Game.Damage(static_cast<int32_t>(i), 1);
  }
}

}  // namespace Chara

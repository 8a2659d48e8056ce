// Pieces shared by the fighting characters and the shots.
#include "game/combat.h"

#include "core/kz.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Combat {

void SparkAt(float x, float y, float z) {
  // The index Add returns is the one that gets the position.
  const int32_t index = Game.Shots.Add(SHOT_SPARK, 1.0f);
  const float at[3] = {x, y, z};
  Game.Shots.SetPos(index, at);
}

void SparkAround(const float position[3]) {
  // The offsets are drawn in the order x, y, z. The spark is raised by RandF(4) + 9 above the
  // given position.
  const float x = KZ.RandF(4.0f) - 2.0f;
  const float y = KZ.RandF(4.0f) + 9.0f;
  const float z = KZ.RandF(4.0f) - 2.0f;
  SparkAt(position[0] + x, position[1] + y, position[2] + z);
}

// Only one 360 is subtracted and negatives are left as they are. For example, 350 + 20 gives 10,
// but 350 + 400 gives 390.
float TurnedToward(float angle, float add) {
  float a = angle + add;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

// Angle 0 gives (0, 0, -20), so headings are measured from the -z direction.
D3DXVECTOR3 HeadingVector(float angle) {
  D3DXMATRIX m;
  KZ.Matrix_RotationY(&m, angle);
  D3DXVECTOR3 d;
  KZ.Vec3_TransformPoint(&d, 0.0f, 0.0f, -20.0f, m);
  return d;
}

// A null object returns before the shot list is touched, so no shot is added.
Shot* BulletStart(Chara::Base& gunner) {
  KZ_Lib::CHARA_OBJECT* object = gunner.Object;
  if (!object) return nullptr;
  Shot* s = Game.Shots.Get(Game.Shots.Add(SHOT_BULLET, 2.0f));
  if (!s) return nullptr;
  s->Owner = gunner.Slot;
  s->HitEnable = 1;
  s->Position[0] = object->Position[0];
  s->Position[1] = object->Position[1] + 13.5f;
  s->Position[2] = object->Position[2];
  // The jitter stays in the gunner's own yaw, so each shot shifts its facing by up to 5.
  object->Rotation[0] += KZ.RandF(10.0f) - 5.0f;
  for (int i = 0; i < 3; ++i) s->Rotation[i] = object->Rotation[i];
  return s;
}

// For example, heading 0, jitter 2 and speed 0.2 give a velocity x of (RandF(4) - 2) * 0.2 and a z
// of about -4. The segment covers one step of travel.
void ShotAim(Shot* s, float heading, float jitter, float speed, const float from[3]) {
  D3DXVECTOR3 d = HeadingVector(heading);
  d.x += KZ.RandF(2.0f * jitter) - jitter;
  d.z += KZ.RandF(2.0f * jitter) - jitter;
  s->Velocity[0] = d.x * speed;
  s->Velocity[1] = d.y * speed;
  s->Velocity[2] = d.z * speed;
  for (int i = 0; i < 3; ++i) {
    s->SegStart[i] = from[i];
    s->SegEnd[i] = from[i] + s->Velocity[i];
  }
}

// The 1.8 dead zone means a goal within 1.8 on both axes sets no direction. Opposite directions
// can never both be set.
void SteerToGoal(Chara::Base& c) {
  c.Input.Clear();
  if (!c.Object) return;
  const float* p = c.Object->Position;
  if (c.WalkGoal[2] > p[2] + 1.8f) c.Input[CharaInput::Up] = 2;
  if (c.WalkGoal[0] > p[0] + 1.8f) c.Input[CharaInput::Right] = 2;
  if (c.WalkGoal[2] < p[2] - 1.8f) c.Input[CharaInput::Down] = 2;
  if (c.WalkGoal[0] < p[0] - 1.8f) c.Input[CharaInput::Left] = 2;
}

void Wander(Chara::Base& c, int32_t spread) {
  c.SetState(1);
  // With spread 50 this is Rand(100) - 50, and x is drawn before z.
  const float x = static_cast<float>(KZ.Rand(2 * spread) - spread);
  const float z = static_cast<float>(KZ.Rand(2 * spread) - spread);
  c.WalkGoal[0] = c.TargetPos[0] + x;
  c.WalkGoal[1] = 0.0f;
  c.WalkGoal[2] = c.TargetPos[2] + z;
}

bool IsOpponent(const Chara::Base& attacker, const Chara::Base* victim) {
  // The null check comes first, so victim is dereferenced only when it exists.
  return victim && victim->Active && victim->Object && victim->HP > 0 && victim->Side != attacker.Side;
}

namespace {

void Motion(Chara::Base& c, int32_t motion, float blend) {
  if (c.Model) Model3_MotionSetBlend(c.Model, motion, blend);
}

// Once the current motion has played out: the state, its motion at the blend, and the frame mark.
void AfterMotion(Chara::Base& c, int32_t state, int32_t motion, float blend) {
  // The state does not change until the frame reaches the frame count. FrameMark is read after the
  // motion change.
  if (c.MotionFrame() < c.MotionFrameCount()) return;
  c.ActionState = state;
  Motion(c, motion, blend);
  c.FrameMark = c.MotionFrame();
}

}  // namespace

void GuardStart(Chara::Base& c, int32_t guardState) {
  c.ComboCount = 0;
  AfterMotion(c, guardState, 3, 1.0f);
}

void GuardHold(Chara::Base& c) {
  // Release writes 3, which is not zero, so the guard still holds on the tick its key is released.
  if (c.Input[CharaInput::Guard] != 0) return;
  if (c.Input.AnyDirection()) {
    c.ActionState = 1;
    // Walking uses blend 2.0 and leaves FrameMark as it is; standing resets it.
    Motion(c, 1, 2.0f);
  } else {
    c.ActionState = 0;
    Motion(c, 0, 1.0f);
    c.FrameMark = c.MotionFrame();
  }
}

// The guard end stands the character with motion 0 at blend 2.0 once the end motion has played
// out.
void GuardEnd(Chara::Base& c) { AfterMotion(c, 0, 0, 2.0f); }

void GuardHit(Chara::Base& c, int32_t guardState) { AfterMotion(c, guardState, 3, 2.0f); }

}  // namespace Combat

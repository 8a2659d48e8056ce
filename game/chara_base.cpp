// The character base: reset, movement, targeting and the state handlers several classes share.
#include <cmath>
#include <cstring>

#include "core/kz.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

// A fresh press (1) becomes held (2) only here, so Move, which tests for 2, first moves on the
// tick after the press.
void CharaInput::Step() {
  for (uint8_t& b : Bytes) {
    if (b == 1)
      b = 2;
    else if (b == 3)
      b = 0;
  }
}

void CharaInput::Clear() { std::memset(Bytes, 0, sizeof Bytes); }

bool CharaInput::AnyDirection() const { return Bytes[Up] || Bytes[Right] || Bytes[Down] || Bytes[Left]; }

void AngleToDir(float angle, float* x, float* z) {
  *x = -std::sin(angle / kDegreesPerRadian);
  *z = -std::cos(angle / kDegreesPerRadian);
}

namespace Chara {

void Base::SetState(int32_t state) {
  ActionState = state;
  for (float& w : StateWork) w = 0.0f;
}

// Object and Model are only set to null, never released, both quaternions become the identity (0,
// 0, 0, 1), and SetState(0) also zeroes the state work.
void Base::Reset() {
  Active = RemoveRequest = Side = 0;
  Slot = CharaType = -1;
  Object = nullptr;
  Model = nullptr;
  MaxHP = HP = 0;
  Facing = VelX = VelZ = 0.0f;
  for (int i = 0; i < 3; ++i) PrevPos[i] = WalkGoal[i] = TargetPos[i] = 0.0f;
  TargetIndex = -1;
  for (int i = 0; i < 4; ++i) GoalQuat[i] = CurQuat[i] = i == 3 ? 1.0f : 0.0f;
  SetState(0);
  Input.Clear();
  AttackPending = 0;
  ComboCount = FrameMark = 0;
  WeaponObject = WeaponIndex = -1;
  ModelShared = 0;
}

bool Base::IsPlayer() const { return Slot >= 0 && Slot == Game.PlayerIndex; }

namespace {

// The heading of the held direction bytes (2), or -1 when none is held. Later rules override.
float HeldHeading(const CharaInput& in) {
  // With opposite bytes held the later rule wins: up and down together give 0.1; up and right go
  // -179.9, then -90, then -135 from the diagonal rule.
  const bool up = in[CharaInput::Up] == 2, right = in[CharaInput::Right] == 2;
  const bool down = in[CharaInput::Down] == 2, left = in[CharaInput::Left] == 2;
  float a = -1.0f;
  if (up) a = -179.9f;
  if (right) a = -90.0f;
  if (down) a = 0.1f;
  if (left) a = 90.0f;
  if (right && up) a = -135.0f;
  if (right && down) a = -45.0f;
  if (left && down) a = 45.0f;
  if (left && up) a = 135.0f;
  return a;
}

}  // namespace

bool Base::Move(float speed) {
  const float a = HeldHeading(Input);
  if (Game.ShooterMode) {
    // Each axis takes the last matching byte, so up and down together give VelZ = -speed; after
    // the turn (by the look angles for the player only) the vector is normalized, so speed sets
    // only the sign, and a speed of 0 returns false.
    VelX = VelZ = 0.0f;
    if (Input[CharaInput::Up] == 2) VelZ = speed;
    if (Input[CharaInput::Down] == 2) VelZ = -speed;
    if (Input[CharaInput::Right] == 2) VelX = speed;
    if (Input[CharaInput::Left] == 2) VelX = -speed;
    if (VelX == 0.0f && VelZ == 0.0f) return false;
    const bool player = IsPlayer();
    D3DXMATRIX m;
    KZ.Matrix_World(&m, 0.0f, 0.0f, 0.0f, player ? Game.LookYaw : 0.0f, player ? Game.LookPitch : 0.0f, 0.0f, 1.0f,
                    1.0f, 1.0f);
    D3DXVECTOR3 v;
    KZ.Vec3_TransformPoint(&v, VelX, 0.0f, VelZ, m);
    KZ.Vec3_Normalize(&v);
    if (Object) {
      Object->Position[0] += v.x;
      Object->Position[2] += v.z;
    }
    Facing = player ? Game.LookYaw + a : a;
    return true;
  }
  if (a == -1.0f) return false;
  // Example: right held gives a = -90, and -90 / 57.32 = -1.5701, so VelX is about +speed and VelZ
  // about 0; the velocity is kept even without an object.
  VelX = -std::sin(a / kDegreesPerRadian) * speed;
  VelZ = -std::cos(a / kDegreesPerRadian) * speed;
  if (Object) {
    Object->Position[0] += VelX;
    Object->Position[2] += VelZ;
  }
  Facing = a;
  return true;
}

// Without its own object the result is -1 at once; candidates without an object are skipped rather
// than measured.
int32_t Base::FindNearestEnemy() const {
  if (!Object) return -1;
  int32_t best = -1;
  float nearest = 9999.9f;
  for (size_t i = 0; i < Game.Charas.size(); ++i) {
    const Base* c = Game.Charas[i];
    if (!c || c == this || !c->Active || c->HP <= 0 || c->Side == Side || !c->Object) continue;
    const float dx = c->Object->Position[0] - Object->Position[0];
    const float dz = c->Object->Position[2] - Object->Position[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < nearest) {
      nearest = d;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

Base* Base::GetTarget() const { return Game.GetChara(TargetIndex); }

void Base::FaceTarget8() {
  if (!GetTarget() || !Object) return;
  const float dx = TargetPos[0] - Object->Position[0];
  const float dz = TargetPos[2] - Object->Position[2];
  // The angle uses TargetPos, not the target's object, and is folded into 0..6.28 in sectors about
  // 0.785 wide: a target along +x (angle 0) gives -90, one along +z (about 1.571) gives -179.9,
  // the headings Move uses for right and up; on a shared border the later row wins.
  float angle = std::atan2(dz, dx);
  if (angle < 0.0f) angle += 6.28f;
  struct Row {
    float from, to, facing;
  };
  static constexpr Row kRows[] = {{1.1775f, 1.9625f, -179.9f}, {1.9625f, 2.7475f, 135.0f}, {2.7475f, 3.5325f, 90.0f},
                                  {3.5325f, 4.3175f, 45.0f},   {4.3175f, 5.1025f, 0.0f},   {5.1025f, 5.8875f, -45.0f}};
  float facing = Facing;
  if (angle <= 0.3925f || angle >= 5.8875f) facing = -90.0f;
  if (angle >= 0.3925f && angle <= 1.1775f) facing = -135.0f;
  for (const Row& r : kRows)
    if (angle >= r.from && angle <= r.to) facing = r.facing;
  Facing = facing;
  Object->Rotation[0] = facing;
}

int32_t Base::MotionFrame() const { return Model ? Model->Frame : 0; }

// Yields 0 without a model or with a motion index outside the list, so callers taking count - 1
// get -1.
int32_t Base::MotionFrameCount() const {
  if (!Model || Model->Motion < 0 || static_cast<size_t>(Model->Motion) >= Model->Motions.size()) return 0;
  return Model->Motions[static_cast<size_t>(Model->Motion)].FrameCount;
}

void Base::MotionFrameSet(int32_t frame) {
  if (Model) Model->Frame = frame;
}

namespace {

// Moves a velocity component toward 0 by one step: up when below 0, then down when above 0.
void Friction(float& v, float step) {
  if (v < 0.0f) v += step;
  if (v > 0.0f) v -= step;
}

}  // namespace

bool Base::StateDown(float slide, float friction) {
  bool gone = false;
  // StateWork[0] counts only while the motion rests on its last frame; the body is visible on
  // counts 11-19, 31-39 and 51-59, and count 66 is the one tick where before is 65 and the result
  // is true.
  const int32_t last = MotionFrameCount() - 1;
  if (Model && MotionFrame() >= last) {
    MotionFrameSet(last);
    const float before = StateWork[0];
    const float t = StateWork[0] += 1.0f;
    const bool visible = (t > 10 && t < 20) || (t > 30 && t < 40) || (t > 50 && t < 60);
    if (Object) CharaObject_VisibleSet(Object, visible ? 1 : 0);
    if (t > 65.0f) {
      Chara::Base* self = Game.GetChara(Slot);
      if (self) self->RemoveRequest = 1;
      gone = before <= 65.0f;
    }
  }
  // The slide runs on every tick of the down, before and after the last frame: with slide 0.5 and
  // VelX 1.0 the body moves 0.5, then VelX drops 0.03 toward 0.
  if (Object) {
    Object->Position[0] += VelX * slide;
    Object->Position[2] += VelZ * slide;
  }
  Friction(VelX, friction);
  Friction(VelZ, friction);
  return gone;
}

bool Base::StatePlayerDown() { return StateDown(1.0f, 0.02f); }
bool Base::StateEnemyDown() { return StateDown(0.5f, 0.03f); }

void Base::StatePlayerDamage(int32_t idleMotion) {
  // FrameMark is only read here; the frame falling below it marks the wrap, and ActionState is set
  // directly rather than through SetState, so the state work keeps its values.
  if (MotionFrame() < FrameMark) {
    MotionFrameSet(MotionFrameCount() - 1);
    ActionState = 0;
    if (Model) Model3_MotionSetBlend(Model, idleMotion, 2.0f);
  } else if (MotionFrame() < 15 && Object) {
    Object->Position[0] += VelX * 0.5f;
    Object->Position[2] += VelZ * 0.5f;
  }
}

void Base::StatePlayerDamage(const char* idleMotionName) {
  if (MotionFrame() < FrameMark) {
    MotionFrameSet(MotionFrameCount() - 1);
    ActionState = 0;
    if (Model) Model3_MotionSetByNameBlend(Model, idleMotionName, 2.0f);
  } else if (MotionFrame() < 15 && Object) {
    Object->Position[0] += VelX * 0.5f;
    Object->Position[2] += VelZ * 0.5f;
  }
}

void Base::StateEnemyDamage() {
  // Unlike the player damage, the 0.2 slide and the 0.05 friction run on every tick, the wrap tick
  // included, and the frame is not pinned.
  if (MotionFrame() < FrameMark) {
    ActionState = 0;
    if (Model) Model3_MotionSet(Model, 8);
  }
  if (Object) {
    Object->Position[0] += VelX * 0.2f;
    Object->Position[2] += VelZ * 0.2f;
  }
  Friction(VelX, 0.05f);
  Friction(VelZ, 0.05f);
}

void Base::StateEnemyWalk() {
  if (!Object) return;
  const float* p = Object->Position;
  Input.Clear();
  // A byte is set only when the goal is more than 1.8 away on that axis; inside that band on both
  // axes Move does nothing, the gain is 0 and the walk gives up.
  if (WalkGoal[2] > p[2] + 1.8f) Input[CharaInput::Up] = 2;
  if (WalkGoal[0] > p[0] + 1.8f) Input[CharaInput::Right] = 2;
  if (WalkGoal[2] < p[2] - 1.8f) Input[CharaInput::Down] = 2;
  if (WalkGoal[0] < p[0] - 1.8f) Input[CharaInput::Left] = 2;
  Move(0.9f);
  auto giveUp = [this] {
    SetState(0);
    if (Model) Model3_MotionSet(Model, 0);
  };
  // Progress is the drop in x-z Manhattan distance since PrevPos: a straight 0.9 step gains 0.9
  // and a diagonal one about 0.64 per axis, 1.27, both above 0.45.
  const float now = std::fabs(WalkGoal[0] - p[0]) + std::fabs(WalkGoal[2] - p[2]);
  const float before = std::fabs(WalkGoal[0] - PrevPos[0]) + std::fabs(WalkGoal[2] - PrevPos[2]);
  if (now >= before - 0.45f) {
    giveUp();
    return;
  }
  if (std::fabs(TargetPos[0] - WalkGoal[0]) + std::fabs(TargetPos[2] - WalkGoal[2]) < 28.0f) {
    giveUp();
    return;
  }
  // Counting starts from the 0 SetState leaves, so the walk gives up on its 181st tick.
  StateWork[0] += 1.0f;
  if (StateWork[0] > 180.0f) giveUp();
}

}  // namespace Chara

// Null and released characters are skipped, so their bytes stay as they were.
void CharaInputStep(Chara::Base* chara) {
  if (chara && chara->Active) chara->Input.Step();
}

// The lizardman: jumps and hovers now and then, and throws fireballs that carry a flame model.
#include <cmath>

#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

namespace {

constexpr float kRise = 0.9f;
constexpr float kHoverHeight = 20.0f;

}  // namespace

void Lizard::Init() {
  Jumping = Hovering = 0;
  HoverTicks = 0;
  HoverPhase = 0.0f;
}

void Lizard::Update() {
  Monster::Update();
  Flight();
}

void Lizard::Flight() {
  if (!Object) return;
  // A jump starts only while idle or walking; one in progress goes on in every state.
  if ((ActionState == 0 || ActionState == 1) && !Jumping && !Hovering && KZ.Rand(1000) < 10) Jumping = 1;
  if (Jumping) {
    Object->Position[1] += kRise;
    Object->Velocity[1] = 0.0f;
    if (Object->Position[1] > kHoverHeight) {
      Jumping = 0;
      Hovering = 1;
      HoverTicks = KZ.Rand(500) + 120;
    }
  }
  if (Hovering) {
    HoverPhase += 0.08f;
    Object->Position[1] = std::sin(HoverPhase) * 3.0f + kHoverHeight;
    Object->Velocity[1] = 0.0f;
    HoverTicks -= 1;
    // Then the collision step's gravity brings it down.
    if (HoverTicks < 0) Jumping = Hovering = 0;
  }
}

void Lizard::StateIdle() {
  if (!Object) return;
  if (GetTarget() && std::fabs(TargetPos[0] - Object->Position[0]) < 20.0f &&
      std::fabs(TargetPos[2] - Object->Position[2]) < 20.0f && KZ.Rand(1000) < 20) {
    ActionState = 2;
    AttackPending = 1;
    if (Model) Model3_MotionSet(Model, 2);
    return;
  }
  WanderOrFace(!Hovering);
}

void Lizard::StateAttack() {
  if (MotionFrame() < FrameMark) {
    ActionState = 0;
    if (Model) Model3_MotionSet(Model, 0);
    return;
  }
  const int32_t f = MotionFrame();
  // The pending flag stays set: one attack can throw several fireballs.
  if (!(f > 20 && f < 40 && AttackPending == 1) || !Object || KZ.Rand(100) >= 15) return;
  const int32_t index = Game.Shots.Add(SHOT_FIREBALL, 3.0f);
  Shot* s = Game.Shots.Get(index);
  if (!s) return;
  s->Owner = Slot;
  s->HitEnable = 1;
  const float p[3] = {Object->Position[0], Object->Position[1] + 5.0f, Object->Position[2]};
  for (int i = 0; i < 3; ++i) s->Position[i] = p[i];
  Object->Rotation[0] += KZ.RandF(10.0f) - 5.0f;
  for (int i = 0; i < 3; ++i) s->Rotation[i] = Object->Rotation[i];
  D3DXVECTOR3 d = Combat::HeadingVector(Object->Rotation[0]);
  d.x += KZ.RandF(4.0f) - 2.0f;
  if (Hovering) d.y -= 15.0f;
  d.z += KZ.RandF(4.0f) - 2.0f;
  s->Velocity[0] = d.x * 0.005f;
  s->Velocity[1] = d.y * 0.005f;
  s->Velocity[2] = d.z * 0.005f;
  float end[3];
  for (int i = 0; i < 3; ++i) {
    s->SegStart[i] = p[i];
    s->SegEnd[i] = end[i] = p[i] + s->Velocity[i];
  }
  // The flame follows the fireball's segment end (the add may move the list: s is not used after).
  const int32_t flame = Game.AddEffectShot(SHOT_EFFECT, 3.0f, end);
  Game.Shots.SetLink(index, flame);
}

}  // namespace Chara

// The melee hero: the three-blow combo on X with its lunges and hit test, the guard on Z, the
// walk and the idle decisions.
#include <cmath>

#include "core/kz.h"
#include "game/chara_player.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

namespace {

// The hero turns the guard and attack inputs into state changes each tick, then runs the handler
// for its ActionState. An attack press from idle, walk or guard starts blow one (state 2). Each
// press also adds to ComboCount, and that count decides on a blow's last frame whether the combo
// chains on to states 3 and 4 or falls back to idle. During the late frames of a blow, HitTest
// looks for an opponent near a point ahead along VelX/VelZ. BlowLand then applies one hit and
// clears AttackPending. States 5 to 10 hand off to the shared damage, down and guard steps.
void Motion(Base& c, int32_t motion, float blend) {
  if (c.Model) Model3_MotionSetBlend(c.Model, motion, blend);
}

// The lunge of a blow: the object moves by the velocity times k (k below 0 counts as 0).
void Lunge(Base& c, float k) {
  if (!c.Object || k <= 0.0f) return;
  c.Object->Position[0] += c.VelX * k;
  c.Object->Position[2] += c.VelZ * k;
}

}  // namespace

// Applies one landed hit. Clearing the attacker's AttackPending stops the same swing from hitting
// again. The victim's facing is turned 180 from the attacker's and it loses 1 HP, so a character
// spawned with HP 1 goes straight to OnDown. Its knockback velocity is 1.2 times the attacker's,
// and its motion restarts at frame 0.
void BlowLand(Base& attacker, Base& victim) {
  attacker.AttackPending = 0;
  Game.PlaySE(SE_DAMAGE, 0);
  victim.Facing = Combat::TurnedToward(attacker.Facing, 180.0f);
  if (victim.Object) Combat::SparkAround(victim.Object->Position);
  victim.HP -= 1;
  if (victim.HP > 0) {
    victim.OnDamage();
  } else {
    Game.AddKill();
    victim.OnDown();
  }
  victim.VelX = attacker.VelX * 1.2f;
  victim.VelZ = attacker.VelZ * 1.2f;
  victim.MotionFrameSet(0);
  victim.FrameMark = 0;
}

void Hero::OnDamage() {
  SetState(5);
  if (Model) Model3_MotionSet(Model, 4);
}

void Hero::OnDown() {
  SetState(6);
  if (Model) Model3_MotionSet(Model, 5);
}

// Only guard (8) and guard hit (10) count. GameMain::Damage takes no HP from a guarding character.
bool Hero::IsGuarding() { return ActionState == 8 || ActionState == 10; }

void Hero::Update() {
  // A guard press jumps straight to state 8, and only from idle or walk. The current motion frame
  // is kept in FrameMark.
  if (Input[CharaInput::Guard] != 0 && (ActionState == 0 || ActionState == 1)) {
    ActionState = 8;
    if (Model) Model3_MotionSetByNameBlend(Model, "ガード", 0.3f);
    FrameMark = MotionFrame();
  }
  // Every tick with an input of 1 counts toward ComboCount, even mid-blow; that is how BlowEnd
  // learns of a follow-up press. Only from idle, walk or guard does the press also start blow one.
  if (Input[CharaInput::Attack] == 1) {
    ComboCount += 1;
    if (ActionState == 0 || ActionState == 1 || ActionState == 8) {
      ActionState = 2;
      StateWork[0] = 0.0f;
      AttackPending = 1;
      FaceTarget8();
      AngleToDir(Facing, &VelX, &VelZ);
      Motion(*this, 2, 0.1f);
      FrameMark = 0;
    }
  }
  switch (ActionState) {
    case 0: StateIdle(); break;
    case 1: StateWalk(); break;
    case 2: StateCombo1(); break;
    case 3: StateCombo2(); break;
    case 4: StateCombo3(); break;
    case 5: StatePlayerDamage(0); break;
    case 6: StatePlayerDown(); break;
    case 7: StateGuardStart(); break;
    case 8: StateGuard(); break;
    case 9: StateGuardEnd(); break;
    case 10: StateGuardHit(); break;
  }
}

void Hero::StateIdle() {
  ComboCount = 0;
  if (IsPlayer()) {
    if (Input.AnyDirection()) {
      ActionState = 1;
      Motion(*this, 1, 0.5f);
    }
    return;
  }
  ComputerDecide(*this, 2, nullptr, 1, 0.5f);
}

void Hero::StateWalk() { PlayerTypeWalk(*this); }

// Returns false until the motion's last frame. Example with need 2: the opening press plus one
// more during blow one makes ComboCount 2, so the hero chains to nextState with AttackPending set
// again. Otherwise it goes back to idle, blending over idleBlend.
bool Hero::BlowEnd(int32_t need, int32_t nextState, int32_t nextMotion, float idleBlend) {
  if (MotionFrame() != MotionFrameCount() - 1) return false;
  if (ComboCount >= need) {
    ActionState = nextState;
    AttackPending = 1;
    Motion(*this, nextMotion, 0.5f);
  } else {
    ActionState = 0;
    Motion(*this, 0, idleBlend);
  }
  return true;
}

void Hero::StateCombo1() {
  // The first blow checks its end first; the hit and the lunge run only before it.
  if (BlowEnd(2, 3, 6, 1.0f)) {
    // FrameMark is reset only when the combo chains to blow two.
    if (ActionState == 3) FrameMark = 0;
    return;
  }
  const int32_t f = MotionFrame();
  if (f > 26) HitTest();
  // Before frame 12 the hero moves at 1.4. Frames 12 to 24 lunge with a shrinking factor: 1.42 at
  // frame 12, 1.24 at frame 24.
  if (f < 12)
    Move(1.4f);
  else if (f < 25)
    Lunge(*this, 1.6f - 0.015f * static_cast<float>(f));
}

void Hero::StateCombo2() {
  const int32_t f = MotionFrame();
  if (f > 45) HitTest();
  // The factor runs from 1.335 at frame 11 down to 0.915 at frame 39. Unlike blow one, the hit and
  // lunge here run before the end check of the same tick.
  if (f > 10 && f < 40) Lunge(*this, 1.5f - 0.015f * static_cast<float>(f));
  if (BlowEnd(3, 4, 7, 2.0f) && ActionState == 4) FrameMark = 0;
}

void Hero::StateCombo3() {
  const int32_t f = MotionFrame();
  if (f > 40) HitTest();
  if (f > 15 && f < 50) Lunge(*this, 2.0f - 0.015f * static_cast<float>(f));
  // The third blow always ends the combo in idle, whatever the press count.
  if (f == MotionFrameCount() - 1) {
    ActionState = 0;
    Motion(*this, 0, 1.0f);
    FrameMark = 0;
  }
}

// The reach test uses the X/Z distance to a point three velocity steps ahead: under 14, with a
// height gap under 3. The first opponent in list order takes the hit, and BlowLand's cleared flag
// limits a blow to one victim.
void Hero::HitTest() {
  if (!AttackPending || !Object) return;
  const float* own = Object->Position;
  for (Base* c : Game.Charas) {
    if (!Combat::IsOpponent(*this, c)) continue;
    const float* p = c->Object->Position;
    const float reach = std::fabs(own[0] + 3.0f * VelX - p[0]) + std::fabs(own[2] + 3.0f * VelZ - p[2]);
    if (reach < 14.0f && std::fabs(own[1] - p[1]) < 3.0f) {
      BlowLand(*this, *c);
      return;
    }
  }
}

// The shared guard steps get this class's own guard state number, 8.
void Hero::StateGuardStart() { Combat::GuardStart(*this, 8); }
void Hero::StateGuard() { Combat::GuardHold(*this); }
void Hero::StateGuardEnd() { Combat::GuardEnd(*this); }
void Hero::StateGuardHit() { Combat::GuardHit(*this, 8); }

}  // namespace Chara

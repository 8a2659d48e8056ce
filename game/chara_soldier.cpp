// The soldier: waits until the player comes within 100, then idles, wanders and fires bullets at
// a near target; its down drops a gun where it fell.
#include <cmath>

#include "core/kz.h"
#include "game/chara_enemy.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"

namespace Chara {

namespace {

// The straight-line xz distance to the target that StateWait must fall below before the soldier
// switches to idle (state 0).
constexpr float kWakeDistance = 100.0f;
// Idle compares only the x gap with this, so a target level on x but far away on z still counts as
// near.
constexpr float kNear = 35.0f;
// Wander draws each goal offset as Rand(100) - 50 on x and z around the target.
constexpr int32_t kWanderSpread = 50;

}  // namespace

// The soldier starts in state 2 (wait), so it does nothing until the target comes within
// kWakeDistance.
void Soldier::Init() { SetState(2); }

void Soldier::OnDamage() {
  SetState(4);
  if (Model) Model3_MotionSet(Model, 4);
}

void Soldier::OnDown() {
  SetState(5);
  if (Model) Model3_MotionSet(Model, 5);
}

// HP at or below 0 runs the down handler on every tick, whatever the state is. States without a
// case, such as the 5 that OnDown sets, do nothing here.
void Soldier::Update() {
  if (HP <= 0) {
    StateDown();
    return;
  }
  switch (ActionState) {
    case 0: StateIdle(); break;
    case 1: StateWalk(); break;
    case 2: StateWait(); break;
    case 3: StateFire(); break;
    case 4: StateEnemyDamage(); break;
  }
}

void Soldier::StateIdle() {
  if (!Object) return;
  // The motion change to 1 happens only while motion 0 is playing. When the Rand(1000) < 3 draw
  // fires, the return skips this tick's wander draw.
  if (GetTarget() && std::fabs(TargetPos[0] - Object->Position[0]) < kNear) {
    if (Model && Model->Motion == 0) Model3_MotionSetBlend(Model, 1, 0.5f);
    if (KZ.Rand(1000) < 3) {
      Fire(0.0f);
      return;
    }
  }
  // A wander happens on a Rand(1000) < 20 draw. Otherwise the soldier keeps turning toward the
  // target.
  if (KZ.Rand(1000) < 20) {
    Combat::Wander(*this, kWanderSpread);
    if (Model) Model3_MotionSetByNameBlend(Model, "走る", 0.5f);
  } else {
    FaceTarget8();
  }
}

// This writes ActionState directly instead of calling SetState, so StateWork is left as it is.
// Idle fires with blend 0, and a refire during StateFire uses 0.5.
void Soldier::Fire(float blend) {
  ActionState = 3;
  AttackPending = 1;
  if (Model) Model3_MotionSetBlend(Model, 2, blend);
  // The gunshot sound plays even when BulletStart returns no shot.
  FireBullet();
  Game.PlaySE(SE_GUNSHOT, 0);
}

void Soldier::StateWait() {
  const Base* t = GetTarget();
  // The target must exist, must not be the soldier itself, and must be alive with an object.
  if (!t || t == this || t->HP <= 0 || !t->Object || !Object) return;
  const float dx = t->Object->Position[0] - Object->Position[0];
  const float dz = t->Object->Position[2] - Object->Position[2];
  // For example, dx 60 and dz 80 give exactly 100 and the soldier keeps waiting; dz 79 gives about
  // 99.4 and it wakes.
  if (std::sqrt(dx * dx + dz * dz) < kWakeDistance) ActionState = 0;
}

void Soldier::StateFire() {
  // The refire draw below is still made on the tick that returns to idle, so a refire can override
  // that return at once.
  if (MotionFrame() == MotionFrameCount() - 1) {
    ActionState = 0;
    if (Model) Model3_MotionSetBlend(Model, 0, 1.0f);
  }
  if (KZ.Rand(1000) < 3) Fire(0.5f);
}

// BulletStart has already jittered the object's yaw by RandF(10) - 5, and the shot is aimed along
// that jittered Rotation[0].
void Soldier::FireBullet() {
  Shot* s = Combat::BulletStart(*this);
  if (!s) return;
  Combat::ShotAim(s, Object->Rotation[0], 2.0f, 0.2f, s->Position);
}

void Soldier::StateWalk() {
  if (!Object) return;
  const float* p = Object->Position;
  // Returns to idle through SetState, which clears the state work, and plays motion 0.
  auto end = [this] {
    SetState(0);
    if (Model) Model3_MotionSet(Model, 0);
  };
  Combat::SteerToGoal(*this);
  Move(0.9f);
  // These are Manhattan (x plus z) distances to the goal. For example, before 20 and now 19.6
  // gives 19.6 >= 19.55, so a gain under 0.45 ends the walk.
  const float now = std::fabs(WalkGoal[0] - p[0]) + std::fabs(WalkGoal[2] - p[2]);
  const float before = std::fabs(WalkGoal[0] - PrevPos[0]) + std::fabs(WalkGoal[2] - PrevPos[2]);
  if (now >= before - 0.45f) {
    end();
    return;
  }
  // A goal next to the target is moved to the target's far side.
  if (std::fabs(TargetPos[0] - WalkGoal[0]) + std::fabs(TargetPos[2] - WalkGoal[2]) < 50.0f) {
    // The goal goes to the soldier's side of the target. For example, a soldier at x 10 with the
    // target at x 0 gets goal x 50 + Rand(50).
    WalkGoal[0] = p[0] > TargetPos[0] ? TargetPos[0] + 50.0f + static_cast<float>(KZ.Rand(50))
                                      : TargetPos[0] - 50.0f - static_cast<float>(KZ.Rand(50));
    WalkGoal[2] = p[2] > TargetPos[2] ? TargetPos[2] + 50.0f + static_cast<float>(KZ.Rand(50))
                                      : TargetPos[2] - 50.0f - static_cast<float>(KZ.Rand(50));
  }
  // Moving less than 0.9 (Manhattan) since PrevPos counts as blocked.
  if (std::fabs(p[0] - PrevPos[0]) + std::fabs(p[2] - PrevPos[2]) < 0.9f) {
    end();
    return;
  }
  // StateWork[0] counts the walking ticks and ends the walk on the tick it passes 180.
  StateWork[0] += 1.0f;
  if (StateWork[0] > 180.0f) end();
}

void Soldier::StateDown() {
  // Rand(3) picks the weapon type of the dropped item.
  if (!StateEnemyDown() || !Object) return;
  // The body goes this tick (the down handler has set the remove request): its gun stays.
  Game.CreateWeaponItem(KZ.Rand(3), Object->Position);
}

}  // namespace Chara

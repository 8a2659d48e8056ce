// The shooter heroine: idle with talk, pick-up and aim, the walk, aiming and firing along the
// camera's view, and the guard states; the walk and the idle decisions of the player types.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kz.h"
#include "game/chara_player.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/kzc.h"

namespace Chara {

namespace {

// The heroine's Update attaches the held gun to her hand bone every tick, then runs the handler
// for her ActionState. From idle, the right mouse button moves her into aim (state 2). From aim, a
// held left button pulls the trigger into fire (state 3). Fire spends one round, launches a bullet
// along the camera's yaw and pitch, and goes back to aim when its motion ends. A left click in
// idle also tries to talk to the nearest placement and to pick up the nearest loose gun.
// ComputerDecide and PlayerTypeWalk are shared idle and walk steps that the hero calls as well.
constexpr float kPlayerWalk = 1.4f;
constexpr float kComputerWalk = 1.2f;
// When a finished walk ends farther than this from the player, a new goal is set near the player
// (X/Z Manhattan distance).
constexpr float kFollowDistance = 28.0f;
constexpr float kTalkReach = 15.0f;
constexpr float kPickUpReach = 7.0f;
constexpr int32_t kGunBone = 16;

float DistanceXZ(const float* a, const float* b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

void MotionByName(Base& c, const char* name, float blend) {
  if (c.Model) Model3_MotionSetByNameBlend(c.Model, name, blend);
}

void Motion(Base& c, int32_t motion, float blend) {
  if (c.Model) Model3_MotionSetBlend(c.Model, motion, blend);
}

}  // namespace

// Two chances each call. First, a 20 in 1000 chance to walk toward a random goal offset on X and Z
// from TargetPos, at height 0, with the named motion or, when walkName is null, motion number
// walkMotion. Failing that, if an enemy is found and the target is within 35 on X alone, another
// 20 in 1000 chance to enter attackState with motion 2. Returns true when the state changed, so
// callers stop.
bool ComputerDecide(Base& c, int32_t attackState, const char* walkName, int32_t walkMotion, float walkBlend) {
  if (KZ.Rand(1000) < 20) {
    c.ActionState = 1;
    c.StateWork[0] = 0.0f;
    const float x = static_cast<float>(KZ.Rand(50) - 25);
    const float z = static_cast<float>(KZ.Rand(50) - 25);
    c.WalkGoal[0] = c.TargetPos[0] + x;
    c.WalkGoal[1] = 0.0f;
    c.WalkGoal[2] = c.TargetPos[2] + z;
    if (walkName)
      MotionByName(c, walkName, walkBlend);
    else
      Motion(c, walkMotion, walkBlend);
    return true;
  }
  if (c.Object && c.FindNearestEnemy() != -1 && std::fabs(c.TargetPos[0] - c.Object->Position[0]) < 35.0f &&
      KZ.Rand(1000) < 20) {
    c.ActionState = attackState;
    c.AttackPending = 1;
    Motion(c, 2, 2.0f);
    return true;
  }
  return false;
}

// Returns true when the walk ended and the character went back to idle (state 0, motion 0). The
// player moves by input at 1.4. Others steer toward WalkGoal at 1.2.
bool PlayerTypeWalk(Base& c) {
  if (!c.Object) return false;
  bool moved;
  if (c.IsPlayer()) {
    moved = c.Move(kPlayerWalk);
  } else {
    Combat::SteerToGoal(c);
    moved = c.Move(kComputerWalk);
    const float* p = c.Object->Position;
    // A tick where any coordinate equals its PrevPos value adds to StateWork[0]. After more than
    // 60 such ticks the counter resets and the walk ends as if Move had failed.
    if (p[0] == c.PrevPos[0] || p[1] == c.PrevPos[1] || p[2] == c.PrevPos[2]) {
      c.StateWork[0] += 1.0f;
      if (c.StateWork[0] > 60.0f) {
        c.StateWork[0] = 0.0f;
        moved = false;
      }
    }
  }
  // While still moving, the walk state is kept.
  if (moved) return false;
  const Base* player = Game.GetChara(Game.PlayerIndex);
  if (player && player->Object) {
    const float* pp = player->Object->Position;
    const float* p = c.Object->Position;
    // For the player this distance is to itself, 0, so only computer walkers get a new goal near
    // the player.
    if (std::fabs(pp[0] - p[0]) + std::fabs(pp[2] - p[2]) > kFollowDistance) {
      const float x = static_cast<float>(KZ.Rand(50) - 25);
      const float z = static_cast<float>(KZ.Rand(50) - 25);
      c.WalkGoal[0] = pp[0] + x;
      c.WalkGoal[1] = pp[1];
      c.WalkGoal[2] = pp[2] + z;
    }
  }
  c.ActionState = 0;
  Motion(c, 0, 0.25f);
  return true;
}

void Heroine::OnDamage() {
  SetState(4);
  if (Model) Model3_MotionSetByName(Model, "ダメージ");
}

void Heroine::OnDown() {
  SetState(5);
  if (Model) Model3_MotionSetByName(Model, "待機からダウン");
}

// Her guard states are 7 and 9; start (6) and end (8) take damage normally.
bool Heroine::IsGuarding() { return ActionState == 7 || ActionState == 9; }

void Heroine::Update() {
  // The held gun hangs from the hand bone of the model.
  KZ_Lib::CHARA_OBJECT* gun = CharaObject_Get(WeaponObject);
  if (gun && Object) {
    // This is rewritten every tick, so a gun swapped in by PickUp is attached on the next tick.
    gun->ParentObject = Object->OwnIndex;
    gun->ParentBone = kGunBone;
  }
  switch (ActionState) {
    case 0: StateIdle(); break;
    case 1: StateWalk(); break;
    case 2: StateAim(); break;
    case 3: StateFire(); break;
    case 4: StatePlayerDamage("待機"); break;
    case 5: StatePlayerDown(); break;
    case 6: StateGuardStart(); break;
    case 7: StateGuard(); break;
    case 8: StateGuardEnd(); break;
    case 9: StateGuardHit(); break;
  }
}

// For the player, direction input starts the run, and a left press of 1 tries both talking and
// picking up. A computer heroine leaves through ComputerDecide when it changed state. In both
// cases, the aim check then reads the global mouse state, not Input.
void Heroine::StateIdle() {
  ComboCount = 0;
  if (IsPlayer()) {
    if (Input.AnyDirection()) {
      ActionState = 1;
      MotionByName(*this, "走る", 0.25f);
      return;
    }
    if (Input[CharaInput::MouseLeft] == 1) {
      Talk();
      PickUp();
    }
  } else if (ComputerDecide(*this, 3, "走る", -1, 0.25f)) {
    return;
  }
  if (KZ.MouseState.right) {
    ActionState = 2;
    MotionByName(*this, "構える", 0.15f);
  }
}

// Scans no more placements than both PlacementCount and the vector allow. Placements whose object
// is missing or not in use are skipped, and the nearest on X/Z is kept. Only that nearest one is
// checked for a message: it must be within 15, have at least two tags and a first tag of "MSG". So
// a nearer placement without a message hides one behind it.
void Heroine::Talk() {
  if (!Scene || !Object) return;
  const int32_t count = std::min<int32_t>(Scene->PlacementCount, static_cast<int32_t>(Scene->Placements.size()));
  const KZC_OBJECT* nearest = nullptr;
  float best = 9999.9f;
  for (int32_t i = 0; i < count; ++i) {
    const KZC_OBJECT& p = Scene->Placements[static_cast<size_t>(i)];
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(p.ObjectId);
    if (!o || !o->InUse) continue;
    const float d = DistanceXZ(o->Position, Object->Position);
    if (d < best) {
      best = d;
      nearest = &p;
    }
  }
  if (nearest && best < kTalkReach && nearest->Tags.size() >= 2 && std::strcmp(nearest->Tags[0].Text, "MSG") == 0)
    Game.Message.Set(nearest->Tags[1].Text);
}

// Looks for the nearest active, unowned gun with an object, strictly within 7 on X/Z. A gun of the
// held type is merged and hidden, with ammo capped at MaxAmmo: held 8 of 10 plus found 5 gives 10.
// The pickup sound plays in both branches.
void Heroine::PickUp() {
  if (!Object) return;
  int32_t found = -1;
  float best = 9999.9f;
  for (size_t i = 0; i < Game.Weapons.size(); ++i) {
    const WeaponItem& w = Game.Weapons[i];
    if (!w.Active || w.Owner != -1 || !w.Object) continue;
    const float d = DistanceXZ(w.Object->Position, Object->Position);
    if (d < best) {
      best = d;
      found = static_cast<int32_t>(i);
    }
  }
  if (found < 0 || best >= kPickUpReach) return;
  WeaponItem& item = Game.Weapons[static_cast<size_t>(found)];
  WeaponItem* held = Game.GetWeaponItem(WeaponIndex);
  if (held && held->Type == item.Type) {
    item.Active = 0;
    CharaObject_VisibleSet(item.Object, 0);
    held->Ammo += item.Ammo;
    if (held->Ammo > held->MaxAmmo) held->Ammo = held->MaxAmmo;
  } else {
    // Another type is swapped for the held one, which drops beside her; with nothing held the
    // found gun is simply taken.
    if (held) {
      held->Owner = -1;
      if (KZ_Lib::CHARA_OBJECT* old = CharaObject_Get(WeaponObject)) {
        old->ParentObject = -1;
        const float x = KZ.RandF(3.0f) - 1.5f;
        const float z = KZ.RandF(3.0f) - 1.5f;
        CharaObject_PositionSetXYZ(old, Object->Position[0] + x, Object->Position[1], Object->Position[2] + z);
      }
    }
    WeaponIndex = found;
    // Setting Owner to Slot makes later PickUp scans skip this item; the dropped one gets Owner -1
    // and can be found again.
    item.Owner = Slot;
    WeaponObject = item.ObjectIndex;
  }
  Game.PlaySE(SE_ITEM_PICKUP, 0);
}

// With rounds left, she enters fire, and AttackPending lets StateFire spend exactly one round. An
// empty gun only plays the out-of-ammo sound on a left input of 1.
void Heroine::TriggerPull() {
  const WeaponItem* item = Game.GetWeaponItem(WeaponIndex);
  if (!item) return;
  if (item->Ammo > 0) {
    ActionState = 3;
    MotionByName(*this, "発砲", 0.15f);
    AttackPending = 1;
  } else if (Input[CharaInput::MouseLeft] == 1) {
    Game.PlaySE(SE_OUT_OF_AMMO, 0);
  }
}

void Heroine::StateWalk() {
  PlayerTypeWalk(*this);
  // Holding both buttons while walking fires without stopping the walk state first.
  if (KZ.MouseState.left && KZ.MouseState.right) TriggerPull();
}

// The order matters: if the trigger is pulled and the right button is released on the same tick,
// the idle branch overrides state 3.
void Heroine::StateAim() {
  if (IsPlayer() && Input.AnyDirection()) {
    ActionState = 1;
    MotionByName(*this, "走る", 0.25f);
    return;
  }
  if (KZ.MouseState.left) TriggerPull();
  if (!KZ.MouseState.right) {
    ActionState = 0;
    MotionByName(*this, "待機", 0.5f);
  }
}

// AttackPending gates one shot per fire motion. Going back to aim on the last frame lets a held
// left button fire again through StateAim.
void Heroine::StateFire() {
  WeaponItem* item = Game.GetWeaponItem(WeaponIndex);
  if (AttackPending && item) {
    AttackPending = 0;
    item->Ammo -= 1;
    FireBullet();
    Game.PlayGunSE(item->Type);
  }
  if (MotionFrame() == MotionFrameCount() - 1) {
    ActionState = 2;
    MotionByName(*this, "構える", 0.15f);
  }
}

// The forward vector is the point (0, 0, -20) turned by the negated look pitch and by the yaw plus
// 180. It gets the uneven spread and is scaled by 0.4, so the shot moves about 8 units per tick.
// The segment starts from the shot's position shifted by (-2, 0, 0) in the same rotation, and ends
// one velocity step further.
void Heroine::FireBullet() {
  Shot* s = Combat::BulletStart(*this);
  if (!s) return;
  const float* p = s->Position;

  D3DXMATRIX rx, ry, m;
  KZ.Matrix_RotationX(&rx, -Game.LookPitch);
  KZ.Matrix_RotationY(&ry, Game.LookYaw + 180.0f);
  KZ.Matrix_Multiply(&m, rx, ry);
  D3DXVECTOR3 d, side;
  KZ.Vec3_TransformPoint(&d, 0.0f, 0.0f, -20.0f, m);
  // The spread is not centred: x in -1.5 ... -0.5, y in 0.5 ... 1.5, z in -0.5 ... 0.5.
  d.x += KZ.RandF(1.0f) - 1.5f;
  d.y += KZ.RandF(1.0f) + 0.5f;
  d.z += KZ.RandF(1.0f) - 0.5f;
  s->Velocity[0] = d.x * 0.4f;
  s->Velocity[1] = d.y * 0.4f;
  s->Velocity[2] = d.z * 0.4f;
  KZ.Vec3_TransformPoint(&side, -2.0f, 0.0f, 0.0f, m);
  s->SegStart[0] = p[0] + side.x;
  s->SegStart[1] = p[1] + side.y;
  s->SegStart[2] = p[2] + side.z;
  for (int i = 0; i < 3; ++i) s->SegEnd[i] = s->SegStart[i] + s->Velocity[i];
}

// Projects the opponent's foot and a point 18 above it. A hit needs the foot's screen x strictly
// between 608 and 672, with the span from top to foot crossing screen y 400. The first opponent in
// list order takes it, and BlowLand clears AttackPending.
void Heroine::ScreenHitTest() {
  if (!AttackPending) return;
  for (Base* c : Game.Charas) {
    if (!Combat::IsOpponent(*this, c)) continue;
    const float* p = c->Object->Position;
    D3DXVECTOR3 foot, top;
    KZ.Camera_WorldToScreen(&foot, p[0], p[1], p[2]);
    KZ.Camera_WorldToScreen(&top, p[0], p[1] + 18.0f, p[2]);
    if (foot.x > 608.0f && foot.x < 672.0f && top.y < 400.0f && foot.y > 400.0f) {
      BlowLand(*this, *c);
      return;
    }
  }
}

// Her guard state number is 7, passed to the shared guard steps.
void Heroine::StateGuardStart() { Combat::GuardStart(*this, 7); }
void Heroine::StateGuard() { Combat::GuardHold(*this); }
void Heroine::StateGuardEnd() { Combat::GuardEnd(*this); }
void Heroine::StateGuardHit() { Combat::GuardHit(*this, 7); }

}  // namespace Chara

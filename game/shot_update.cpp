// One step of a shot: its age and life, the moving segment of bullets, fireballs and vacuum
// blades, and the hit test they share with the boss line.
#include <d3dx9math.h>

#include "core/kz.h"
#include "game/chara.h"
#include "game/combat.h"
#include "game/game_main.h"
#include "game/shot.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/collision.h"

namespace {

constexpr float kHitRadius = 5.0f;
constexpr float kBodyHeight = 15.0f;

// Moves the segment: the start by one velocity, the end by stretch velocities, so the tracer
// lengthens as it flies.
void SegmentAdvance(Shot& s, float stretch) {
  for (int i = 0; i < 3; ++i) {
    s.SegStart[i] += s.Velocity[i];
    s.SegEnd[i] += s.Velocity[i] * stretch;
  }
}

void EffectObjectPlace(int32_t objectId, const float at[3]) {
  if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(objectId)) CharaObject_PositionSet(o, at);
}

// A bullet, fireball or vacuum blade that met a victim: it ends at once and leaves a spark where
// it met the body.
void ProjectileHit(Shot& s, int32_t slot, Chara::Base& victim, const D3DXVECTOR3& at) {
  s.HitEnable = 0;
  s.Moving = 0;
  s.Life = 0.0f;
  const float heading = s.Kind == SHOT_VACUUM_BLADE ? s.Angle[0] : s.Rotation[0];
  victim.Facing = Combat::TurnedToward(heading, 179.0f);
  AngleToDir(heading, &victim.VelX, &victim.VelZ);
  Combat::SparkAt(at.x, s.SegEnd[1], at.y);
  Game.Damage(slot, 1);
}

// The boss line: one hit that respects the guard and keeps the line alive.
void LineHit(Shot& s, Chara::Base& victim) {
  s.HitEnable = 0;
  victim.Facing = Combat::TurnedToward(s.Rotation[0], 179.0f);
  AngleToDir(s.Rotation[0], &victim.VelX, &victim.VelZ);
  Combat::SparkAround(victim.Object->Position);
  if (!victim.IsGuarding()) {
    victim.HP -= 1;
    if (victim.HP > 0)
      victim.OnDamage();
    else
      victim.OnDown();
  }
  victim.MotionFrameSet(0);
  victim.FrameMark = 0;
}

// The hit test of the shots that strike: the first living character of another side than the
// owner whose circle of radius 5 (x-z) the segment meets.
void HitTest(Shot& s) {
  if (s.Owner == -1 || !s.HitEnable) return;
  const Chara::Base* owner = Game.GetChara(s.Owner);
  if (!owner) return;
  const bool falls = s.Kind == SHOT_BULLET || s.Kind == SHOT_FIREBALL;
  for (size_t i = 0; i < Game.Charas.size() && s.HitEnable; ++i) {
    Chara::Base* victim = Game.Charas[i];
    if (!victim || !victim->Object || victim->HP <= 0 || victim->Side == owner->Side) continue;
    const float* p = victim->Object->Position;
    D3DXVECTOR3 at;
    const bool met = Collision_SegmentCircle(s.SegStart[0], s.SegStart[2], s.SegEnd[0], s.SegEnd[2], p[0], p[2],
                                             kHitRadius, &at);
    const bool height = !falls || (s.SegEnd[1] > p[1] && s.SegEnd[1] < p[1] + kBodyHeight);
    if (met && height) {
      if (s.Kind == SHOT_BOSS_LINE)
        LineHit(s, *victim);
      else
        ProjectileHit(s, static_cast<int32_t>(i), *victim, at);
    }
    // Below the ground a bullet or fireball stops where it is and fades out.
    if (falls && s.HitEnable && s.SegEnd[1] < 0.0f) {
      s.HitEnable = 0;
      s.Moving = 0;
    }
  }
}

}  // namespace

void Shot::Update() {
  Age += 1.0f;
  if (Life != -1.0f) {
    Life -= 0.0166f;
    if (Life < 0.0f) Life = 0.0f;
  }
  switch (Kind) {
    case SHOT_BOSS_LINE: HitTest(*this); break;
    case SHOT_BULLET:
      if (Moving) SegmentAdvance(*this, 4.0f);
      HitTest(*this);
      break;
    case SHOT_FIREBALL:
      if (Moving) {
        SegmentAdvance(*this, 2.0f * Life);
        if (const Shot* flame = Game.Shots.Get(Link)) EffectObjectPlace(flame->EffectObject, SegEnd);
      }
      HitTest(*this);
      break;
    case SHOT_VACUUM_BLADE:
      if (Moving) {
        SegmentAdvance(*this, 3.0f);
        EffectObjectPlace(EffectObject, SegEnd);
      }
      HitTest(*this);
      break;
    default: break;  // sparks and effect carriers only age
  }
}

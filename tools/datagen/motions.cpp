// The motion lists of the characters, as the game's logic names them.
#include "motions.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace datagen {

namespace {

// A full turn in radians, so sin(kTau * t) runs exactly one cycle as t goes from 0 to 1.
constexpr float kTau = 6.28318531f;

using PoseFn = std::function<Pose(float)>;

// Keys sampled evenly: a looping motion covers one cycle without repeating its first key (the
// engine's wrap segment closes it); a one-shot motion ends on its last frame.
MotionSpec Sampled(const char* name, int frames, bool loop, int keys, const PoseFn& f,
                   const std::vector<BoneSpec>& bones) {
  // The loop flag and frame count pass straight into the spec; keys are appended below in
  // ascending frame order.
  MotionSpec m{name, frames, loop, {}};
  for (int i = 0; i < keys; ++i) {
    // Looping: t = i / keys never reaches 1, so a cyclic pose's t = 1 (equal to t = 0) is not
    // sampled twice. One-shot: t = i / (keys - 1) reaches 1 on the last key.
    const float t = loop ? static_cast<float>(i) / keys : static_cast<float>(i) / (keys - 1);
    // Integer division spreads the keys: looping 32 frames with 8 keys gives frames 0, 4, ..., 28;
    // one-shot 50 frames with 9 keys gives 0, 6, 12, ..., 42, 49 (49 * i / 8), so the last key
    // sits on the last frame.
    const int frame = loop ? (frames * i) / keys : ((frames - 1) * i) / (keys - 1);
    // Each sampled pose is resolved against the rig's bones into one key at that frame.
    m.keys.push_back(ResolvePose(frame, f(t), bones));
  }
  AlignKeys(&m);
  return m;
}

// Piecewise-linear blend through control poses at times 0..1 (ascending, first at 0, last at 1).
PoseFn Through(std::vector<std::pair<float, Pose>> points) {
  // The control points are captured by value, so the returned function outlives the vector passed
  // in.
  return [points](float t) {
    for (size_t i = 1; i < points.size(); ++i) {
      if (t <= points[i].first) {
        const float span = points[i].first - points[i - 1].first;
        // Two points at the same time give a zero span; u is then 1 and the later pose is taken
        // without dividing by zero.
        const float u = span > 0.0f ? (t - points[i - 1].first) / span : 1.0f;
        // Smoothstep: u = 0.25 gives s = 0.15625 and u = 0.5 gives 0.5, so each segment starts and
        // ends at zero speed and the figure lingers on every control pose.
        const float s = u * u * (3.0f - 2.0f * u);  // ease in and out
        return Lerp(points[i - 1].second, points[i].second, s);
      }
    }
    // Reached only when t lies past the last control time; the last pose holds.
    return points.back().second;
  };
}

// Pose builders for one character. Every motion starts from Base or Ready and overrides a few
// joints; turn values are per-axis angles in the same units as MotionOptions::hunch, which are
// degrees.
struct Poses {
  MotionOptions o;
  // Set from the motion set in BuildMotions; only the heroine list turns it on.
  bool gun = false;  // the heroine: the right hand stays level

  Pose Base() const {
    Pose p;
    // Carries the heroine flag into every pose built from Base.
    p.handLevel = gun;
    p.turn[L_UPPER] = {0, 0, 9};
    p.turn[R_UPPER] = {0, 0, -9};
    p.turn[L_FORE] = {12, 0, 0};
    p.turn[R_FORE] = {12, 0, 0};
    // The chest leans by hunch and the head turns back by 70% of it, so hunch 10 gives chest -10
    // and head 7.
    p.turn[CHEST] = {-o.hunch, 0, 0};
    p.turn[HEAD] = {o.hunch * 0.7f, 0, 0};
    // Set before the style switch, so a style case can still replace the right forearm.
    if (gun) p.turn[R_FORE] = {35, 0, 0};
    switch (o.style) {
      case Style::Gunner:  // rifle held across the body
        p.turn[R_UPPER] = {25, 0, -6};
        p.turn[R_FORE] = {55, 0, 0};
        p.turn[L_UPPER] = {45, 0, -22};
        p.turn[L_FORE] = {45, 0, 0};
        break;
      case Style::Blades:  // forearms folded up in front
        p.turn[L_UPPER] = {115, 0, 10};
        p.turn[R_UPPER] = {115, 0, -10};
        p.turn[L_FORE] = {-105, 0, 0};
        p.turn[R_FORE] = {-105, 0, 0};
        break;
      case Style::Brute:
      case Style::Golem:
        p.turn[L_UPPER] = {8, 0, 18};
        p.turn[R_UPPER] = {8, 0, -18};
        p.turn[L_FORE] = {20, 0, 0};
        p.turn[R_FORE] = {20, 0, 0};
        break;
      default: break;
    }
    // Set after the style cases, so every style shares the same tail angle.
    p.turn[TAIL] = {-25, 0, 0};
    return p;
  }

  Pose Ready() const {
    Pose p = Base();
    p.turn[L_THIGH] = {14, 0, 4};
    p.turn[R_THIGH] = {14, 0, -4};
    p.turn[L_SHIN] = {-26, 0, 0};
    p.turn[R_SHIN] = {-26, 0, 0};
    p.turn[L_FOOT] = {12, 0, 0};
    p.turn[R_FOOT] = {12, 0, 0};
    p.hips = {0, -0.45f, 0};
    // Gunner sets its own arms below; Blades keeps Base's folded forearms.
    if (o.style == Style::Plain || o.style == Style::Brute || o.style == Style::Golem || o.style == Style::Thrower) {
      p.turn[L_UPPER] = {40, 0, 12};
      p.turn[L_FORE] = {70, 0, 0};
      // The heroine's right arm keeps Base's level gun forearm.
      if (!gun) {
        p.turn[R_UPPER] = {40, 0, -12};
        p.turn[R_FORE] = {70, 0, 0};
      }
    }
    if (o.style == Style::Gunner) {  // rifle up at the shoulder
      p.turn[R_UPPER] = {70, 0, -6};
      p.turn[R_FORE] = {20, 0, 0};
      p.turn[L_UPPER] = {80, 0, -30};
      p.turn[L_FORE] = {10, 0, 0};
    }
    return p;
  }

  Pose Idle(float t) const {
    Pose p = Base();
    // One sine drives chest, arms, tail and hips together; the head runs 1 radian ahead. Hips y
    // spans -0.16 to 0.
    const float s = std::sin(kTau * t);
    p.turn[CHEST].x += 2.0f * s;
    p.turn[HEAD].y = 6.0f * std::sin(kTau * t + 1.0f);
    p.turn[L_UPPER].x += 3.0f * s;
    p.turn[R_UPPER].x -= 3.0f * s;
    p.turn[TAIL].y = 14.0f * s;
    p.hips = {0, -0.08f + 0.08f * s, 0};
    return p;
  }

  Pose Walk(float t, float amp) const {
    Pose p = Base();
    const float ph = kTau * t;
    const float s = std::sin(ph);
    p.turn[L_THIGH] = {amp * s, 0, 0};
    p.turn[R_THIGH] = {-amp * s, 0, 0};
    // The factor 0.5 + 0.5 sin stays in 0..1, so each knee bends only one way: with amp 34 it goes
    // between 0 and -30.6, leading the thigh by 1.6 radians.
    p.turn[L_SHIN] = {-amp * 0.9f * (0.5f + 0.5f * std::sin(ph + 1.6f)), 0, 0};
    // The extra 3.1416 puts the right shin half a cycle after the left, matching the opposite
    // thigh swing.
    p.turn[R_SHIN] = {-amp * 0.9f * (0.5f + 0.5f * std::sin(ph + 1.6f + 3.1416f)), 0, 0};
    if (o.style == Style::Plain || o.style == Style::Thrower || o.style == Style::Brute || o.style == Style::Golem) {
      // Arms swing against the leg on the same side; the heroine's right arm stays out of it.
      p.turn[L_UPPER].x = -amp * 0.8f * s;
      if (!gun) p.turn[R_UPPER].x = amp * 0.8f * s;
      p.turn[L_FORE].x = 30;
      if (!gun) p.turn[R_FORE].x = 30;
    }
    p.turn[CHEST].y = 7.0f * s;
    p.turn[CHEST].x -= amp * 0.15f;
    if (o.style == Style::Brute) p.turn[CHEST].x -= 18.0f;  // head down, ready to charge
    p.turn[TAIL].y = -18.0f * s;
    // |cos| peaks twice per cycle, when the thighs pass each other, so the hips bob from -0.35 up
    // to -0.05 once per step.
    p.hips = {0, -0.35f + 0.3f * std::fabs(std::cos(ph)), 0};
    return p;
  }

  // Built on Ready so the legs keep the crouch; both arms are raised and folded and the head's x
  // turn grows by 12.
  Pose Guard() const {
    Pose p = Ready();
    p.turn[L_UPPER] = {75, 0, -20};
    p.turn[R_UPPER] = {75, 0, 20};
    p.turn[L_FORE] = {70, 0, 0};
    p.turn[R_FORE] = {70, 0, 0};
    p.turn[HEAD].x += 12.0f;
    return p;
  }

  // A swing of one arm (right unless left), or of both.
  PoseFn Strike(bool left, bool both) const {
    // Only wind and hit are changed below, so the swing starts and ends on Ready.
    Pose ready = Ready(), wind = Ready(), hit = Ready();
    const int up = left ? L_UPPER : R_UPPER, fore = left ? L_FORE : R_FORE;
    // twist and zs mirror the chest twist and the arm's sideways angle for a left-hand swing.
    const float twist = left ? -1.0f : 1.0f;
    auto arm = [&](Pose* p, int u, int f, Vec3 a, Vec3 b) {
      p->turn[u] = a;
      p->turn[f] = b;
    };
    const float zs = left ? 1.0f : -1.0f;
    arm(&wind, up, fore, {-50, 0, 25 * zs}, {60, 0, 0});
    arm(&hit, up, fore, {105, 0, 5 * zs}, {5, 0, 0});
    // Two-handed: both arms go to 160 at the wind-up and come down together; the chest rocks and
    // the hips drop 0.8 at the blow.
    if (both) {
      const int u2 = left ? R_UPPER : L_UPPER, f2 = left ? R_FORE : L_FORE;
      arm(&wind, u2, f2, {160, 0, -10 * zs}, {20, 0, 0});
      // Overwrites the one-arm wind-up set above, so in this case both arms share the overhead
      // pose.
      arm(&wind, up, fore, {160, 0, 10 * zs}, {20, 0, 0});
      arm(&hit, u2, f2, {60, 0, -5 * zs}, {10, 0, 0});
      arm(&hit, up, fore, {60, 0, 5 * zs}, {10, 0, 0});
      wind.turn[CHEST].x += 10.0f;
      hit.turn[CHEST].x -= 25.0f;
      hit.hips.y -= 0.8f;
    } else {
      wind.turn[CHEST].y = 25.0f * twist;
      hit.turn[CHEST].y = -30.0f * twist;
      // The chest twists from 25 to -30 (mirrored for the left) and the thigh opposite the
      // striking arm steps in by 20.
      hit.turn[left ? R_THIGH : L_THIGH].x += 20.0f;
    }
    // Wind-up at 0.3, blow at 0.5, held to 0.7, ready again at 1; start and end are one pose, so
    // looping lists can use it too.
    return Through({{0.0f, ready}, {0.3f, wind}, {0.5f, hit}, {0.7f, hit}, {1.0f, ready}});
  }

  PoseFn Kick() const {
    Pose ready = Ready(), lift = Ready(), kick = Ready();
    // The right leg first chambers with the shin folded to -80, then extends to 95 with the shin
    // nearly straight while the arms swing out.
    lift.turn[R_THIGH] = {70, 0, 0};
    lift.turn[R_SHIN] = {-80, 0, 0};
    kick.turn[R_THIGH] = {95, 0, 0};
    kick.turn[R_SHIN] = {-5, 0, 0};
    kick.turn[CHEST].x = 18;
    kick.turn[L_UPPER] = {-20, 0, 40};
    kick.turn[R_UPPER] = {-20, 0, -40};
    return Through({{0.0f, ready}, {0.3f, lift}, {0.5f, kick}, {0.7f, kick}, {1.0f, ready}});
  }

  Pose Aim() const {
    Pose p = Ready();
    p.turn[R_UPPER] = {90, 0, 0};
    p.turn[R_FORE] = {0, 0, 0};
    p.turn[L_UPPER] = {75, 0, -28};
    p.turn[L_FORE] = {25, 0, 0};
    p.turn[CHEST].y = -8;
    return p;
  }

  // Thrown back by a hit and back again; the end meets the start, so it loops.
  PoseFn Hit() const {
    Pose a = Ready(), b = Ready();
    b.turn[CHEST].x += 28.0f;
    b.turn[HEAD].x += 20.0f;
    b.turn[L_UPPER].z += 35.0f;
    b.turn[R_UPPER].z -= 35.0f;
    b.turn[L_THIGH].x -= 12.0f;
    b.hips = {0, -0.6f, 0.6f};
    // The recoil peaks at a quarter of the motion and eases back over the remaining three
    // quarters.
    return Through({{0.0f, a}, {0.25f, b}, {1.0f, a}});
  }

  // Knees give, the body falls on its back and lies still.
  PoseFn Fall() const {
    // lying starts from a default Pose, not from Ready, so every joint not set below keeps its
    // default turn.
    Pose a = Ready(), buckle = Ready(), falling = Ready(), lying;
    buckle.turn[CHEST].x += 25.0f;
    buckle.turn[L_THIGH].x = 35, buckle.turn[R_THIGH].x = 35;
    buckle.turn[L_SHIN].x = -60, buckle.turn[R_SHIN].x = -60;
    buckle.hips = {0, -o.hipHeight * 0.25f, 0.4f};
    falling.turn[HIPS] = {50, 0, 0};
    falling.turn[L_UPPER] = {-40, 0, 50}, falling.turn[R_UPPER] = {-40, 0, -50};
    falling.hips = {0, -o.hipHeight * 0.6f, 1.5f};
    // lying does not come from Base, so the heroine flag is set here as well.
    lying.handLevel = gun;
    lying.turn[HIPS] = {90, 0, 0};
    lying.turn[L_UPPER] = {-10, 0, 70}, lying.turn[R_UPPER] = {-10, 0, -70};
    lying.turn[L_THIGH] = {0, 0, 8}, lying.turn[R_THIGH] = {0, 0, -8};
    lying.turn[HEAD] = {0, 20, 0};
    lying.turn[TAIL] = {0, 0, 0};
    // The hips drop by the full hip height and rise by half the body depth plus 0.1: defaults give
    // y = -7.6 + 1.2 + 0.1 = -6.3, moved 2.5 along z.
    lying.hips = {0, -o.hipHeight + o.depth + 0.1f, 2.5f};
    // The last 35% holds lying, so the one-shot sampling ends still on the ground.
    return Through({{0.0f, a}, {0.2f, buckle}, {0.45f, falling}, {0.65f, lying}, {1.0f, lying}});
  }

  Pose Wave(float t) const {
    Pose p = Idle(t);
    p.turn[R_UPPER] = {10, 0, -150};
    // The forearm waves about z at twice the idle rate, two sways per cycle.
    p.turn[R_FORE] = {0, 0, -25.0f * std::sin(kTau * t * 2.0f)};
    return p;
  }
};

}  // namespace

std::vector<MotionSpec> BuildMotions(const MotionOptions& o, const std::vector<BoneSpec>& bones) {
  // p is copied into each lambda below; gun is true only for the heroine list.
  Poses p{o, o.set == MotionSet::Heroine};
  const PoseFn idle = [p](float t) { return p.Idle(t); };
  const PoseFn run = [p](float t) { return p.Walk(t, 34.0f); };
  const PoseFn walk = [p](float t) { return p.Walk(t, 22.0f); };
  const PoseFn ready = [p](float t) {
    Pose r = p.Ready();
    r.turn[CHEST].x += 2.0f * std::sin(kTau * t);
    return r;
  };
  // A constant pose: sampled with 2 keys it yields two identical keys, a still loop.
  const PoseFn guard = [p](float) { return p.Guard(); };
  std::vector<MotionSpec> m;
  // The push order fixes each motion's index, which is what the game reads.
  switch (o.set) {
    case MotionSet::Heroine: {
      const PoseFn aim = [p](float t) {
        Pose a = p.Aim();
        a.turn[CHEST].x += 1.5f * std::sin(kTau * t);
        return a;
      };
      // Recoil: the aim with the right arm raised from 90 to 104 and the chest tipped 5 more.
      Pose kick = p.Aim();
      kick.turn[R_UPPER].x = 104;
      kick.turn[CHEST].x += 5.0f;
      m.push_back(Sampled("待機", 80, true, 6, idle, bones));
      m.push_back(Sampled("走る", 32, true, 8, run, bones));
      // 12 frames, 4 keys at frames 0, 3, 6, 9: at t = 0.25 the segment 0.2..1 gives u = 0.0625
      // and s ≈ 0.011, so key 1 is almost the full recoil.
      m.push_back(Sampled("発砲", 12, true, 4, Through({{0.0f, p.Aim()}, {0.2f, kick}, {1.0f, p.Aim()}}), bones));
      m.push_back(Sampled("構える", 60, true, 4, aim, bones));
      m.push_back(Sampled("ダメージ", 30, true, 6, p.Hit(), bones));
      m.push_back(Sampled("待機からダウン", 50, false, 9, p.Fall(), bones));
      break;
    }
    case MotionSet::Hero:
      m.push_back(Sampled("待機", 80, true, 6, idle, bones));
      m.push_back(Sampled("走る", 32, true, 8, run, bones));
      m.push_back(Sampled("攻撃1", 40, false, 9, p.Strike(false, false), bones));
      m.push_back(Sampled("ガード", 40, true, 2, guard, bones));
      m.push_back(Sampled("ダメージ", 30, true, 6, p.Hit(), bones));
      m.push_back(Sampled("ダウン", 50, false, 9, p.Fall(), bones));
      m.push_back(Sampled("攻撃2", 56, false, 9, p.Strike(true, false), bones));
      m.push_back(Sampled("攻撃3", 60, false, 9, p.Kick(), bones));
      break;
    case MotionSet::Enemy: {
      // A right-arm swing by default; Blades, Golem and Brute switch to the two-handed swing,
      // Gunner to a recoil on Ready.
      PoseFn attack = p.Strike(false, false);
      if (o.style == Style::Blades || o.style == Style::Golem || o.style == Style::Brute)
        attack = p.Strike(false, true);
      if (o.style == Style::Gunner) {
        Pose aim = p.Ready(), kick = p.Ready();
        kick.turn[R_UPPER].x += 12.0f;
        kick.turn[CHEST].x += 6.0f;
        // The recoil peaks at 0.15 and eases back, so each loop restarts on the ready pose.
        attack = Through({{0.0f, aim}, {0.15f, kick}, {1.0f, aim}});
      }
      // The golem's cycle is 48 frames against 36 and uses the smaller swing (22 against 34).
      const int walkFrames = o.style == Style::Golem ? 48 : 36;
      m.push_back(Sampled("待機", 80, true, 6, idle, bones));
      m.push_back(Sampled("構え", 60, true, 4, ready, bones));
      // Unlike the hero's one-shot blows, the enemy attack loops: 24 frames for the gunner, 50 for
      // the others.
      m.push_back(Sampled("攻撃", o.style == Style::Gunner ? 24 : 50, true, 8, attack, bones));
      m.push_back(Sampled("ガード", 40, true, 2, guard, bones));
      m.push_back(Sampled("ダメージ", 30, true, 6, p.Hit(), bones));
      m.push_back(Sampled("ダウン", 50, false, 9, p.Fall(), bones));
      m.push_back(Sampled("攻撃2", 50, true, 8, p.Strike(true, false), bones));
      m.push_back(Sampled("走る", walkFrames, true, 8, o.style == Style::Golem ? walk : run, bones));
      // The last entry reuses the ready sway with the same length and keys as index 1.
      m.push_back(Sampled("復帰", 60, true, 4, ready, bones));
      break;
    }
    case MotionSet::Npc:
      m.push_back(Sampled("待機", 80, true, 6, idle, bones));
      m.push_back(Sampled("歩く", 40, true, 8, walk, bones));
      m.push_back(Sampled("構え", 60, true, 4, ready, bones));
      m.push_back(Sampled(
          "手を振る", 60, true, 8, [p](float t) { return p.Wave(t); }, bones));
      m.push_back(Sampled("ダメージ", 30, true, 6, p.Hit(), bones));
      m.push_back(Sampled("ダウン", 50, false, 9, p.Fall(), bones));
      break;
  }
  return m;
}

}  // namespace datagen

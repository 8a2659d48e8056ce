// Shots: the game's short-lived projectiles and hit marks (bullets, the boss's line, fireballs,
// vacuum blades, carried effect models and sparks), kept in the ShotList of Game. Characters add
// them, the stage tick and the game tick step them, Game_Draw3D draws them. Main thread only.
//
// Indices into the list are positions: removing a shot moves the later ones down by one. The
// list keeps the links between shots pointing at the same shots across a removal (a link to the
// removed shot becomes -1); an index kept elsewhere is only valid until the next removal.
#pragma once

#include <cstdint>
#include <vector>

enum ShotKind : int16_t {
  SHOT_SPARK = 0,
  SHOT_BOSS_LINE = 1,
  SHOT_BULLET = 2,
  SHOT_EFFECT = 3,
  SHOT_FIREBALL = 4,
  SHOT_VACUUM_BLADE = 6,
};

struct Shot {
  int32_t Index = -1;  // the shot's position when it was added
  int16_t Kind = -1;
  uint8_t Dead = 0;  // removed by the next list update
  float Position[3] = {};
  float Rotation[3] = {};  // degrees
  float Age = 0.0f;        // ticks
  float Life = -1.0f;      // -1 endless; falls by 0.0166 per step, removed at 0
  int32_t Owner = -1;      // slot of the character that fired it; -1 hits nothing
  uint8_t HitEnable = 0;
  uint8_t Moving = 1;
  float Velocity[3] = {};
  float Angle[3] = {};        // the heading of a vacuum blade (first component)
  int32_t Link = -1;          // another shot whose effect object follows this one
  int32_t EffectObject = -1;  // object showing an effect model for this shot
  float SegStart[3] = {};
  float SegEnd[3] = {};

  // One step: ages the shot and moves and hit-tests it by kind.
  void Update();
  // Draws the shot inside the 3D scene.
  void Draw();
  // Releases the effect object, when there is one.
  void ReleaseEffect();
};

class ShotList {
 public:
  // Appends a new shot; the result and its index field are the length before the append.
  int32_t Add(int16_t kind, float life);
  int32_t Count() const { return static_cast<int32_t>(Shots.size()); }
  // The shot at index, or null outside 0 ... Count() - 1.
  Shot* Get(int32_t index);
  // Setters: nothing when the index is not in the list.
  void SetPos(int32_t index, const float position[3]);
  void SetRot(int32_t index, const float rotation[3]);
  void SetOwner(int32_t index, int32_t slot);
  void SetHitEnable(int32_t index, uint8_t enable);
  void SetLink(int32_t index, int32_t linked);
  // Every shot's Update in index order (each on a copy written back afterwards, so a step may add
  // shots to this list, but must change itself only through this); then every shot that is dead or whose life is 0 is
  // removed (its effect released first).
  void Update();
  // Every shot's Draw.
  void Draw();
  // Removes the shot at index (releasing its effect) and mends the links of the others.
  void RemoveAt(int32_t index);
  // Removes every shot, releasing their effects.
  void Clear();
  // The shot a link names, or null when the link is -1 or out of range.
  Shot* Linked(const Shot& shot) { return Get(shot.Link); }

 private:
  std::vector<Shot> Shots;
};

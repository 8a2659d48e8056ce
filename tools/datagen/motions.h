// The motion lists of the characters: names, indices, lengths and loop flags as the game's logic
// reads them, with procedural keys (idle sway, walk swing, strikes, aim and recoil, hit, fall).
#pragma once

#include <vector>

#include "rig.h"

namespace datagen {

// Which list a character carries.
enum class MotionSet {
  Heroine,  // 待機 走る 発砲 構える ダメージ 待機からダウン
  Hero,     // eight, ガード at 3, the three blows at 2, 6 and 7
  Enemy,    // nine (0-8), 走る at 7
  Npc,      // six
};

// How a figure moves: its rest stance and the style of its attacks.
enum class Style {
  Plain,    // people
  Gunner,   // the soldier: the rifle arm forward while ready and firing
  Blades,   // the mantis: both forearms slash
  Thrower,  // the lizardman: an overhead throw
  Brute,    // the minotaur: head down, heavy swings
  Golem,    // the boss: a two-fisted pound
};

struct MotionOptions {
  MotionSet set = MotionSet::Npc;
  Style style = Style::Plain;
  float hunch = 0.0f;      // forward lean at rest, degrees
  float hipHeight = 7.6f;  // for the fall: how far the hips drop to the ground
  float depth = 1.2f;      // half depth of the body lying on the ground
};

std::vector<MotionSpec> BuildMotions(const MotionOptions& options, const std::vector<BoneSpec>& bones);

}  // namespace datagen

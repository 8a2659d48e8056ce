// The fight on the generated data, headless, on the game's fixture (the engine started once per
// program, each test from a game object as constructed, driven with window messages and with
// ticks and passes of the main loop); each fight test boots the game and sets the stage up with a
// shooter mode forced. Rand is seeded, so a test replays the same game every run.
#pragma once

#include <vector>

#include "game/chara_enemy.h"
#include "game/chara_player.h"
#include "game/game_fixture.h"
#include "support/device_harness.h"

class CombatTest : public GameTest {
 protected:
  void SetUp() override;

  // Boot (state 0) and the first stage set-up, the models loaded and marked ready. mode: the
  // forced shooter mode (1 the heroine, 0 the melee hero).
  static void StageStart(int mode = 1);

  // A new character of a type and side standing at (x, z), its model ready.
  static Chara::Base* Spawn(int type, int side, float x, float z);
  static void PlaceAt(Chara::Base* c, float x, float z);
  // Every soldier of the stage moved to the far south-east corner, where it keeps waiting.
  static void SoldiersAway();
  // The name of the current motion of a character's model ("" without one).
  static const char* MotionName(const Chara::Base* c);
  static int Shots(int16_t kind, int32_t owner = -2);

  // One whole pass of the loop, then the frame drawn once more and read back.
  static PixelImage Frame();
  // The frame drawn again from the same state (no tick, no pass) and read back.
  static PixelImage Redraw();
  // Whether a frame shows something: more than a handful of distinct colours.
  static bool Varied(const PixelImage& image);
};

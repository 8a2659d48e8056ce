// The fight on the generated data, headless: the engine is started once per test program as the
// entry starts it; each test boots the game and sets the stage up, then drives it with window
// messages through App_WndProc and with ticks and passes of the main loop. Rand is seeded, so a
// test replays the same game every run.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/app_msgproc.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "device_harness.h"
#include "game/chara_enemy.h"
#include "game/chara_player.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "models/chara_object.h"
#include "models/model3.h"

class CombatTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Boot (state 0) and the first stage set-up, the models loaded and marked ready. mode: the
  // forced shooter mode (1 the heroine, 0 the melee hero).
  static void StageStart(int mode = 1);
  static void ModelsReady();

  static void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    App_WndProc(D3DApp.MainWindow, message, wParam, lParam);
  }
  // Down in one tick, up in the next: a press the game sees.
  static void KeyPress(WPARAM key);
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) GameTest_Tick();
  }
  static bool TickToFullFade(int limit = 200);

  static Chara::Base* Player() { return Game.GetChara(Game.PlayerIndex); }
  static std::vector<Chara::Base*> ActiveOfType(int type);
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
  // Whether a frame shows something: more than a handful of distinct colours.
  static bool Varied(const PixelImage& image);
};

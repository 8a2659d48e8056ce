// The game on the generated data, headless: the engine is started once for the program as the
// entry starts it, each test begins from a game object with no scene and no characters, and
// drives it with window messages through App_WndProc and with ticks and passes of the main loop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "app/app_msgproc.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "game/scenes.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/kzc.h"
#include "scene/kzv_movie.h"

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { GameReset(); }

  // Back to a game object as constructed, with nothing of a stage left.
  static void GameReset();

  static void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    App_WndProc(D3DApp.MainWindow, message, wParam, lParam);
  }
  static void KeyTap(WPARAM key) {
    Send(WM_KEYDOWN, key);
    Send(WM_KEYUP, key);
  }
  // A key held over one tick (seen as pressed in it), released, and one more tick (the release).
  static void KeyPressTick(WPARAM key) {
    Send(WM_KEYDOWN, key);
    GameTest_Tick();
    Send(WM_KEYUP, key);
    GameTest_Tick();
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) GameTest_Tick();
  }
  // Ticks until the fade level is 1 (at most limit ticks); false when it never got there.
  static bool TickToFullFade(int limit = 200);
  static bool TickToFadedOut(int limit = 200);
  // Boot (state 0) and the first stage set-up, then the models loaded and marked ready.
  static void BootAndStage();
  static void ModelsReady();

  static Chara::Base* Player() { return Game.GetChara(Game.PlayerIndex); }
  static std::vector<Chara::Base*> ActiveOfType(int type);
};

// The program entry.
#include "app/app_present.h"
#include "core/kz.h"
#include "game/game_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  if (!KZ.LibInit(instance)) {
    KZ.MsgBox("初期化に失敗しました。");
    return -1;
  }
  KZ.ScreenScaling = 1;
  KZ.LightFlag = 0;
  KZ.V_SyncSet(true);
  KZ.Time_FrameRateSet(60);
  KZ.Time_ScaleSet(true);
  KZ.Time_SpeedSet(1.0f);
  // LibInit leaves the window windowed: the game runs full screen.
  App_FullscreenToggle();
  Game.SceneState = 0;
  KZ.MainLoop();
  return 0;
}

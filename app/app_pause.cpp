// The pause counter (declared in app/main_loop.h; App_IsActive in models/model_app.h). Apart from
// the main loop, so that what asks whether the application is active links without the loop and
// the game hooks it calls.
#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "core/util_timer.h"

namespace {

int g_pauseCount = 0;

}  // namespace

void App_Pause(bool pause) {
  if (pause) {
    ++g_pauseCount;
    if (g_pauseCount == 1 && D3DApp.FrameMoving) Util_Timer(TIMER_STOP);
  } else {
    // An unpause without a pause leaves the count at 0: the application stays active.
    if (g_pauseCount == 0) {
      D3DApp.Active = 1;
      return;
    }
    --g_pauseCount;
    if (g_pauseCount == 0 && D3DApp.FrameMoving) Util_Timer(TIMER_START);
  }
  D3DApp.Active = g_pauseCount == 0 ? 1 : 0;
}

int App_IsActive() { return D3DApp.Active; }

// The main loop: messages, the fixed tick, the per-frame updates and the draw.
#include "app/main_loop.h"

#include "app/app_present.h"
#include "audio/avi_record.h"
#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/kz.h"
#include "models/animation_step.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/model3_loop.h"
#include "models/obj2.h"
#include "render/render_settings.h"
#include "scene/effect.h"
#include "scene/movie.h"

namespace {

constexpr int kRecordingRunMode = 10;
constexpr float kMaxTicksPerPass = 5.0f;

// Seconds since the loop started, from the high-resolution counter.
class LoopClock {
 public:
  LoopClock() {
    LARGE_INTEGER f{}, c{};
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    frequency_ = f.QuadPart > 0 ? static_cast<double>(f.QuadPart) : 1.0;
    start_ = c.QuadPart;
  }
  double Now() const {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart - start_) / frequency_;
  }

 private:
  double frequency_;
  LONGLONG start_;
};

}  // namespace

void Motion_FrameAdvance() {
  // A stage being set up or a video in the media window pauses every animation.
  if (KZ.Loading || D3DApp.VideoPlaying) return;
  MovieUpdate();
  for (size_t i = 0; i < SysState.Obj2DataList.size(); ++i) {
    const OBJ2_DATA* d = SysState.Obj2DataList[i];
    if (d && d->InUse) Obj2_FrameAdvance(static_cast<int>(i));
  }
  for (int slot = 0; slot < KZB_SLOT_MAX; ++slot)
    if (KZB_Table[slot]) KZB_FrameAdvance(slot);
  Effect.InstanceAdvance(1.0f);
  Effect.ParticleUpdate(1.0f);
  for (int slot = 0; slot < KZO_SLOT_MAX; ++slot)
    if (KZ.KZO_PartLoaded[slot][0] == 1 && KZO_Table[slot]) KZO_FrameAdvance(slot);
  Model3_FrameAdvance();
}

namespace {

int g_tickDepth = 0;           // ticks running (a tick may run another through a test seam)
bool g_closeDeferred = false;  // a close arrived while a tick ran

void RunTick() {
  ++g_tickDepth;
  Game_Tick();
  Motion_FrameAdvance();
  KZ.FadeLevel += KZ.FadeStep;
  if (KZ.FadeLevel < 0.0f) {
    KZ.FadeLevel = 0.0f;
    KZ.FadeStep = 0.0f;
  } else if (KZ.FadeLevel > 1.0f) {
    KZ.FadeLevel = 1.0f;
    KZ.FadeStep = 0.0f;
  }
  Fade_LevelSet(KZ.FadeLevel);
  KZ.Key_EdgeStep();
  Model3_Collect();
  if (--g_tickDepth == 0 && g_closeDeferred) {
    g_closeDeferred = false;
    if (D3DApp.MainWindow) PostMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
  }
}

// One pass without a message: ticks, per-frame updates, draw.
void RunFrame(const LoopClock& clock) {
  const double passStart = clock.Now();
  if (SysState.ResetTiming.exchange(false)) {
    SysState.LastTime = SysState.CurrentTime = passStart;
    SysState.Delta = 0.0;
  }
  float step = static_cast<float>(SysState.FrameRate) * static_cast<float>(SysState.Delta);
  if (KZ.RunMode == kRecordingRunMode && D3DApp.AviRecorder) {
    // Every presented frame stands for exactly one recorded frame.
    const int fps = AVI_WriterFrameRate(D3DApp.AviRecorder);
    if (fps > 0) step = 60.0f / static_cast<float>(fps);
  }
  D3DApp.LoopFlag = 0;
  const float ticks = SysState.ScaleTicks ? SysState.Speed * step : SysState.Speed;
  D3DApp.TickAccumulator += ticks;

  Model3_ReadyMark();

  // One to five ticks; the fraction stays for the next pass. A value that is not a number counts
  // as below one.
  float& owed = D3DApp.TickAccumulator;
  if (!(owed >= 1.0f))
    owed = 1.0f;
  else if (owed >= kMaxTicksPerPass)
    owed = kMaxTicksPerPass;
  while (owed >= 1.0f) {
    owed -= 1.0f;
    RunTick();
  }

  Obj2_UpdateAll();
  KZB_Update();
  KZO_Update();
  Model3_PoseUpdate();
  const double updated = clock.Now();
  SysState.UpdateSeconds = updated - passStart;

  KZ.Loop_Draw();
  SysState.DrawSeconds = clock.Now() - updated;

  SysState.Obj2_DeleteFlagged();

  SysState.CurrentTime = clock.Now();
  SysState.Delta = SysState.CurrentTime - SysState.LastTime;
  SysState.LastTime = SysState.CurrentTime;
}

}  // namespace

bool MainLoop_CloseDefer() {
  if (g_tickDepth == 0) return false;
  g_closeDeferred = true;
  return true;
}

void MainLoop_TickRun() { RunTick(); }

void MainLoop_PassRun() {
  static const LoopClock clock;
  RunFrame(clock);
}

namespace KZ_Lib {

void LIBRARY::MainLoop() {
  MSG msg{};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes sure the queue exists
  const LoopClock clock;
  SysState.Delta = 0.0;
  SysState.UpdateSeconds = 0.0;
  SysState.DrawSeconds = 0.0;
  if (msg.message == WM_QUIT) return;

  do {
    bool taken;
    if (D3DApp.Active) {
      taken = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
    } else {
      GetMessageA(&msg, nullptr, 0, 0);
      taken = true;
    }
    if (taken) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (D3DApp.DeviceLost) Sleep(100);
    if (!D3DApp.Active) continue;
    RunFrame(clock);
  } while (msg.message != WM_QUIT);
}

void LIBRARY::Loop_Draw() {
  D3DApp.MeterFrames += 1;
  const float t = static_cast<float>(timeGetTime()) * 0.001f;
  // The millisecond clock wraps after 49.7 days; the meter then starts its second anew.
  if (t < D3DApp.MeterLastTime) D3DApp.MeterLastTime = t;
  const float span = t - D3DApp.MeterLastTime;
  if (span > 1.0f) {
    D3DApp.FramesPerSecond = static_cast<float>(D3DApp.MeterFrames) / span;
    D3DApp.FramesPerSecondWhole = static_cast<int>(D3DApp.FramesPerSecond);
    D3DApp.MeterFrames = 0;
    D3DApp.MeterLastTime = t;
  }
  FrameMeterCount.store(D3DApp.MeterFrames, std::memory_order_relaxed);

  App_RenderPresent();

  Stopwatch_Update();
  Stopwatch_StartedSet(0);
}

void SYSTEM_STATE::Obj2_DeleteFlagged() {
  size_t i = 0;
  while (i < Obj2DataList.size()) {
    OBJ2_DRAW* draw = i < Obj2DrawList.size() ? Obj2DrawList[i] : nullptr;
    if (!draw || !draw->DeleteRequested) {
      ++i;
      continue;
    }
    Obj2_DataFree(Obj2DataList[i]);
    Obj2DataList.erase(Obj2DataList.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t j = i; j < Obj2DataList.size(); ++j)
      if (Obj2DataList[j]) Obj2DataList[j]->Id -= 1;
    Obj2_DrawFree(draw);
    Obj2DrawList.erase(Obj2DrawList.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace KZ_Lib

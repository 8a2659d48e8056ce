// Timing settings, the screen fade, the frame-rate meter and the stopwatch.
#include "core/timing.h"

#include <climits>

#include "core/d3dapp.h"
#include "core/kz.h"

// Starts at 0 before any thread runs, and is an atomic at namespace scope so that the workers'
// relaxed loads need no lock.
std::atomic<int> FrameMeterCount{0};

namespace {

constexpr double kStepMilliseconds = 16.666;

}  // namespace

namespace KZ_Lib {

// Only sets SysState.ResetTiming; nothing is reset in this call.
void LIBRARY::Time_Reset() { SysState.ResetTiming = true; }

void LIBRARY::Time_FrameRateSet(int ticksPerSecond) { SysState.FrameRate = ticksPerSecond; }
int LIBRARY::Time_FrameRateGet() { return SysState.FrameRate; }
void LIBRARY::Time_ScaleSet(bool scale) { SysState.ScaleTicks = scale; }
bool LIBRARY::Time_ScaleGet() { return SysState.ScaleTicks; }
void LIBRARY::Time_SpeedSet(float speed) { SysState.Speed = speed; }
float LIBRARY::Time_SpeedGet() { return SysState.Speed; }
void LIBRARY::Time_AuxFlagSet(bool flag) { SysState.TimingFlag = flag; }
bool LIBRARY::Time_AuxFlagGet() { return SysState.TimingFlag; }
double LIBRARY::Time_UpdateGet() { return SysState.UpdateSeconds; }
double LIBRARY::Time_DrawGet() { return SysState.DrawSeconds; }

void LIBRARY::Loop_FlagSet(int flag) { D3DApp.LoopFlag = flag; }
int LIBRARY::Loop_FlagGet() { return D3DApp.LoopFlag; }
// True only for flag 0.
bool LIBRARY::Loop_FlagCheck() { return D3DApp.LoopFlag == 0; }

void LIBRARY::Fade_In(float speed) { FadeStep = speed; }
// Fading out is stored as a negative step, so one field holds both direction and speed; Fade_Set
// stops either.
void LIBRARY::Fade_Out(float speed) { FadeStep = -speed; }
void LIBRARY::Fade_Set(float level) {
  FadeLevel = level;
  FadeStep = 0.0f;
}

int LIBRARY::FPS_Get() { return D3DApp.FramesPerSecondWhole; }

void LIBRARY::Stopwatch_Update() {
  // The DWORD subtraction is unsigned, so the difference stays right across a wrap of timeGetTime;
  // StopwatchStart is stored as an int and cast back.
  D3DApp.StopwatchElapsed = static_cast<int>(timeGetTime() - static_cast<DWORD>(D3DApp.StopwatchStart));
}

void LIBRARY::Stopwatch_StartedSet(int started) { D3DApp.StopwatchStarted = started; }

int LIBRARY::Time_StepCount(double* milliseconds) {
  // The first call starts the stopwatch even when milliseconds is null.
  if (!D3DApp.StopwatchStarted) {
    D3DApp.StopwatchStarted = 1;
    D3DApp.StopwatchStart = static_cast<int>(timeGetTime());
  }
  if (!milliseconds) return 0;
  // Subtracting one step at a time, at least once, until less than a step remains: the count is
  // the whole number of steps, and 1 below two steps.
  const double steps = *milliseconds / kStepMilliseconds;
  int count;
  // The negated test also sends NaN to 1. For example, 50 ms is 3.0001 steps, giving count 3 with
  // 0.002 ms left; 20 ms gives 1 and leaves 3.334; 10 ms gives 1 and leaves -6.666.
  if (!(steps >= 2.0))
    count = 1;
  else if (steps >= static_cast<double>(INT_MAX))
    count = INT_MAX;
  else
    count = static_cast<int>(steps);
  *milliseconds -= count * kStepMilliseconds;
  return count;
}

}  // namespace KZ_Lib

// The main loop's fixed tick, fade, key edges, pause counter and deferred deletion.
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "core/util.h"
#include "models/obj2.h"
#include "support/engine_fixture.h"

namespace {

using MainLoopTest = EngineTest;

// Builds a run of count passes that each last the given number of seconds.
std::vector<double> Passes(int count, double seconds) { return std::vector<double>(count, seconds); }

TEST_F(MainLoopTest, FirstPassAndPassAfterTimeResetRunOneTick) {
  // Run plays the given pass lengths on the injected clock, calls the callback on each tick with
  // pass and tick indices and returns the ticks of each pass; a 0.5 s pass runs five ticks, and
  // the reset in pass 1 makes pass 2 run only one, like the first pass.
  std::vector<int> ticks = Run({0.5, 0.5, 0.5, 0.5}, [](int pass, int tick) {
    if (pass == 1 && tick == 1) KZ.Time_Reset();
  });
  EXPECT_EQ(ticks, (std::vector<int>{1, 5, 1, 5}));
}

TEST_F(MainLoopTest, StallRunsFiveTicksAndTheAccumulatorRestartsFromZero) {
  float accumulatorAtLastTick = -1.0f;
  // The 0.5 s stall owes 30 ticks at 60 a second but runs five; the accumulator is zero at the
  // fifth, so the rest is dropped and pass 3 runs a single tick.
  std::vector<int> ticks = Run({1 / 60.0, 0.5, 1 / 60.0, 1 / 60.0}, [&](int pass, int tick) {
    if (pass == 2 && tick == 5) accumulatorAtLastTick = D3DApp.TickAccumulator;
  });
  EXPECT_EQ(ticks, (std::vector<int>{1, 1, 5, 1}));
  EXPECT_EQ(accumulatorAtLastTick, 0.0f);
}

TEST_F(MainLoopTest, TicksPerPassFollowThePassRate) {
  struct Case {
    double passesPerSecond;
    int ticks;
  } cases[] = {{30, 2}, {144, 1}, {60, 1}, {20, 3}, {10, 5}};
  for (const Case& c : cases) {
    // Clears the accumulator and the first-pass state between cases.
    ResetTiming();
    std::vector<int> ticks = Run(Passes(8, 1 / c.passesPerSecond));
    std::vector<int> expected(8, c.ticks);
    expected[0] = 1;
    EXPECT_EQ(ticks, expected) << c.passesPerSecond << " passes per second";
  }
}

TEST_F(MainLoopTest, WithoutTimeScalingEachPassRunsSpeedTicks) {
  KZ.Time_ScaleSet(false);
  KZ.Time_SpeedSet(1.0f);
  EXPECT_EQ(Run(Passes(4, 0.5)), (std::vector<int>{1, 1, 1, 1}));
  ResetTiming();
  KZ.Time_ScaleSet(false);
  KZ.Time_SpeedSet(2.5f);
  // With scaling off, the pass length plays no part: a speed of 2.5 runs 2, 3, 2, 3 ticks, which
  // averages 2.5 a pass.
  EXPECT_EQ(Run(Passes(4, 0.001)), (std::vector<int>{2, 3, 2, 3}));
}

TEST_F(MainLoopTest, RecordingRunModeWithoutARecorderKeepsElapsedTime) {
  // Run mode 10 with no recorder attached still counts ticks from the elapsed time, one per 1/60 s
  // pass.
  KZ.RunMode = 10;
  EXPECT_EQ(Run(Passes(4, 1 / 60.0)), (std::vector<int>{1, 1, 1, 1}));
}

// The loop's sleeps on the main thread are recorded and move the injected clock on; the sleeps of
// other threads (the loader's polling) wait for real.
class LostDeviceLoopTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Remembers the loop's thread so that RecordSleep can tell the loop's sleeps from the
    // loader's.
    loopThread = std::this_thread::get_id();
    sleeps.clear();
    Win32_SleepOverride(&RecordSleep);
  }
  void TearDown() override {
    Win32_SleepOverride(nullptr);
    EngineTest::TearDown();
  }
  // On the loop thread the sleep is recorded and moves the injected clock on by its length instead
  // of waiting; on any other thread it really sleeps.
  static void RecordSleep(DWORD milliseconds) {
    if (std::this_thread::get_id() != loopThread) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      return;
    }
    sleeps.push_back(milliseconds);
    Advance(milliseconds / 1000.0);
  }
  // These are static because RecordSleep is installed as a plain function pointer and cannot reach
  // an instance.
  static inline std::thread::id loopThread;
  static inline std::vector<DWORD> sleeps;
};

TEST_F(LostDeviceLoopTest, EachPassSleeps100MillisecondsFirstAndStillRunsItsTicks) {
  D3DApp.DeviceLost = true;
  // The device comes back during pass 2; the loop then no longer sleeps.
  std::vector<int> ticks = Run(Passes(5, 1 / 60.0), [](int pass, int tick) {
    // The device comes back on the first tick of pass 2, after that pass's sleep, so only passes
    // 0, 1 and 2 sleep.
    if (pass == 2 && tick == 1) D3DApp.DeviceLost = false;
  });
  EXPECT_EQ(sleeps, (std::vector<DWORD>{100, 100, 100}));
  // The sleep is part of the pass's time: 100 ms and a frame owe seven ticks, capped at five.
  EXPECT_EQ(ticks, (std::vector<int>{1, 1, 5, 5, 1}));
}

TEST_F(MainLoopTest, FadeInReachesOneOnItsThirtyFourthTickAndStops) {
  // From level 0 at 0.03 a tick, 33 ticks reach 0.99; the 34th would pass 1, so it stops at 1 and
  // clears the step.
  KZ.Fade_Set(0.0f);
  KZ.Fade_In(0.03f);
  std::vector<float> levelBefore;  // the level each tick starts from
  Run(Passes(40, 1 / 60.0), [&](int, int) { levelBefore.push_back(KZ.FadeLevel); });
  ASSERT_EQ(levelBefore.size(), 40u);
  EXPECT_LT(levelBefore[33], 1.0f);  // after 33 ticks
  EXPECT_EQ(levelBefore[34], 1.0f);  // after 34
  EXPECT_EQ(levelBefore[39], 1.0f);
  EXPECT_EQ(KZ.FadeStep, 0.0f);

  // From 0.05, one tick gives 0.02 and the next stops at 0, clearing the step within the three
  // passes.
  KZ.Fade_Set(0.05f);
  KZ.Fade_Out(0.03f);
  ResetTiming();
  Run(Passes(3, 1 / 60.0));
  EXPECT_EQ(KZ.FadeLevel, 0.0f);
  EXPECT_EQ(KZ.FadeStep, 0.0f);
}

// The key edge and key state as read at the start of each tick.
struct KeyTrace {
  std::vector<int> edge, state;
};

TEST_F(MainLoopTest, KeyHeldReadsPressedThenHeldAndRepeatsDoNotPressAgain) {
  KeyTrace t;
  // Bit 30 of lParam marks WM_KEYDOWN as an auto-repeat; 0xC0000001 sets bits 30 and 31, the
  // key-up form.
  const LPARAM repeat = 1 | (1 << 30);
  Run(Passes(6, 1 / 60.0), [&](int pass, int) {
    t.edge.push_back(KZ.KeyEdge['W']);
    t.state.push_back(KZ.KeyState['W']);
    // A message posted in one pass is read on the next pass's tick: the edge reads 1 pressed, 2
    // held through the repeats, then 3 released and 0.
    if (pass == 0) PostMessageA(main, WM_KEYDOWN, 'W', 1);
    if (pass == 1 || pass == 2) PostMessageA(main, WM_KEYDOWN, 'W', repeat);
    if (pass == 3) PostMessageA(main, WM_KEYUP, 'W', static_cast<LPARAM>(0xC0000001u));
  });
  EXPECT_EQ(t.edge, (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(t.state, (std::vector<int>{0, 1, 1, 1, 0, 0}));
}

TEST_F(MainLoopTest, PressAndReleaseBetweenTwoTicksReadsReleasedThenUp) {
  KeyTrace t;
  Run(Passes(3, 1 / 60.0), [&](int pass, int) {
    t.edge.push_back(KZ.KeyEdge['X']);
    t.state.push_back(KZ.KeyState['X']);
    // Both messages arrive before the next tick, so the edge reads 3 at once and the state never
    // shows the key down.
    if (pass == 0) {
      PostMessageA(main, WM_KEYDOWN, 'X', 1);
      PostMessageA(main, WM_KEYUP, 'X', static_cast<LPARAM>(0xC0000001u));
    }
  });
  EXPECT_EQ(t.edge, (std::vector<int>{0, 3, 0}));
  EXPECT_EQ(t.state, (std::vector<int>{0, 0, 0}));
}

// Globals because CaptureBox is installed as a plain function pointer.
int g_boxes = 0;
HWND g_boxOwner = nullptr;
std::string g_boxText, g_boxCaption;

// Stands in for the message box: it records its arguments and answers IDOK without opening a
// window.
int CaptureBox(HWND owner, const char* text, const char* caption, UINT type) {
  ++g_boxes;
  g_boxOwner = owner;
  g_boxText = text;
  g_boxCaption = caption;
  return IDOK;
}

TEST_F(MainLoopTest, MessageBoxTimeDoesNotTurnIntoCatchUpTicks) {
  // A box asked for by the game on the main thread, or by a model load on the loader thread.
  for (bool loaderThread : {false, true}) {
    SCOPED_TRACE(loaderThread ? "loader thread" : "main thread");
    ResetTiming();
    g_boxes = 0;
    Win32_MessageBoxCapture(CaptureBox);
    // The box stays open for the half second of pass 1.
    std::vector<int> ticks = Run({1 / 60.0, 0.5, 0.5, 0.5}, [&](int pass, int tick) {
      if (pass != 1 || tick != 1) return;
      if (loaderThread) {
        std::thread loader([] { KZ.MsgBox("保存しました"); });
        loader.join();
      } else {
        EXPECT_EQ(KZ.MsgBox("保存しました"), IDOK);
      }
    });
    Win32_MessageBoxCapture(nullptr);
    EXPECT_EQ(ticks, (std::vector<int>{1, 1, 1, 5}));
    EXPECT_EQ(g_boxes, 1);
    // A box opened from the loader thread is still owned by the main window and carries the window
    // caption.
    EXPECT_EQ(g_boxOwner, main);
    EXPECT_EQ(g_boxText, "保存しました");
    EXPECT_EQ(g_boxCaption, WindowCaption);
  }
}

TEST_F(MainLoopTest, EscapeClosesTheWindowAndMainLoopReturns) {
  // The game's hook closes the main window when Escape is released.
  TestHooks::MsgProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_KEYUP && wParam == VK_ESCAPE) SendMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
  };
  std::vector<int> ticks = Run(Passes(10, 1 / 60.0), [&](int pass, int) {
    if (pass == 2) PostMessageA(main, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
  });
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(D3DApp.MainWindow, nullptr);
  // The engine's procedure still saw the key after the game had closed the window.
  EXPECT_EQ(KZ.KeyEdge[VK_ESCAPE], 3);
}

TEST_F(MainLoopTest, PausedLoopHandlesMessagesAndRunsNoTicks) {
  // Paused, the loop handles the posted key and the quit message but runs no ticks.
  App_Pause(true);
  EXPECT_EQ(App_IsActive(), 0);
  PostMessageA(main, WM_KEYDOWN, 'A', 1);
  PostQuitMessage(0);
  std::vector<int> ticks = Run(Passes(3, 1 / 60.0));
  App_Pause(false);
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(KZ.KeyState['A'], 1);
  EXPECT_EQ(App_IsActive(), 1);
}

// The pause counter nests: after two pauses, one unpause leaves the application inactive. The 2 s
// spent paused are not counted, so the time stays at 1.0 and then reaches 1.5 after 0.5 s more.
TEST_F(MainLoopTest, PauseCounterStopsAndStartsTheApplicationTimer) {
  D3DApp.FrameMoving = true;
  Util_Timer(TIMER_RESET);
  Advance(1.0);
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 1.0, 1e-4);

  App_Pause(true);
  App_Pause(true);  // nested
  Advance(2.0);
  App_Pause(false);
  EXPECT_EQ(App_IsActive(), 0);
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 1.0, 1e-4);
  App_Pause(false);
  EXPECT_EQ(App_IsActive(), 1);
  Advance(0.5);
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 1.5, 1e-4);

  // An unpause without a pause keeps the application active.
  App_Pause(false);
  EXPECT_EQ(App_IsActive(), 1);
  // The stray unpause left no debt: a single pause still stops the application.
  App_Pause(true);
  EXPECT_EQ(App_IsActive(), 0);
  App_Pause(false);
  EXPECT_EQ(App_IsActive(), 1);

  // With frames stopped by the menu, a pause leaves the timer alone.
  D3DApp.FrameMoving = false;
  // With FrameMoving off, the paused second still counts: 1.5 + 1.0 = 2.5.
  App_Pause(true);
  Advance(1.0);
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 2.5, 1e-4);
  App_Pause(false);
  D3DApp.FrameMoving = true;
}

TEST_F(MainLoopTest, FrameRateMeterCountsFramesOfTheLastSecond) {
  // 45 passes at 30 a second last 1.5 s; the meter counts only the frames of the last second, 29
  // or 30.
  Run(Passes(45, 1 / 30.0));
  EXPECT_GE(KZ.FPS_Get(), 29);
  EXPECT_LE(KZ.FPS_Get(), 30);
  EXPECT_EQ(FrameMeterCount.load(), D3DApp.MeterFrames);
  EXPECT_LT(D3DApp.MeterFrames, 31);
}

TEST_F(MainLoopTest, StepCountCountsWholeStepsAtLeastOnce) {
  struct Case {
    double milliseconds;
    int count;
    double remainder;
  } cases[] = {
      {0.0, 1, -16.666}, {10.0, 1, -6.666}, {16.666, 1, 0.0},   {33.331, 1, 16.665},
      {33.332, 2, 0.0},  {50.0, 3, 0.002},  {-5.0, 1, -21.666}, {1000.0, 60, 0.04},
  };
  // Each step is 16.666 ms; the count times the step is taken off the value and at least one step
  // is counted. 50.0 gives 3 steps and 0.002 left, 33.331 falls 0.001 short of two steps and keeps
  // 16.665, and 0 or a negative value still counts one step and goes below zero.
  for (const Case& c : cases) {
    double ms = c.milliseconds;
    EXPECT_EQ(KZ.Time_StepCount(&ms), c.count) << c.milliseconds;
    EXPECT_NEAR(ms, c.remainder, 1e-9) << c.milliseconds;
  }
  double huge = 1e300;
  // A count too large for an int stops at its maximum, and NaN counts as one step.
  EXPECT_EQ(KZ.Time_StepCount(&huge), std::numeric_limits<int>::max());
  double nan = std::nan("");
  EXPECT_EQ(KZ.Time_StepCount(&nan), 1);

  // The first call starts the stopwatch; the draw measures it and clears the started flag.
  D3DApp.StopwatchStarted = 0;
  double ms = 20.0;
  KZ.Time_StepCount(&ms);
  EXPECT_EQ(D3DApp.StopwatchStarted, 1);
  Advance(0.025);
  KZ.Loop_Draw();
  EXPECT_EQ(D3DApp.StopwatchElapsed, 25);
  EXPECT_EQ(D3DApp.StopwatchStarted, 0);
}

TEST_F(MainLoopTest, DeleteFlaggedRemovesPartAnimationsAndShiftsLaterIds) {
  for (int i = 0; i < 6; ++i) {
    auto* data = new OBJ2_DATA;
    data->Id = i;
    SysState.Obj2DataList.push_back(data);
    SysState.Obj2DrawList.push_back(new OBJ2_DRAW);
  }
  std::vector<OBJ2_DATA*> kept = {SysState.Obj2DataList[0], SysState.Obj2DataList[3]};
  std::vector<OBJ2_DRAW*> keptDraw = {SysState.Obj2DrawList[0], SysState.Obj2DrawList[3]};
  // The deleted objects are two neighbours and the last one; the survivors keep their order, and
  // each gets its new index as its id, so the old id 3 becomes 1.
  for (int i : {1, 2, 4, 5}) SysState.Obj2DrawList[i]->DeleteRequested = 1;  // neighbours, last

  SysState.Obj2_DeleteFlagged();
  EXPECT_EQ(SysState.Obj2DataList, kept);
  EXPECT_EQ(SysState.Obj2DrawList, keptDraw);
  EXPECT_EQ(SysState.Obj2DataList[0]->Id, 0);
  EXPECT_EQ(SysState.Obj2DataList[1]->Id, 1);

  // The loop runs it after every draw.
  for (OBJ2_DRAW* d : SysState.Obj2DrawList) d->DeleteRequested = 1;
  Run(Passes(1, 1 / 60.0));
  EXPECT_TRUE(SysState.Obj2DataList.empty());
  EXPECT_TRUE(SysState.Obj2DrawList.empty());
}

}  // namespace

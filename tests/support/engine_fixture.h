// An engine with an injected clock and a main window whose procedure is the engine's, and a
// driver that runs MainLoop for passes of given lengths.
#pragma once

#include <gtest/gtest.h>
#include <win32_test.h>
#include <win32_ui_test.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "app/app_msgproc.h"
#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "core/log.h"
#include "support/settable_game_hooks.h"

class EngineTest : public ::testing::Test {
 protected:
  static inline uint64_t nowNs = 0;
  static uint64_t Now() { return nowNs; }
  static void Advance(double seconds) { nowNs += static_cast<uint64_t>(std::ceil(seconds * 1e9)); }

  void SetUp() override {
    Win32_UiReset();
    TestHooks::Clear();
    nowNs = 1000000000000ull;  // 1000 s
    Win32_ClockOverride(&Now);
    D3DApp = D3DAPP_STATE{};
    App_Pause(false);  // active
    std::memset(KZ.KeyState, 0, sizeof KZ.KeyState);
    std::memset(KZ.KeyEdge, 0, sizeof KZ.KeyEdge);
    KZ.MouseState = {};
    KZ.FadeLevel = KZ.FadeStep = 0.0f;
    KZ.RunMode = 5;
    ResetTiming();

    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = App_WndProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "D3D Window";
    ASSERT_NE(RegisterClassA(&wc), 0);
    RECT r{0, 0, 1280, 720};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    main = CreateWindowA("D3D Window", WindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    D3DApp.MainWindow = main;
    MainWindowCopy = main;
    GetWindowRect(main, &D3DApp.WindowRect);
    GetClientRect(main, &D3DApp.ClientRect);
    DispatchAll();
  }

  void TearDown() override {
    TestHooks::Clear();
    Win32_UiReset();
    Win32_ClockOverride(nullptr);
    D3DApp = D3DAPP_STATE{};
    MainWindowCopy = nullptr;
    ResetTiming();  // the speed and rate a test set are not the next test's
  }

  static void ResetTiming() {
    SysState.ResetTiming = true;
    SysState.FrameRate = 60;
    SysState.Speed = 1.0f;
    SysState.ScaleTicks = true;
    SysState.Delta = SysState.LastTime = SysState.CurrentTime = 0.0;
    D3DApp.TickAccumulator = 0.0f;
  }

  static void DispatchAll() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  // Runs MainLoop; pass k takes seconds[k] (the clock moves on in its first tick). Returns the
  // ticks of every pass; onTick(pass, tick) runs at the start of each tick (tick counts from 1).
  // The loop ends after the last pass, or earlier when something ends it.
  std::vector<int> Run(const std::vector<double>& seconds, std::function<void(int pass, int tick)> onTick = {}) {
    std::vector<int> ticks;
    TestHooks::Tick = [&] {
      // The loop clears its flag at every pass; a set flag marks the pass as seen.
      if (KZ.Loop_FlagGet() == 0) {
        KZ.Loop_FlagSet(1);
        ticks.push_back(0);
        const size_t pass = ticks.size() - 1;
        if (pass < seconds.size())
          Advance(seconds[pass]);
        else
          PostQuitMessage(0);
      }
      const int pass = static_cast<int>(ticks.size()) - 1;
      ++ticks.back();
      if (onTick && pass < static_cast<int>(seconds.size())) onTick(pass, ticks.back());
    };
    KZ.MainLoop();
    TestHooks::Tick = nullptr;
    if (ticks.size() > seconds.size()) ticks.resize(seconds.size());
    return ticks;
  }

  HWND main = nullptr;
};

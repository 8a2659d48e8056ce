// The log window: lines go to its list box (the terminal here) while it is open.
#include <gtest/gtest.h>
#include <win32_ui_test.h>

#include <string>

#include "core/kz.h"
#include "core/log.h"
#include "support/log_window_flow.h"

namespace {

class LogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Win32_UiReset(); }
  void TearDown() override { Win32_UiReset(); }

  // The log window is shown and activated when it is created.
  static HWND Open() {
    KZ.LogWin_Create();
    HWND log = GetActiveWindow();
    char title[16] = {};
    GetWindowTextA(log, title, sizeof title);
    EXPECT_STREQ(title, "Log");
    return log;
  }

  static std::string Logged(const char* text) {
    testing::internal::CaptureStderr();
    KZ.Log_Print("%s", text);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(LogWindowTest, LinesAppearWhileTheWindowIsOpen) {
  EXPECT_EQ(Logged("before"), "");
  HWND log = Open();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(Logged("KZ.LibInit() 初期化 終了"), "KZ.LibInit() 初期化 終了\n");
  testing::internal::CaptureStderr();
  KZ.Log_Print("WindowSize %d×%d", 1280, 720);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WindowSize 1280×720\n");

  // A 292-pixel list under a caption and menu frame, as tall as a maximised client area.
  RECT r;
  GetWindowRect(log, &r);
  const int height = GetSystemMetrics(SM_CYFULLSCREEN);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 308);
  EXPECT_EQ(r.bottom, height + 8);

  // Opening it again while it is open changes nothing.
  KZ.LogWin_Create();
  EXPECT_EQ(GetActiveWindow(), log);
  EXPECT_EQ(Logged("once"), "once\n");

  KZ.LogWin_Move(10, 20, 400, 300);
  GetWindowRect(log, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 410);
  EXPECT_EQ(r.bottom, 320);
  DestroyWindow(log);
}

TEST_F(LogWindowTest, EscapeClosesItLoggingStopsAndItOpensAgain) {
  HWND log = Open();
  SendMessageA(log, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
  EXPECT_FALSE(IsWindow(log));
  EXPECT_EQ(Logged("after close"), "");
  KZ.LogWin_Move(0, 0, 100, 100);  // no window: nothing to move

  HWND again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, log);
  EXPECT_EQ(Logged("reopened"), "reopened\n");
  DestroyWindow(again);
  EXPECT_EQ(Logged("destroyed"), "");
}

TEST_F(LogWindowFlow, LinesShowWhileOpenAndStopOnceClosed) { LinesShowWhileOpenAndStopOnceClosed(); }

}  // namespace

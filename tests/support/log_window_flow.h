// The log window's list box holding the lines logged while it is open, and none once the user has
// closed it. The same flow runs without a display (lines on the terminal) and on the desktop under
// Xvfb, where the list box is a GTK window that must show the lines too.
#pragma once

#include <gtest/gtest.h>
#include <win32_ui_test.h>

#include <string>

#include "core/kz.h"

class LogWindowFlow : public testing::Test {
 protected:
  void SetUp() override { Win32_UiReset(); }
  void TearDown() override { Win32_UiReset(); }

  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }

  void LinesShowWhileOpenAndStopOnceClosed() {
    KZ.Log_Print("before the window");
    KZ.LogWin_Create();
    HWND log = GetActiveWindow();
    HWND list = Win32_FirstChild(log);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 60; ++i) KZ.Log_Print("KZ.Line() %d", i);
    Pump();
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 60);
    char last[64] = {};
    SendMessageA(list, LB_GETTEXT, 59, reinterpret_cast<LPARAM>(last));
    EXPECT_STREQ(last, "KZ.Line() 59");
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 59);  // scrolled to the newest line

    int rows = 0, selected = 0;
    std::string shown;
    EXPECT_EQ(Win32_ListBoxShown(list, &rows, &shown, &selected) != FALSE, onScreen);
    if (onScreen) {
      EXPECT_EQ(rows, 60);
      EXPECT_EQ(shown, "KZ.Line() 59");
      EXPECT_EQ(selected, 59);
    }

    ASSERT_TRUE(Win32_ListBoxCloseClicked(list));
    Pump();
    EXPECT_FALSE(IsWindow(log));
    EXPECT_FALSE(IsWindow(list));
    KZ.Log_Print("after the window");  // goes nowhere, and nothing breaks
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
  }

  static inline bool onScreen = false;  // the desktop run draws the list box with GTK
};

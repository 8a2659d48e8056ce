// The dialogs on the desktop: run under Xvfb with SDL's X11 driver, so that GTK draws them. The
// flows are those the headless suite runs; here the test seams act on the GTK widgets.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <win32_ui_test.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/device_select_flow.h"
#include "support/file_dialog_flow.h"
#include "support/log_window_flow.h"

namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// On a thread of its own, while the main thread is in the box's loop: once the window captioned
// caption is on the screen and has the keyboard, types the keys (xdotool), then sends SIGTERM when
// asked to.
std::thread OnceShown(std::string caption, std::string keys, bool signal) {
  return std::thread([caption, keys, signal] {
    const std::string window = Output("xdotool search --sync --onlyvisible --name '^" + caption + "$' 2>/dev/null");
    for (int i = 0; i < 100 && Output("xdotool getwindowfocus 2>/dev/null") != window; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!keys.empty()) std::system(("xdotool key --delay 100 " + keys).c_str());
    if (signal) kill(getpid(), SIGTERM);
  });
}

TEST(MessageBoxOnTheDesktop, KeysAndSigtermAnswerIt) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Win32_UiReset();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Owner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowA("Owner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  struct Case {
    UINT type;
    const char* keys;
    int answer;
  };
  const Case cases[] = {
      {MB_OKCANCEL, "Escape", IDCANCEL},      {MB_OKCANCEL, "Return", IDOK},
      {MB_OK | MB_ICONERROR, "Escape", IDOK}, {MB_YESNO | MB_DEFBUTTON2, "Return", IDNO},
      {MB_YESNO, "Escape Tab Return", IDNO},  // Escape does nothing without a Cancel button
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string caption = "Box " + std::to_string(++n);
    std::thread user = OnceShown(caption, c.keys, false);
    EXPECT_EQ(MessageBoxA(owner, "初期化に失敗しました。", caption.c_str(), c.type), c.answer) << c.keys;
    user.join();
  }
  // SIGTERM ends the box as its Escape would, and the program's windows are asked to close.
  std::thread user = OnceShown("Box signalled", "", true);
  EXPECT_EQ(MessageBoxA(owner, "text", "Box signalled", MB_YESNOCANCEL), IDCANCEL);
  user.join();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(owner));
  Win32_UiReset();
  UnregisterClassA("Owner", nullptr);
}

TEST_F(DeviceSelectFlow, OnTheDesktopOkTakesTheChosenSettingsAndRecreatesTheDevice) {
  onScreen = true;
  screenshotPath = KZ_BUILD_DIR "/device_settings_dialog.png";
  std::remove(screenshotPath.c_str());
  OkTakesTheChosenSettingsAndRecreatesTheDevice();
  FILE* picture = std::fopen(screenshotPath.c_str(), "rb");
  ASSERT_NE(picture, nullptr) << "no picture of the dialog";
  unsigned char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, sizeof signature, picture), sizeof signature);
  std::fclose(picture);
  EXPECT_EQ(signature[1], 'P');
  EXPECT_EQ(signature[2], 'N');
  screenshotPath.clear();
}

TEST_F(DeviceSelectFlow, OnTheDesktopCancelLeavesTheSettings) {
  onScreen = true;
  CancelLeavesTheSettings();
}

TEST_F(FileDialogFlow, OnTheDesktopOpenReturnsTheTitleAndMovesTheDialogFolder) {
  OpenReturnsTheTitleAndMovesTheDialogFolder();
}
TEST_F(FileDialogFlow, OnTheDesktopSaveAppendsTheExtension) { SaveAppendsTheExtension(); }
TEST_F(FileDialogFlow, OnTheDesktopOpenMultiListsTheFolderAndTheNames) { OpenMultiListsTheFolderAndTheNames(); }
TEST_F(FileDialogFlow, OnTheDesktopFolderBrowserStartsInTheCurrentFolder) { FolderBrowserStartsInTheCurrentFolder(); }

TEST_F(LogWindowFlow, OnTheDesktopLinesShowWhileOpenAndStopOnceClosed) {
  onScreen = true;
  LinesShowWhileOpenAndStopOnceClosed();
}

}  // namespace

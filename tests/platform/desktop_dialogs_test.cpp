// The dialogs on the desktop: run under Xvfb with SDL's X11 driver, so that GTK draws them. The
// flows are those the headless suite runs; here the test hooks act on the GTK widgets.
#include "core/device_select_flow.h"
#include "core/file_dialog_flow.h"
#include "core/log_window_flow.h"

#include <gtest/gtest.h>

namespace {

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

// The compressor dialog of a recording, driven without a display by the dialog test driver.
#include <gtest/gtest.h>
#include <win32_dialog.h>
#include <win32_dialog_test.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "audio/avi_record.h"

namespace {

// Control id of the encoder combo box, which the drivers look up with GetDlgItem.
constexpr int kCombo = 1100;

bool Listed(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class CompressorDialog : public testing::Test {
 protected:
  // Drivers capture the test's locals by reference, so clearing the driver keeps one from running
  // after its test has ended.
  void TearDown() override { Win32_DialogDriverSet(nullptr); }
};

TEST_F(CompressorDialog, ListsTheIntraOnlyEncodersOfTheAviMuxer) {
  const std::vector<std::string> names = AVI_IntraEncoders();
  EXPECT_TRUE(Listed(names, "rawvideo"));
  EXPECT_TRUE(Listed(names, "mjpeg"));
  EXPECT_FALSE(Listed(names, "mpeg4")) << "predicts frames from others";
  EXPECT_FALSE(Listed(names, "png")) << "the AVI muxer does not take it";
}

TEST_F(CompressorDialog, OkTakesThePickedEncoderAndCancelStopsTheStart) {
  const std::vector<std::string> names = AVI_IntraEncoders();
  // If mjpeg is missing, find returns end and the index equals the size, which the ASSERT_LT below
  // rejects.
  const int mjpeg = static_cast<int>(std::find(names.begin(), names.end(), "mjpeg") - names.begin());
  ASSERT_LT(mjpeg, static_cast<int>(names.size()));

  AVI_COMPRESSOR choice;
  // The driver gets the open dialog's handle, checks that the box lists every encoder with
  // rawvideo preselected, then picks mjpeg and presses OK.
  Win32_DialogDriverSet([&](HWND dialog) {
    HWND box = GetDlgItem(dialog, kCombo);
    EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(names.size()));
    char shown[64] = {};
    SendMessageA(box, CB_GETLBTEXT, SendMessageA(box, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "rawvideo");  // the current choice
    EXPECT_TRUE(Win32_DialogUserSelect(box, mjpeg));
    EXPECT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDOK)));
  });
  EXPECT_TRUE(AVI_CompressorDialog(&choice));
  EXPECT_STREQ(choice.Codec, "mjpeg");

  // This selects entry 0 and then cancels, so the false return and the unchanged mjpeg show that a
  // cancel discards the selection.
  Win32_DialogDriverSet([&](HWND dialog) {
    EXPECT_TRUE(Win32_DialogUserSelect(GetDlgItem(dialog, kCombo), 0));
    EXPECT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDCANCEL)));
  });
  EXPECT_FALSE(AVI_CompressorDialog(&choice));
  EXPECT_STREQ(choice.Codec, "mjpeg");

  // No display and no driver: nothing is shown and the choice stands.
  Win32_DialogDriverSet(nullptr);
  // With no driver set, the call returns true and leaves the earlier choice as it was.
  EXPECT_TRUE(AVI_CompressorDialog(&choice));
  EXPECT_STREQ(choice.Codec, "mjpeg");
}

}  // namespace

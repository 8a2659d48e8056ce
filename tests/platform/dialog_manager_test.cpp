// The dialog manager without a display: dialogs run only under the test driver, which acts on
// the controls as the user would.
#include "win32/dialog_manager.h"

#include <gtest/gtest.h>
#include <win32_dialog_test.h>
#include <win32_sys.h>
#include <win32_ui_test.h>

#include <string>
#include <vector>

namespace {

// What the procedure received, one entry per message.
struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Kept global because Recorder is a plain dialog procedure with no way to reach a fixture; SetUp
// clears it before each test, so entries never carry over.
std::vector<Received> g_received;
// When false, Recorder ignores Cancel, so a test can check that the dialog ends anyway once its
// driver returns.
bool g_endOnCancel = true;

// Logs every message, then ends the dialog with IDCANCEL on Cancel (if allowed) and with 77 on OK,
// so an OK end can be told apart from the IDCANCEL that a close gives. Returning TRUE for
// WM_INITDIALOG and WM_COMMAND marks them as handled.
INT_PTR CALLBACK Recorder(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  g_received.push_back({message, wParam, lParam});
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && g_endOnCancel) EndDialog(dialog, IDCANCEL);
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, 77);
  return message == WM_INITDIALOG || message == WM_COMMAND;
}

class DialogManager : public testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    g_endOnCancel = true;
  }
  // Clears the driver so a later DialogBoxParamA in another test runs driverless; the first test
  // depends on that to get -1.
  void TearDown() override { Win32_DialogDriverSet(nullptr); }

  // The driver is installed before the dialog runs and acts on it while it is open. 1234 comes
  // back as the lParam of WM_INITDIALOG; template 144 is used unless another name is given.
  static INT_PTR Run(std::function<void(HWND)> driver, LPCSTR name = MAKEINTRESOURCEA(144)) {
    Win32_DialogDriverSet(std::move(driver));
    return DialogBoxParamA(nullptr, name, nullptr, Recorder, 1234);
  }

  // Each wParam packs the control id in its low word and the notification in its high word, e.g.
  // MAKEWPARAM(1004, CBN_SELCHANGE).
  static std::vector<UINT> Commands() {
    std::vector<UINT> out;
    for (const Received& r : g_received)
      if (r.message == WM_COMMAND) out.push_back(static_cast<UINT>(r.wParam));
    return out;
  }
};

TEST_F(DialogManager, WithoutDriverOrDisplayOrTemplateTheDialogFailsUnseen) {
  // No driver installed: the dialog is refused with -1 before the procedure gets any message.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(144), nullptr, Recorder, 0), -1);
  // A template that does not exist fails before the driver is called, so the driver's ADD_FAILURE
  // never fires.
  EXPECT_EQ(Run([](HWND) { ADD_FAILURE() << "no dialog to drive"; }, MAKEINTRESOURCEA(999)), -1);
  // "#14x" is not a plain number after '#', so it names no template.
  EXPECT_EQ(Run([](HWND) {}, "#14x"), -1);
  // None of the three failures reached Recorder, not even WM_INITDIALOG.
  EXPECT_TRUE(g_received.empty());
  EXPECT_EQ(EndDialog(nullptr, IDOK), FALSE);
  EXPECT_EQ(GetDlgItem(nullptr, 1), nullptr);
}

TEST_F(DialogManager, TheDeviceTemplateHasEveryControlAndInitComesFirst) {
  HWND seen = nullptr;
  const INT_PTR result = Run(
      [&](HWND dialog) {
        seen = dialog;
        for (int id : {1, 2, 1000, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1016, 1018})
          EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
        EXPECT_EQ(GetDlgItem(dialog, -1), nullptr);  // labels cannot be addressed
        // 1001 is not in this template even though the ids around it are.
        EXPECT_EQ(GetDlgItem(dialog, 1001), nullptr);
        // With no display the dialog exists only for the driver.
        EXPECT_EQ(Win32_DialogShownOnScreen(dialog), FALSE);
      },
      "#144");
  ASSERT_FALSE(g_received.empty());
  EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_INITDIALOG));
  // The value passed by Run as the last argument of DialogBoxParamA.
  EXPECT_EQ(g_received[0].lParam, 1234);
  // Left open by the driver: closed as by the close box.
  EXPECT_EQ(result, IDCANCEL);
  // The close arrives as a single Cancel click, which Recorder answers with EndDialog(IDCANCEL).
  EXPECT_EQ(Commands(), (std::vector<UINT>{MAKEWPARAM(IDCANCEL, BN_CLICKED)}));
  // The handles name nothing once the dialog is gone.
  EXPECT_EQ(GetDlgItem(seen, 1002), nullptr);
  EXPECT_EQ(SendMessageA(seen, WM_COMMAND, IDOK, 0), 0);
}

TEST_F(DialogManager, ComboBoxMessages) {
  Run([](HWND dialog) {
    HWND box = GetDlgItem(dialog, 1003);
    // A new, empty box has no selection.
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), CB_ERR);
    // Items keep the order they were added in: indices 0, 1, 2.
    EXPECT_EQ(SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("D3DFMT_X8R8G8B8")), 0);
    EXPECT_EQ(SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("D3DFMT_R5G6B5")), 1);
    // SendDlgItemMessageA by id reaches the same box as the handle.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1003, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("d3dfmt_r5g6b5")), 2);
    EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(box, CB_SETITEMDATA, 1, 23), TRUE);
    // With 3 items, index 3 is out of range.
    EXPECT_EQ(SendMessageA(box, CB_SETITEMDATA, 3, 5), CB_ERR);
    EXPECT_EQ(SendMessageA(box, CB_GETITEMDATA, 1, 0), 23);
    // Item 0 was never given data, so it reads 0.
    EXPECT_EQ(SendMessageA(box, CB_GETITEMDATA, 0, 0), 0);
    EXPECT_EQ(SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(-1), 0), CB_ERR);
    // Exact search ignores case, starts after the given item and wraps round.
    const auto find = [box](int start, const char* text) {
      return SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
    };
    // Start -1 searches from item 0 and finds 1; start 1 skips to 2, the lower-case copy; start 2
    // wraps round to 1.
    EXPECT_EQ(find(-1, "D3DFMT_R5G6B5"), 1);
    EXPECT_EQ(find(1, "D3DFMT_R5G6B5"), 2);
    EXPECT_EQ(find(2, "D3DFMT_R5G6B5"), 1);
    // A prefix is not an exact match.
    EXPECT_EQ(find(-1, "D3DFMT_R5G6"), CB_ERR);
    char text[32] = {};
    // 13 characters, not counting the terminator.
    EXPECT_EQ(SendMessageA(box, CB_GETLBTEXTLEN, 1, 0), 13);
    EXPECT_EQ(SendMessageA(box, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 13);
    EXPECT_STREQ(text, "D3DFMT_R5G6B5");
    EXPECT_EQ(SendMessageA(box, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
    EXPECT_EQ(SendMessageA(box, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(box, CB_SETCURSEL, 3, 0), CB_ERR);  // out of range clears it
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), CB_ERR);
    // A selection is set here so the reset below is seen to clear it too.
    SendMessageA(box, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageA(box, CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), CB_ERR);
    // Setting a selection is not the user's pick: nothing is notified.
    EXPECT_TRUE(Commands().empty());
  });
}

TEST_F(DialogManager, TheUsersPicksAndClicksNotifyTheProcedure) {
  const INT_PTR result = Run([](HWND dialog) {
    HWND box = GetDlgItem(dialog, 1004);
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("640 by 480"));
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("800 by 600"));
    // Unlike CB_SETCURSEL, this acts as the user and sends CBN_SELCHANGE to the procedure.
    EXPECT_TRUE(Win32_DialogUserSelect(box, 1));
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(Win32_DialogUserSelect(box, 2));  // no such item
    // FALSE here is the previous state: the box was enabled.
    EXPECT_EQ(EnableWindow(box, FALSE), FALSE);
    EXPECT_EQ(IsWindowEnabled(box), FALSE);
    EXPECT_FALSE(Win32_DialogUserSelect(box, 0));  // disabled
    // TRUE says the box had been disabled.
    EXPECT_EQ(EnableWindow(box, TRUE), TRUE);

    // Radio buttons of a group: the clicked one is checked, its partner unchecked.
    HWND windowed = GetDlgItem(dialog, 1016), full = GetDlgItem(dialog, 1018);
    SendMessageA(windowed, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(Win32_DialogUserClick(full));
    EXPECT_EQ(SendMessageA(full, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(windowed, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(Win32_DialogUserClick(GetDlgItem(dialog, 1004)));  // a combo box is not clicked
    // Recorder ends the dialog with 77 on this click.
    EXPECT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDOK)));
    // Ended: the user can do nothing more.
    EXPECT_FALSE(Win32_DialogUserClick(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_FALSE(Win32_DialogUserClose(dialog));
  });
  EXPECT_EQ(result, 77);
  // Only the three successful user actions notified; the refused select, the combo click and the
  // actions after the end sent nothing.
  ASSERT_EQ(Commands().size(), 3u);
  EXPECT_EQ(Commands()[0], MAKEWPARAM(1004, CBN_SELCHANGE));
  EXPECT_EQ(Commands()[1], MAKEWPARAM(1018, BN_CLICKED));
  EXPECT_EQ(Commands()[2], MAKEWPARAM(IDOK, BN_CLICKED));
  // g_received[0] is WM_INITDIALOG, so [1] is the first WM_COMMAND; its lParam carries the
  // control's handle.
  EXPECT_NE(g_received[1].lParam, 0) << "a notification names its control";
}

TEST_F(DialogManager, ADialogThatIgnoresCancelStillEndsWhenTheDriverIsDone) {
  g_endOnCancel = false;
  // Recorder leaves the Cancel unanswered, yet the dialog still returns IDCANCEL after the driver
  // is done.
  EXPECT_EQ(Run([](HWND) {}), IDCANCEL);
  EXPECT_EQ(Commands(), (std::vector<UINT>{MAKEWPARAM(IDCANCEL, BN_CLICKED)}));
}

TEST_F(DialogManager, EnableWindowOnAWindowTogglesItsDisabledStyle) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "EnableTest";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("EnableTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Returns the previous state: FALSE as the window was enabled.
  EXPECT_EQ(EnableWindow(w, FALSE), FALSE);
  EXPECT_EQ(IsWindowEnabled(w), FALSE);
  // The enabled state is kept in the WS_DISABLED bit of the style.
  EXPECT_NE(GetWindowLongA(w, GWL_STYLE) & WS_DISABLED, 0);
  // Already disabled, so TRUE.
  EXPECT_EQ(EnableWindow(w, FALSE), TRUE);
  EXPECT_EQ(EnableWindow(w, TRUE), TRUE);
  EXPECT_EQ(IsWindowEnabled(w), TRUE);
  EXPECT_EQ(EnableWindow(nullptr, FALSE), FALSE);
  EXPECT_EQ(IsWindowEnabled(nullptr), FALSE);
  Win32_UiReset();
}

TEST(DialogText, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"フォルダ", "フォルダ"},
      {"a\x82\xa0z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},              // Shift-JIS bytes
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE3\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
  };
  // Each byte of an invalid sequence becomes one U+FFFD (EF BF BD): the cut-short E3 81 gives two,
  // the surrogate ED A0 80 gives three, while valid multibyte text passes unchanged.
  for (const auto& c : cases) EXPECT_EQ(kzwin32::ValidUtf8(c.in), c.out) << c.in;
}

}  // namespace

// Test seams of the dialogs: a driver that acts as the user on the dialogs as they run.
//
// Without a display, a dialog runs only while a driver is set: DialogBoxParamA then builds the
// dialog, sends WM_INITDIALOG and calls the driver, and the common dialogs hand their request to
// the file driver instead of showing a chooser. Under a display (GTK) the same drivers are called
// once the dialog is on screen, and their actions are carried out on the widgets, whose signals
// take the user's path to the procedure. Set a driver back to an empty function when done.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win32_types.h"

// Called once per DialogBoxParamA while the dialog runs. A dialog the driver leaves open is closed
// as by its close box (WM_COMMAND with IDCANCEL) and ends as cancelled.
void Win32_DialogDriverSet(std::function<void(HWND dialog)> driver);
// The user picks item index of a combo box (CBN_SELCHANGE follows), clicks a button or radio button
// (BN_CLICKED follows), or closes the dialog. FALSE when the control is disabled, the index is out
// of range, or the dialog is not running.
BOOL Win32_DialogUserSelect(HWND control, int index);
BOOL Win32_DialogUserClick(HWND control);
BOOL Win32_DialogUserClose(HWND dialog);
// TRUE while the dialog is drawn by GTK (not only by a driver).
BOOL Win32_DialogShownOnScreen(HWND dialog);
// Writes a PNG picture of the dialog as drawn; FALSE when it is not on screen.
BOOL Win32_DialogScreenshot(HWND dialog, const char* pngPath);

// What an open, save or folder dialog asks of the user. Folders and paths are the file system's
// own ('/' separators, resolved).
struct Win32_FileDialogRequest {
  enum Kind { kOpen, kSave, kFolder };
  Kind kind = kOpen;
  std::string title;
  std::string folder;                                        // where the dialog starts
  std::string name;                                          // the name filled in at the start (open and save)
  std::vector<std::pair<std::string, std::string>> filters;  // display name, patterns ("*.a;*.b")
  int filterIndex = 0;                                       // of filters, from 0
  bool multiple = false;
  bool overwritePrompt = false;
};

struct Win32_FileDialogAnswer {
  bool accepted = false;
  std::vector<std::string> paths;  // absolute paths of the chosen files, or the chosen folder
  int filterIndex = -1;            // the filter the user left selected; -1: unchanged
};

// Called in place of the user by GetOpenFileNameA, GetSaveFileNameA and SHBrowseForFolderA.
void Win32_FileDialogDriverSet(std::function<Win32_FileDialogAnswer(const Win32_FileDialogRequest&)> driver);

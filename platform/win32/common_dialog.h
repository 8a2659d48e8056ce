// The common dialogs' chooser: what GetOpenFileNameA, GetSaveFileNameA and SHBrowseForFolderA ask
// of the user, answered by a GTK file chooser or by the test driver.
#pragma once

#include <win32_dialog_test.h>
#include <win32_sys.h>

#include <functional>
#include <string>

namespace kzwin32 {

using FileDialogDriver = std::function<Win32_FileDialogAnswer(const Win32_FileDialogRequest&)>;

// Shows a GtkFileChooserDialog for the request and returns what the user chose. When driver is
// set it is called once the chooser is on screen and its answer is carried out on the chooser.
// False when GTK is not available.
bool GtkFileChooserRun(const Win32_FileDialogRequest& request, const FileDialogDriver& driver,
                       Win32_FileDialogAnswer* answer);

// An item list naming one path, the form SHGetPathFromIDListA reads back, allocated for the shell
// allocator's Free; null when the path is too long for an item or memory runs out.
LPITEMIDLIST ItemListOf(const std::string& path);

}  // namespace kzwin32

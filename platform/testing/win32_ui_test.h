// Test seam of the window layer.
#pragma once

#include <string>

#include "win32_types.h"

// Destroys every window, forgets the registered classes, empties the message queue (SDL's
// pending events included), puts the cursor back to its start state and forgets a quit signal
// that came (other threads' message boxes are shown again).
void Win32_UiReset();

// The first child window of parent (in creation order), or null.
HWND Win32_FirstChild(HWND parent);
// What a list box's desktop window shows: its number of rows, the last row and the selected row
// (-1 for none). FALSE when the list box is not drawn (no display).
BOOL Win32_ListBoxShown(HWND listBox, int* rows, std::string* last, int* selected);
// The user closes the window that shows the list box: its holder is posted WM_CLOSE (through the
// desktop window's close box when it is drawn).
BOOL Win32_ListBoxCloseClicked(HWND listBox);

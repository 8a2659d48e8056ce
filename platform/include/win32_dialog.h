// Modal dialogs from the program's dialog templates, their controls, and icon bitmaps.
//
// A dialog is built from a template of this platform's own table (controls with ids, kinds and
// positions in dialog units) and shown through GTK 3 when a display exists. DialogBoxParamA runs
// the dialog procedure modally: WM_INITDIALOG first, then WM_COMMAND with BN_CLICKED or
// CBN_SELCHANGE as the user acts, until the procedure calls EndDialog. Without a display, or for a
// template that does not exist, DialogBoxParamA fails with -1 and the procedure is never called.
// Controls keep their state (items, item data, selection, check, enabled) whether or not they are
// drawn, and answer the combo-box, button and list-box messages below through SendMessageA.
// Texts are UTF-8.
#pragma once

#include "win32_types.h"

// Dialog messages and the notifications the engine's dialogs read.
#define WM_INITDIALOG 0x0110
#define CBN_SELCHANGE 1
#define BN_CLICKED 0

// Combo-box messages and results.
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_FINDSTRINGEXACT 0x0158
#define CB_ERR (-1)

// Button messages and check states.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Shows the dialog of the template (MAKEINTRESOURCE(id) or "#id") and returns the result given to
// EndDialog; -1 when the template does not exist or there is no display to show it on.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam);
#define DialogBoxParam DialogBoxParamA
// Ends a running dialog with result once the procedure returns; FALSE for anything else.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog's control with that id, or null.
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
#define SendDlgItemMessage SendDlgItemMessageA
// Enables or disables a dialog control or a window (WS_DISABLED); returns TRUE when it was
// disabled before. A disabled control ignores the user.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Nothing to register: the common controls are not drawn here.
void InitCommonControls();

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;

// The bitmaps of a standard cursor (LoadCursorA(nullptr, IDC_ARROW) and the other IDC_ shapes),
// as Windows gives them for a monochrome cursor: fIcon FALSE, the hot spot, hbmMask a 1-bit bitmap
// of twice the cursor's height (AND mask above, XOR mask below) and hbmColor null. The caller owns
// the bitmaps and deletes them with DeleteObject. FALSE, with info zeroed, for any other handle
// (icons carry no bitmaps here) and for a null info.
BOOL GetIconInfo(HICON icon, PICONINFO info);

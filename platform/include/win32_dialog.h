// Modal dialogs from resource templates, common controls and icon bitmaps.
//
// There are no dialog templates here and icons carry no bitmaps: DialogBoxParamA fails (-1, as
// for a missing template) and GetIconInfo fails, which the callers already handle.
#pragma once

#include "win32_types.h"

// Dialog messages and the notifications the engine's dialogs read.
#define WM_INITDIALOG 0x0110
#define CBN_SELCHANGE 1
#define BN_CLICKED 0

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// -1: the template does not exist here. The procedure is never called.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam);
#define DialogBoxParam DialogBoxParamA
// FALSE: no dialog is ever shown.
BOOL EndDialog(HWND dialog, INT_PTR result);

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

// FALSE: the cursors and icons of this platform are the desktop's own and have no bitmaps.
BOOL GetIconInfo(HICON icon, PICONINFO info);

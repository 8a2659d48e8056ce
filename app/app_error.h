// The application frame's error boxes: the frame's own result codes, the kinds of box and the text
// shown for each code.
#pragma once

#include <windows.h>

// Framework result codes of the frame's own facility.
#define D3DAPPERR_NODIRECT3D ((HRESULT)0x82000001u)
#define D3DAPPERR_NOCOMPATIBLEDEVICES ((HRESULT)0x82000003u)
#define D3DAPPERR_NOWINDOWABLEDEVICES ((HRESULT)0x82000004u)
#define D3DAPPERR_NOHARDWAREDEVICE ((HRESULT)0x82000005u)
#define D3DAPPERR_HALNOTCOMPATIBLE ((HRESULT)0x82000006u)
#define D3DAPPERR_NOWINDOWEDHAL ((HRESULT)0x82000007u)
#define D3DAPPERR_NODESKTOPHAL ((HRESULT)0x82000008u)
#define D3DAPPERR_NOHALTHISMODE ((HRESULT)0x82000009u)
#define D3DAPPERR_NONZEROREFCOUNT ((HRESULT)0x8200000Au)
#define D3DAPPERR_MEDIANOTFOUND ((HRESULT)0x8200000Bu)
#define D3DAPPERR_RESETFAILED ((HRESULT)0x8200000Cu)
#define D3DAPPERR_NULLREFDEVICE ((HRESULT)0x8200000Du)

enum APP_ERROR_KIND {
  APP_ERROR_WARNING = 0,
  APP_ERROR_MUST_EXIT = 1,
  APP_ERROR_SWITCHED_TO_REF = 2,
};

// Shows the frame's error box for a code and returns the code. After a must-exit box, later calls
// show nothing.
HRESULT App_ErrorShow(HRESULT code, int kind);
// The text of a code's box.
const char* App_ErrorText(HRESULT code);

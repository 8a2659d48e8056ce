// The Direct3D application frame: the Direct3D object, the enumeration, the main window, the
// initial settings, the device's creation with the fallback to the reference rasteriser, its
// release, and the error boxes.
#pragma once

#include <windows.h>
#include <d3d9.h>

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

// Kinds of error boxes.
enum APP_ERROR_KIND {
  APP_ERROR_WARNING = 0,
  APP_ERROR_MUST_EXIT = 1,
  APP_ERROR_SWITCHED_TO_REF = 2,
};

// Creates the Direct3D object, the enumeration, the main window, the initial settings and the
// device; on failure shows the code's box (must exit), releases the Direct3D object and returns
// the code.
HRESULT App_Create(HINSTANCE instance);
// Creates the device from DeviceSettings, falling back to the reference rasteriser (windowed)
// when the hardware device cannot be created.
HRESULT App_DeviceCreate();
// Releases the text font and the device objects, then the device.
void App_DeviceRelease();
// Restores the device objects and sets the default projection.
HRESULT App_DeviceRestore();
HRESULT App_DeviceObjectsInit();
HRESULT App_DeviceObjectsInvalidate();
HRESULT App_DeviceObjectsDelete();
// Releases the Direct3D object (null after, so a second call does nothing).
void App_Direct3DRelease();
void App_PresentParamsBuild();
void App_WindowStyleAdjust();
HRESULT App_SettingsChoose();
bool App_FullscreenModeFind(bool requireHal, bool requireRef);
bool App_WindowedModeFind(bool requireHal, bool requireRef);
void App_DesktopSizeGet(int* width, int* height);
bool App_DeviceConfirm(const D3DCAPS9* caps, DWORD behaviourFlags, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat);
bool App_DeviceConfirmFlags(const D3DCAPS9* caps, int vertexProcessing, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat);
// The behaviour flags of a vertex-processing type (without the multithreaded flag).
DWORD App_BehaviourFlags(int vertexProcessing);
// The device text: device type, vertex-processing kind and, for a HAL device, the adapter's
// description; at most 89 characters.
void App_DeviceTextBuild(char* out, int size, D3DDEVTYPE type, DWORD behaviourFlags,
                         const char* description);
// Shows the frame's error box for a code and returns the code. After a must-exit box, later calls
// show nothing.
HRESULT App_ErrorShow(HRESULT code, int kind);
// The text of a code's box.
const char* App_ErrorText(HRESULT code);
// Whether the device exists.
bool App_DeviceExists();
// Reads the back buffer's description into D3DApp.BackBufferDesc (nothing without a device).
void App_BackBufferDescRead();
// Shows the device's cursor (full screen with its cursor shown).
void App_DeviceCursorShow();
// Moves the device's cursor.
void App_DeviceCursorMove(int x, int y);
// Makes the device cursor from the window class's cursor and clips the cursor as the settings ask;
// after every device creation and reset.
void App_CursorApply();

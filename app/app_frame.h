// The Direct3D application frame: the Direct3D object, the enumeration, the main window, the
// device's creation with the fallback to the reference rasteriser, and its release. The error
// boxes (app/app_error.h) and the search for the initial settings (app/app_settings.h) come
// with it.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "app/app_error.h"
#include "app/app_settings.h"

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
// The device objects (the texture font) follow the device in three steps.
// Init: the device has just been created, before App_DeviceRestore; makes what survives a reset.
// Invalidate: the device still exists and is about to be reset or released, or its restore has
// just failed; frees what a reset cannot keep (default-pool objects), so the reset can succeed.
// Delete: the device still exists and its objects are invalidated (or were never restored), right
// before the device is released; frees what Init made.
HRESULT App_DeviceObjectsInit();
HRESULT App_DeviceObjectsInvalidate();
HRESULT App_DeviceObjectsDelete();
// Releases the Direct3D object (null after, so a second call does nothing).
void App_Direct3DRelease();
void App_PresentParamsBuild();
void App_WindowStyleAdjust();
bool App_DeviceConfirm(const D3DCAPS9* caps, DWORD behaviourFlags, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);
bool App_DeviceConfirmFlags(const D3DCAPS9* caps, int vertexProcessing, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat);
// The behaviour flags of a vertex-processing type (without the multithreaded flag).
DWORD App_BehaviourFlags(int vertexProcessing);
// The device text: device type, vertex-processing kind and, for a HAL device, the adapter's
// description; at most 89 characters.
void App_DeviceTextBuild(char* out, int size, D3DDEVTYPE type, DWORD behaviourFlags, const char* description);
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

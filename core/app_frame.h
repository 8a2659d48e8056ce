// The Direct3D application frame: the device's creation and release, error boxes.
#pragma once

#include <windows.h>

// Releases the text font and the device objects, then the device.
void App_DeviceRelease();
// Releases the Direct3D object.
void App_Direct3DRelease();
// Shows the frame's error box for a code; kind 0 warning, 1 must exit, 2 reference rasteriser.
HRESULT App_ErrorShow(HRESULT code, int kind);
// Whether the device exists.
bool App_DeviceExists();
// Shows the device's cursor (full screen with its cursor shown).
void App_DeviceCursorShow();
// Moves the device's cursor.
void App_DeviceCursorMove(int x, int y);

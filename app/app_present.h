// Device reset, render and present, statistics and display-mode switches.
#pragma once

#include <windows.h>

// Resets the device after a loss, a size change or new present parameters. The render targets are
// released before the reset and re-created (slot 0 marked dirty) after it. A failed reset marks
// the device lost, so the next passes try again.
HRESULT App_DeviceReset();
HRESULT App_DeviceResetCall();
// Takes a new client size as the back-buffer size and resets the device once.
HRESULT App_SizeChange();
// Switches between windowed and full screen; the windowed rectangle is saved when full screen is
// entered and restored when it is left. S_FALSE, with the device left as it is, when the settings
// hold no combination for the other mode. The device is reset, or made anew (App_DeviceRecreate)
// when the other mode's combination is of another adapter or device type.
HRESULT App_FullscreenToggle();
// Goes back to windowed mode on a device made anew (App_DeviceRecreate).
HRESULT App_WindowedForce();
// Runs the device-settings dialog and makes the device anew with its choice (App_DeviceRecreate).
HRESULT App_DeviceSelect();
// Renders and presents one frame, with device-loss handling and the AVI frame.
void App_RenderPresent();
// Renders and presents for WM_PAINT while paused and windowed.
void App_Paint();
// Once per rendered frame: the frame rate and the statistics text.
void Stats_Update();
// A reduced form of the present parameters.
void App_PresentParamsSimple();
// While recording: the back buffer's top-left 1280 x 720 pixels (clipped to the image) from the
// file "avi.bmp" written by Screen_Save go into the recorder's frame, which is then appended.
void App_AviFrameCapture();

// Device reset, render and present, display-mode switches.
#pragma once

#include <windows.h>

// Resets the device after a loss, a size change or new present parameters.
HRESULT App_DeviceReset();
// Renders and presents one frame, with device-loss handling and the AVI frame.
void App_RenderPresent();
// Renders and presents for WM_PAINT while paused and windowed.
void App_Paint();
HRESULT App_FullscreenToggle();
// Runs the device-settings dialog and re-creates the device with its choice.
HRESULT App_DeviceSelect();

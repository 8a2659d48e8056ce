// The search for the initial device settings over the enumeration: the best windowed and the best
// full-screen combination, each written into its set of D3DApp.DeviceSettings.
#pragma once

#include <windows.h>

// Runs both searches, the windowed one last, so the settings start windowed when it succeeds;
// full screen when the start-full-screen flag asks for it and a full-screen setting exists, or
// when only a full-screen setting exists. D3DAPPERR_NOCOMPATIBLEDEVICES when neither exists.
HRESULT App_SettingsChoose();
// The best combination of each mode (only HAL devices with requireHal, only REF devices with
// requireRef) becomes that mode's set of the settings, and the settings switch to that mode.
// False, with the settings as they were, when no combination qualifies.
bool App_FullscreenModeFind(bool requireHal, bool requireRef);
bool App_WindowedModeFind(bool requireHal, bool requireRef);
// The default adapter's desktop size (zeros without a Direct3D object).
void App_DesktopSizeGet(int* width, int* height);

// Entry points of this folder that the window procedure and the main loop call before their
// modules exist.
#include "core/app_frame.h"
#include "core/app_present.h"
#include "core/kz.h"

void App_DeviceRelease() {}
void App_Direct3DRelease() {}
HRESULT App_ErrorShow(HRESULT code, int kind) { return code; }
bool App_DeviceExists() { return false; }
void App_DeviceCursorShow() {}
void App_DeviceCursorMove(int x, int y) {}

HRESULT App_DeviceReset() { return S_OK; }
void App_RenderPresent() {}
void App_Paint() {}
HRESULT App_FullscreenToggle() { return S_OK; }
HRESULT App_DeviceSelect() { return S_OK; }

void KZ_Lib::LIBRARY::App_WindowSizeUpdate() {}

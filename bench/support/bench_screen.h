// The device of the benchmarks that draw on the screen: headless, 1280 × 720, windowed, presenting
// at once, and made the engine's device.
#pragma once

#include <d3d9.h>

// Creates the device on d3d, sets D3DDevice and D3DApp's back-buffer description; null when the
// device cannot be made.
IDirect3DDevice9* Bench_ScreenDeviceCreate(IDirect3D9* d3d);

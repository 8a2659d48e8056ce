// A 64 × 64 windowed device of the recording device, for benchmarks that need a device to load
// through but draw nothing. Its destructor releases the device and puts the real factory back.
#pragma once

#include <d3d9.h>
#include <d3d9_test.h>

struct BenchRecordingDevice {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;

  BenchRecordingDevice() {
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
  }
  ~BenchRecordingDevice() {
    if (device) device->Release();
    if (d3d) d3d->Release();
    D3D9_FactoryOverride(nullptr);
    D3D9_RecordingReset();
  }
  BenchRecordingDevice(const BenchRecordingDevice&) = delete;
  BenchRecordingDevice& operator=(const BenchRecordingDevice&) = delete;
};

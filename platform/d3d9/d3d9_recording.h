// What the parts of the recording implementation share: d3d9_recording.cpp keeps the script, the
// recorded calls, the injected device loss and the Direct3D object; d3d9_recording_device.cpp is
// the device and d3d9_recording_resources.cpp the objects it hands out.
#pragma once

#include "d3d9/d3d9_device.h"

namespace kzd3d9 {

// True when the script denies the format to every check and to resource creation.
bool RecordingDenies(D3DFORMAT format);
// Takes a pending D3D9_InjectDeviceLost: true once per injection, with its count of
// D3DERR_DEVICELOST answers.
bool TakeInjectedLoss(int* lostReports);

// Makes the recording device's objects: the shared classes, with their calls recorded.
const ObjectFactory& RecordingObjectFactory();

DeviceBase* NewRecordingDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                               const D3DCAPS9& caps, const D3DDISPLAYMODE& mode);

}  // namespace kzd3d9

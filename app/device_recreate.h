// The device made anew under a loaded scene (a switch to another adapter or device type, the
// forced return to windowed mode, the device-settings dialog): a new device has none of the old
// one's resources, and refuses them, so everything the engine holds of the old device is made
// again on the new one.
#pragma once

#include <windows.h>

// Releases the device and creates it again from DeviceSettings (App_DeviceRelease,
// App_DeviceCreate), and gives App_DeviceCreate's result. What a reset releases (effects, the
// shader path's targets, the render targets, the text fonts, the bump-mapping declaration and
// ground) is released first and made again as after a reset: the render targets at once, the rest
// when next used. What survives a reset (the managed textures and buffers of the models, both
// image tables, the KZB objects, part animations, KZO parts, tile maps, the null texture, the toon
// ramp, the shadow's quad and blob) is copied onto the new device, each resource once however many
// holders share it. The loader thread finishes the model it is loading first and takes no other
// until the new device is there. Main thread, Model3Lock not held.
HRESULT App_DeviceRecreate();

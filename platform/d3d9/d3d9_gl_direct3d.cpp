// The GL Direct3D object (placeholder until the GL device lands).
#include "d3d9_device.h"

namespace kzd3d9 {
IDirect3D9* CreateGlDirect3D(UINT) { return nullptr; }
}  // namespace kzd3d9

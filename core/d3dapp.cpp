// The Direct3D application frame's state record.
#include "core/d3dapp.h"

D3DAPP_STATE D3DApp;
IDirect3DDevice9* D3DDevice = nullptr;

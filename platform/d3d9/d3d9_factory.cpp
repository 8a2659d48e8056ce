// Direct3DCreate9: the GL implementation unless a test installed another factory.
#include <d3d9_test.h>

#include <atomic>

namespace kzd3d9 {
IDirect3D9* CreateGlDirect3D(UINT sdkVersion);  // d3d9_gl_direct3d.cpp
}

static std::atomic<IDirect3D9* (*)(UINT)> gFactory{nullptr};

void D3D9_FactoryOverride(IDirect3D9* (*create)(UINT sdkVersion)) { gFactory.store(create); }

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  IDirect3D9* (*create)(UINT) = gFactory.load();
  if (create) return create(sdkVersion);
  return kzd3d9::CreateGlDirect3D(sdkVersion);
}

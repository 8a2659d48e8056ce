// The texture font of the application frame.
#include "render/texture_font.h"

#include "core/d3dapp.h"

#include <cstdio>

// Stand-in, replaced by the texture alphabet's font: it keeps its face, height, flags and device
// and draws nothing.
CTextureFont::CTextureFont(const char* face, int height, unsigned flags) : Height(height), Flags(flags) {
  std::snprintf(Face, sizeof Face, "%s", face ? face : "");
}
CTextureFont::~CTextureFont() {
  OnDeviceLost();
  ReleaseDeviceObjects();
}
HRESULT CTextureFont::CreateDeviceObjects(IDirect3DDevice9* device) {
  Device = device;
  return S_OK;
}
HRESULT CTextureFont::OnDeviceReset() { return Device ? S_OK : E_FAIL; }
HRESULT CTextureFont::OnDeviceLost() { return S_OK; }
HRESULT CTextureFont::ReleaseDeviceObjects() {
  Device = nullptr;
  return S_OK;
}

void App_FontDelete() {
  delete D3DApp.TextureFont;
  D3DApp.TextureFont = nullptr;
}

// Entry points of this folder that the engine calls before their modules exist.
#include "core/d3dapp.h"
#include "render/bump_map.h"
#include "render/image_table.h"
#include "render/npatch.h"
#include "render/render_settings.h"
#include "render/shader_targets.h"
#include "render/shadow.h"
#include "render/text_queue.h"
#include "render/texture.h"
#include "render/texture_font.h"

#include <cstdio>

bool NPatch_TablesInit() { return true; }
void NPatch_TablesFree() {}

void Shadow_QuadSet() {}
void Shadow_BlobDraw() {}
void Shadow_PlanarDraw() {}
void Shadow_StencilDraw() {}
void Toon_TexMatrixSet() {}

// Until the shader path exists a shader frame draws no 3D image.
void RenderHLSL() {}

CTextureFont::CTextureFont(const char* face, int height, unsigned flags)
    : Height(height), Flags(flags) {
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

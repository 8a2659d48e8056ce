// Entry points of this folder that the engine calls before their modules exist.
#include "core/d3dapp.h"
#include "render/bump_map.h"
#include "render/frame_render.h"
#include "render/image_table.h"
#include "render/model_renderer.h"
#include "render/npatch.h"
#include "render/render_settings.h"
#include "render/shadow.h"
#include "render/text_queue.h"
#include "render/texture.h"
#include "render/texture_font.h"

#include <cstdio>

// The model renderer's construction, counters, blend-mode routines and shader release, until the
// model renderer exists.
MODEL_RENDERER::MODEL_RENDERER() {}
MODEL_RENDERER::~MODEL_RENDERER() {}
void Shader_Release() {}
int BlendMode = 0;

void Blend_ModeSet(int mode) { BlendMode = mode; }

void Blend_ModeApply() {
  if (!D3DDevice) return;
  DWORD op, src, dest;
  switch (BlendMode) {
    case 0: op = D3DBLENDOP_ADD, src = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA; break;
    case 1: op = D3DBLENDOP_ADD, src = D3DBLEND_SRCALPHA, dest = D3DBLEND_ONE; break;
    case 2: op = D3DBLENDOP_REVSUBTRACT, src = D3DBLEND_SRCALPHA, dest = D3DBLEND_ONE; break;
    case 3: op = D3DBLENDOP_ADD, src = D3DBLEND_ONE, dest = D3DBLEND_ONE; break;
    default: return;
  }
  D3DDevice->SetRenderState(D3DRS_BLENDOP, op);
  D3DDevice->SetRenderState(D3DRS_SRCBLEND, src);
  D3DDevice->SetRenderState(D3DRS_DESTBLEND, dest);
}

int Render_TriangleCountGet() { return ModelRenderer.TrianglesDrawn; }

bool NPatch_TablesInit() { return true; }
void NPatch_TablesFree() {}

void Shadow_QuadSet() {}

void RenderFrame() {}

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

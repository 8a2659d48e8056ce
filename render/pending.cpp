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

void Fade_LevelSet(float level) {}
void RenderTarget_ReleaseAll() {}
void RenderTarget_CreateAll() {}
void RenderTarget_DirtySet(int slot) {}

MODEL_RENDERER::MODEL_RENDERER() {}
MODEL_RENDERER::~MODEL_RENDERER() {}
void Shader_Release() {}

IMAGE_HANDLE_TABLE::IMAGE_HANDLE_TABLE() {
  for (int& h : Handles) h = -1;
}
void Image_ReleaseAll() {}

bool Texture_NullLoad() { return true; }
bool Texture_ToonLoad() { return false; }

TEXT_QUEUE::~TEXT_QUEUE() {}
void Font_Create(float size) {}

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

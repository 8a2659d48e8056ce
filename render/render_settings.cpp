// Render targets and the light, ambient and fade settings.
#include "render/render_settings.h"

#include "core/d3dapp.h"
#include "core/kz.h"

// Zero-initialised: every slot starts undefined, with size 0 and null texture and surface.
RENDER_TARGET_SLOT RenderTargets[RENDER_TARGET_COUNT] = {};
RECT RenderTargetRect = {};

namespace {

// -1 differs from any level in 0..1, so the first Fade_LevelSet always stores its level.
float FadeCache = -1.0f;

bool SlotValid(int slot) { return slot >= 0 && slot < RENDER_TARGET_COUNT; }

}  // namespace

int RenderTarget_Define(int slot, int a, int b) {
  if (!SlotValid(slot)) return -1;
  RENDER_TARGET_SLOT& s = RenderTargets[slot];
  s.A = a;
  s.B = b;
  // The size is read from RenderTargetRect at definition time. Later changes to the rect affect a
  // slot only when it is defined again.
  s.Width = RenderTargetRect.right - RenderTargetRect.left;
  s.Height = RenderTargetRect.bottom - RenderTargetRect.top;
  s.Defined = 1;
  s.Dirty = 0;
  RenderTarget_Create(slot);
  return slot;
}

void RenderTarget_Create(int slot) {
  if (!D3DDevice || !SlotValid(slot)) return;
  // Releasing first means re-creating a slot, as after a device reset, drops the old texture and
  // surface before making new ones.
  RenderTarget_Release(slot);
  RENDER_TARGET_SLOT& s = RenderTargets[slot];
  s.Created = 0;
  if (s.Width <= 0 || s.Height <= 0) return;
  // On failure the texture is forced back to null, so the surface stays null from the release
  // above.
  if (FAILED(D3DDevice->CreateTexture(static_cast<UINT>(s.Width), static_cast<UINT>(s.Height), 1, D3DUSAGE_RENDERTARGET,
                                      D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s.Texture, nullptr)))
    s.Texture = nullptr;
  // GetSurfaceLevel adds a reference, which RenderTarget_Release drops separately from the
  // texture's.
  if (s.Texture) s.Texture->GetSurfaceLevel(0, &s.Surface);
}

// Only the GPU objects are dropped; Defined, A, B and the size remain, so RenderTarget_Create can
// rebuild the same slot.
void RenderTarget_Release(int slot) {
  if (!SlotValid(slot)) return;
  RENDER_TARGET_SLOT& s = RenderTargets[slot];
  if (s.Surface) s.Surface->Release();
  s.Surface = nullptr;
  if (s.Texture) s.Texture->Release();
  s.Texture = nullptr;
}

void RenderTarget_CreateAll() {
  // Undefined slots keep size 0 and so get no texture here.
  for (int i = 0; i < RENDER_TARGET_COUNT; ++i) RenderTarget_Create(i);
}

void RenderTarget_ReleaseAll() {
  for (int i = 0; i < RENDER_TARGET_COUNT; ++i) RenderTarget_Release(i);
}

void RenderTarget_DirtySet(int slot) {
  if (SlotValid(slot)) RenderTargets[slot].Dirty = 1;
}

bool Light_PositionSet(float x, float y, float z) {
  SceneLight.Position[0] = x;
  SceneLight.Position[1] = y;
  SceneLight.Position[2] = z;
  return true;
}

bool Light_PositionSetA(float x, float y, float z) { return Light_PositionSet(x, y, z); }

bool Light_ColorSet(float r, float g, float b) {
  SceneLight.Color[0] = r;
  SceneLight.Color[1] = g;
  SceneLight.Color[2] = b;
  return true;
}

void Light_AmbientSet(float r, float g, float b) {
  KZ.Ambient[0] = r;
  KZ.Ambient[1] = g;
  KZ.Ambient[2] = b;
}

void Light_TargetSet(float x, float y, float z) {
  SysState.LightTarget[0] = x;
  SysState.LightTarget[1] = y;
  SysState.LightTarget[2] = z;
}

void Light_ShadowMapFlagSet(uint8_t flag) { SysState.ShadowMap = flag != 0; }

void Light_EnableSet(uint8_t enable) {
  // The byte is passed unchanged as the LIGHTING value, so any nonzero value enables lighting.
  if (D3DDevice) D3DDevice->SetRenderState(D3DRS_LIGHTING, enable);
}

bool Light_Reserved1(int) { return false; }
bool Light_Reserved2(int) { return false; }

void Fade_LevelSet(float level) {
  // An exact float comparison: only a bit-equal repeat is skipped.
  if (level == FadeCache) return;
  FadeCache = level;
  SceneLight.FadeLevel = level;
}

// The render targets of the shader path, created on the first frame with the shader mode on and
// released at every device reset.
#include "render/shader_targets.h"

#include "core/d3dapp.h"
#include "core/kz.h"

// Built gates Build: it is set when building starts and cleared only by ShaderTargets_Release.
SHADER_TARGETS ShaderTargets;
// Every target is a square of this side; Build resets it to 1024 each time.
int ShaderTexSize = 1024;

namespace {

template <class T>
void ReleaseRef(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

IDirect3DTexture9* TargetCreate(D3DFORMAT format) {
  IDirect3DTexture9* t = nullptr;
  // One mip level in the default pool, so each target must be released before a device reset.
  // Returns null on failure.
  if (FAILED(D3DDevice->CreateTexture(ShaderTexSize, ShaderTexSize, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                      &t, nullptr)))
    return nullptr;
  return t;
}

IDirect3DSurface9* DepthCreate(D3DFORMAT format) {
  IDirect3DSurface9* s = nullptr;
  if (FAILED(D3DDevice->CreateDepthStencilSurface(ShaderTexSize, ShaderTexSize, format, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                  &s, nullptr)))
    return nullptr;
  return s;
}

// Null for a null texture or a failed call; the returned surface holds its own reference.
IDirect3DSurface9* LevelZero(IDirect3DTexture9* t) {
  IDirect3DSurface9* s = nullptr;
  if (!t || FAILED(t->GetSurfaceLevel(0, &s))) return nullptr;
  return s;
}

void Build() {
  SHADER_TARGETS& st = ShaderTargets;
  // Built is set before anything is created, so a failed creation is not retried until
  // ShaderTargets_Release clears it.
  st.Built = 1;
  KZ.Log_Print("Shader 初期化");
  ShaderTexSize = 1024;
  KZ.Log_Print("Shader TexSize %d×%d", ShaderTexSize, ShaderTexSize);
  for (int i = 0; i < SHADER_COLOR_TARGETS; ++i) {
    ReleaseRef(st.ColorSurface[i]);
    ReleaseRef(st.Color[i]);
    st.Color[i] = TargetCreate(D3DFMT_A8R8G8B8);
    st.ColorSurface[i] = LevelZero(st.Color[i]);
  }
  ReleaseRef(st.Depth);
  st.Depth = DepthCreate(D3DFMT_D24X8);
  ReleaseRef(st.ShadowMapSurface);
  ReleaseRef(st.ShadowMap);
  KZ.Log_Print("ShadowMap D3DFMT_R32F");
  // Falls back from R32F to R16F and otherwise leaves the shadow map null; ShaderTargets_Create
  // does not check it.
  st.ShadowMap = TargetCreate(D3DFMT_R32F);
  if (!st.ShadowMap) {
    KZ.Log_Print("ShadowMap D3DFMT_R16F");
    st.ShadowMap = TargetCreate(D3DFMT_R16F);
    if (!st.ShadowMap) KZ.Log_Print("ShadowMap 未対応");
  }
  st.ShadowMapSurface = LevelZero(st.ShadowMap);
  ReleaseRef(st.ShadowDepth);
  st.ShadowDepth = DepthCreate(D3DFMT_D16);
  ReleaseRef(st.Cube);
  if (FAILED(D3DDevice->CreateCubeTexture(ShaderTexSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &st.Cube, nullptr)))
    st.Cube = nullptr;
}

}  // namespace

bool ShaderTargets_Create() {
  if (!D3DDevice) return false;
  // Only the colour surfaces and the depth surface decide the result; the shadow map, shadow depth
  // and cube may be null when it returns true.
  if (!ShaderTargets.Built) Build();
  for (int i = 0; i < SHADER_COLOR_TARGETS; ++i)
    if (!ShaderTargets.ColorSurface[i]) {
      KZ.Log_Print("Shader RenderTarget %d 作成失敗 固定機能で描画します", i);
      return false;
    }
  if (!ShaderTargets.Depth) {
    KZ.Log_Print("Shader DepthStencil 作成失敗 固定機能で描画します");
    return false;
  }
  return true;
}

void ShaderTargets_Release() {
  SHADER_TARGETS& st = ShaderTargets;
  // Clearing Built makes the next ShaderTargets_Create build every target again.
  st.Built = 0;
  for (int i = 0; i < SHADER_COLOR_TARGETS; ++i) {
    ReleaseRef(st.ColorSurface[i]);
    ReleaseRef(st.Color[i]);
  }
  ReleaseRef(st.Depth);
  ReleaseRef(st.ShadowMapSurface);
  ReleaseRef(st.ShadowMap);
  ReleaseRef(st.ShadowDepth);
  ReleaseRef(st.Cube);
}

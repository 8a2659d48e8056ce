// The state a device keeps (render, texture-stage and sampler states, transforms, viewport,
// material, lights and resource bindings), the mask a state block holds of it, and the Direct3D 9
// defaults. Plain records: the device owns the references its resource pointers hold.
#pragma once

#include <d3d9.h>

#include <array>
#include <bitset>
#include <map>

namespace kzd3d9 {

constexpr int kMaxStages = 8;     // fixed-function texture stages
constexpr int kMaxSamplers = 16;  // samplers (and texture bindings) of effect programs
constexpr int kMaxStreams = 8;
constexpr int kMaxWorld = 4;       // world matrices kept (vertex blending)
constexpr int kMaxClipPlanes = 6;  // user clip planes (D3DRS_CLIPPLANEENABLE bits 0-5)

// Transform slots: view, projection, texture 0-7, world 0-3.
enum TransformSlot {
  kTransView = 0,
  kTransProj = 1,
  kTransTex0 = 2,
  kTransWorld0 = 10,
  kTransCount = 14,
};
int TransformSlotOf(D3DTRANSFORMSTATETYPE state);  // -1 for transforms that are not kept

struct StreamBinding {
  IDirect3DVertexBuffer9* buffer = nullptr;
  UINT offset = 0;
  UINT stride = 0;
};

struct LightSlot {
  D3DLIGHT9 light{};
  bool enabled = false;
};

// Every value the device keeps. Resource pointers hold a reference while set.
struct DeviceState {
  DWORD rs[D3D9_RENDERSTATE_COUNT];
  DWORD tss[kMaxStages][D3D9_TEXTURESTAGESTATE_COUNT];
  DWORD samp[kMaxSamplers][D3D9_SAMPLERSTATE_COUNT];
  D3DMATRIX transforms[kTransCount];
  D3DVIEWPORT9 viewport{};
  RECT scissor{};                                     // the scissor test's rectangle
  std::array<float, 4> clipPlanes[kMaxClipPlanes]{};  // a, b, c, d: ax + by + cz + dw >= 0 is kept
  D3DMATERIAL9 material{};
  std::map<DWORD, LightSlot> lights;
  IDirect3DBaseTexture9* textures[kMaxSamplers] = {};
  StreamBinding streams[kMaxStreams];
  IDirect3DIndexBuffer9* indices = nullptr;
  DWORD fvf = 0;
  IDirect3DVertexDeclaration9* decl = nullptr;
};

// Which parts of a DeviceState a state block holds.
struct StateMask {
  std::bitset<D3D9_RENDERSTATE_COUNT> rs;
  std::bitset<kMaxStages * D3D9_TEXTURESTAGESTATE_COUNT> tss;
  std::bitset<kMaxSamplers * D3D9_SAMPLERSTATE_COUNT> samp;
  std::bitset<kTransCount> transforms;
  bool viewport = false;
  bool scissor = false;
  std::bitset<kMaxClipPlanes> clipPlanes;
  bool material = false;
  std::map<DWORD, bool> lights;  // light index -> its parameters are held (its enable always is)
  std::bitset<kMaxSamplers> textures;
  std::bitset<kMaxStreams> streams;
  bool indices = false;
  bool vertexFormat = false;  // FVF or declaration
};

// The D3D9 defaults of render, stage and sampler states. zEnable is D3DZB_TRUE when the present
// parameters ask for an automatic depth-stencil surface.
void SetDefaultStates(DeviceState* state, bool zEnable);

void SetIdentity(D3DMATRIX* matrix);

// Points a binding at value, taking a reference to it and dropping the one the old value held.
template <class T>
void Rebind(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// Drops every resource reference a state holds (textures, streams, indices, declaration).
void ReleaseBindings(DeviceState* state);

}  // namespace kzd3d9

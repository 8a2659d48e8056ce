// The state calls of the shared device: validation of the public setters and getters, and the
// value setters both the public calls and state blocks go through.
#include <cstring>

#include "d3d9/d3d9_device.h"

namespace kzd3d9 {

// ---- Value setters ----
// Between BeginStateBlock and EndStateBlock a setter writes into the open block and marks the value
// held; otherwise it writes the device state, marks the GL side dirty and moves the generation of
// the uniform group the value belongs to.

template <DeviceBase::SameValue same, class Slot, class Held, class T>
void DeviceBase::Store(Slot slotOf, Held markHeld, const T& value, uint32_t dirty, uint32_t* gen) {
  // Recording path: the value goes into the block's own DeviceState, which starts from the
  // defaults, and the mask bit decides whether Capture and Apply ever touch it. The device state,
  // its dirty bits and the generations stay as they are until the block is applied.
  if (openBlock_) {
    slotOf(openBlock_->values) = value;
    markHeld(openBlock_->mask);
    return;
  }
  // With SameValue::Skip an equal value returns before anything is marked, so repeating a render
  // state costs no GL work. SameValue::Store always writes, marks dirty and moves the generation,
  // even when the value is unchanged.
  T& slot = slotOf(state_);
  if constexpr (same == SameValue::Skip)
    if (slot == value) return;
  slot = value;
  dirty_ |= dirty;
  // A null gen means the value has no uniform group. A dirty of 0 (scissor) also sets no bit, so
  // then only the stored value changes.
  if (gen) ++*gen;
}

void DeviceBase::SetRenderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
  // The state index is below D3D9_RENDERSTATE_COUNT: SetRenderState checks it, and state blocks
  // pass only indices that have a mask bit.
  Store<SameValue::Skip>([state](DeviceState& s) -> DWORD& { return s.rs[state]; },
                         [state](StateMask& m) { m.rs.set(state); }, value, kDirtyRenderStates, &genRenderStates_);
}

void DeviceBase::SetStageStateValue(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  // Stage states are flattened into the mask as stage * D3D9_TEXTURESTAGESTATE_COUNT + type, the
  // same layout CaptureFrom and ApplyTo test. They have no generation, only kDirtyStageStates.
  Store<SameValue::Skip>([=](DeviceState& s) -> DWORD& { return s.tss[stage][type]; },
                         [=](StateMask& m) { m.tss.set(stage * D3D9_TEXTURESTAGESTATE_COUNT + type); }, value,
                         kDirtyStageStates, nullptr);
}

void DeviceBase::SetSamplerValue(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  // Samplers use the same flattening, sampler * D3D9_SAMPLERSTATE_COUNT + type, and likewise move
  // no generation.
  Store<SameValue::Skip>([=](DeviceState& s) -> DWORD& { return s.samp[sampler][type]; },
                         [=](StateMask& m) { m.samp.set(sampler * D3D9_SAMPLERSTATE_COUNT + type); }, value,
                         kDirtySamplers, nullptr);
}

void DeviceBase::SetTransformValue(int slot, const D3DMATRIX& matrix) {
  // The slot picks the dirty bit and generation: 0 is view, 1 is projection, 10 and above is
  // world, and everything else (texture slots 2 to 9) keeps the texture-matrix defaults. For
  // example, slot 11 (world 1) sets kDirtyWorld and moves genWorld_, while slot 5 sets
  // kDirtyTexMatrices and moves genTexMatrices_.
  uint32_t dirty = kDirtyTexMatrices;
  uint32_t* gen = &genTexMatrices_;
  if (slot == kTransView) {
    dirty = kDirtyView;
    gen = &genView_;
  } else if (slot == kTransProj) {
    dirty = kDirtyProj;
    gen = &genProj_;
  } else if (slot >= kTransWorld0) {
    dirty = kDirtyWorld;
    gen = &genWorld_;
  }
  Store<SameValue::Store>([slot](DeviceState& s) -> D3DMATRIX& { return s.transforms[slot]; },
                          [slot](StateMask& m) { m.transforms.set(slot); }, matrix, dirty, gen);
}

void DeviceBase::SetViewportValue(const D3DVIEWPORT9& viewport) {
  // No bounds check is done here. SetViewport checks against the render target, but a state block
  // applies its held viewport directly.
  Store<SameValue::Store>([](DeviceState& s) -> D3DVIEWPORT9& { return s.viewport; },
                          [](StateMask& m) { m.viewport = true; }, viewport, kDirtyViewport, &genViewport_);
}

// The GL device compares the scissor rectangle at every draw; the planes move by generation.
void DeviceBase::SetScissorValue(const RECT& rect) {
  Store<SameValue::Store>([](DeviceState& s) -> RECT& { return s.scissor; }, [](StateMask& m) { m.scissor = true; },
                          rect, 0, nullptr);
}

void DeviceBase::SetClipPlaneValue(DWORD index, const std::array<float, 4>& plane) {
  // Clip planes move genClipPlanes_ but set no dirty bit. The index must be below kMaxClipPlanes;
  // SetClipPlane and the block loops keep it there.
  Store<SameValue::Store>([index](DeviceState& s) -> std::array<float, 4>& { return s.clipPlanes[index]; },
                          [index](StateMask& m) { m.clipPlanes.set(index); }, plane, 0, &genClipPlanes_);
}

void DeviceBase::SetMaterialValue(const D3DMATERIAL9& material) {
  Store<SameValue::Store>([](DeviceState& s) -> D3DMATERIAL9& { return s.material; },
                          [](StateMask& m) { m.material = true; }, material, kDirtyMaterial, &genMaterial_);
}

void DeviceBase::SetLightValue(DWORD index, const D3DLIGHT9& light) {
  // lights[index] creates the slot for a new index with enabled false, so SetLight alone never
  // turns a light on.
  Store<SameValue::Store>([index](DeviceState& s) -> D3DLIGHT9& { return s.lights[index].light; },
                          [index](StateMask& m) { m.lights[index] = true; }, light, kDirtyLights, &genLights_);
}

// The light a LightEnable of an index never set gets: white, directional, along +z.
static D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  l.Direction = {0.0f, 0.0f, 1.0f};
  return l;
}

void DeviceBase::SetLightEnableValue(DWORD index, bool enable) {
  if (openBlock_) {
    // A block that enables a light it does not hold takes the light's current parameters with the
    // enable, but does not hold them: applying it sets only the enable.
    auto it = openBlock_->values.lights.find(index);
    // The entry already exists, with its held flag true, when SetLight came first in the same
    // block. In that case the enable is recorded next to the held parameters and no flag is
    // changed.
    if (it == openBlock_->values.lights.end()) {
      auto dev = state_.lights.find(index);
      openBlock_->values.lights[index].light = dev != state_.lights.end() ? dev->second.light : DefaultLight();
      openBlock_->mask.lights.emplace(index, false);
    }
    openBlock_->values.lights[index].enabled = enable;
    return;
  }
  auto it = state_.lights.find(index);
  // Enabling an index that was never set creates it with DefaultLight, so GetLight succeeds for it
  // afterwards. An enable equal to the current one returns without marking anything.
  if (it == state_.lights.end()) it = state_.lights.emplace(index, LightSlot{DefaultLight(), false}).first;
  if (it->second.enabled == enable) return;
  it->second.enabled = enable;
  dirty_ |= kDirtyLights;
  ++genLights_;
}

// Resource bindings hold a reference; the GL side has no generation for them.

void DeviceBase::SetTextureValue(DWORD stage, IDirect3DBaseTexture9* texture) {
  DeviceState& target = openBlock_ ? openBlock_->values : state_;
  // In a block the stage is marked held even when the pointer already matches the block's value,
  // so applying the block will still bind it.
  if (openBlock_) openBlock_->mask.textures.set(stage);
  // The early return spares a Rebind and the dirty bit when the same texture is bound again.
  if (target.textures[stage] == texture) return;
  Rebind(target.textures[stage], texture);
  if (!openBlock_) dirty_ |= kDirtyTextures;
}

void DeviceBase::SetStreamValue(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  DeviceState& target = openBlock_ ? openBlock_->values : state_;
  if (openBlock_) openBlock_->mask.streams.set(stream);
  StreamBinding& slot = target.streams[stream];
  // There is no equality check: rebinding the same buffer still works because Rebind takes the new
  // reference before it drops the old one. The stream is marked dirty every time.
  Rebind(slot.buffer, buffer);
  slot.offset = offset;
  slot.stride = stride;
  if (!openBlock_) dirty_ |= kDirtyStreams;
}

void DeviceBase::SetIndicesValue(IDirect3DIndexBuffer9* buffer) {
  DeviceState& target = openBlock_ ? openBlock_->values : state_;
  if (openBlock_) openBlock_->mask.indices = true;
  Rebind(target.indices, buffer);
  if (!openBlock_) dirty_ |= kDirtyIndices;
}

void DeviceBase::SetVertexFormatValue(DWORD fvf, IDirect3DVertexDeclaration9* decl) {
  DeviceState& target = openBlock_ ? openBlock_->values : state_;
  if (openBlock_) openBlock_->mask.vertexFormat = true;
  // Declaration and FVF are stored together. SetVertexDeclaration passes fvf 0 and SetFVF passes a
  // null declaration, so setting one clears the other; GetFVF reports 0 after a declaration is
  // set.
  Rebind(target.decl, decl);
  target.fvf = fvf;
  if (!openBlock_) dirty_ |= kDirtyVertexFormat;
}

// ---- Public state calls ----

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  // Only the world matrices of vertex blending are kept; indexed vertex blending is not built.
  if (state >= D3DTS_WORLDMATRIX(kMaxWorld) && state <= D3DTS_WORLDMATRIX(255)) return D3DERR_INVALIDCALL;
  // Transforms that TransformSlotOf does not keep are accepted and dropped, and GetTransform
  // returns identity for them. World matrices 4 to 255 are refused instead, starting at
  // D3DTS_WORLDMATRIX(4).
  int slot = TransformSlotOf(state);
  if (slot >= 0) SetTransformValue(slot, *matrix);
  return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  int slot = TransformSlotOf(state);
  if (slot < 0) {
    SetIdentity(matrix);
    return D3D_OK;
  }
  *matrix = state_.transforms[slot];
  return D3D_OK;
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* vp) {
  // A zero width or height, or having no render target, is refused before the bounds are read.
  if (!vp || vp->Width == 0 || vp->Height == 0 || !renderTarget_) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = renderTarget_->desc;
  // The sums are taken in 64 bits so a large X or Y cannot wrap. X = 0xFFFFFFF0 with Width 0x20
  // would give 0x10 in 32 bits and pass; here it gives 0x100000010 and fails.
  if (static_cast<uint64_t>(vp->X) + vp->Width > d.Width || static_cast<uint64_t>(vp->Y) + vp->Height > d.Height)
    return D3DERR_INVALIDCALL;
  SetViewportValue(*vp);
  return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* viewport) {
  // Getters read state_, not the open block. While recording, they report the device values as
  // they stood before BeginStateBlock.
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT DeviceBase::SetScissorRect(const RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  SetScissorValue(*rect);
  return D3D_OK;
}

HRESULT DeviceBase::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = state_.scissor;
  return D3D_OK;
}

HRESULT DeviceBase::SetClipPlane(DWORD index, const float* plane) {
  if (!plane || index >= static_cast<DWORD>(kMaxClipPlanes)) return D3DERR_INVALIDCALL;
  // plane must point to four floats, which are copied into the fixed array before they are stored.
  SetClipPlaneValue(index, {plane[0], plane[1], plane[2], plane[3]});
  return D3D_OK;
}

HRESULT DeviceBase::GetClipPlane(DWORD index, float* plane) {
  if (!plane || index >= static_cast<DWORD>(kMaxClipPlanes)) return D3DERR_INVALIDCALL;
  std::memcpy(plane, state_.clipPlanes[index].data(), 4 * sizeof(float));
  return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  SetMaterialValue(*material);
  return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  SetLightValue(index, *light);
  return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light) {
  if (!light) return D3DERR_INVALIDCALL;
  // Only indices created by SetLight or LightEnable exist; any other index fails instead of
  // reporting a default light.
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *light = it->second.light;
  return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
  // Any nonzero BOOL enables the light. There is no index limit: each new index adds a map entry.
  SetLightEnableValue(index, enable != FALSE);
  return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? 128 : FALSE;  // D3D9 reports an enabled light as 128
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Only the index is bounded; every render state accepts any DWORD value.
  if (state >= D3D9_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
  SetRenderStateValue(state, value);
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state >= D3D9_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
  *value = state_.rs[state];
  return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  // A bound texture comes back with a reference the caller owns. An empty stage returns null with
  // no reference.
  if (!texture || stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  *texture = state_.textures[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  // Texture bindings go up to kMaxSamplers (16) while stage states stop at kMaxStages (8). A
  // texture from another core is refused.
  if (stage >= kMaxSamplers || (texture && CoreOf(texture) != core_)) return D3DERR_INVALIDCALL;
  SetTextureValue(stage, texture);
  return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= kMaxStages || type >= D3D9_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
  *value = state_.tss[stage][type];
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kMaxStages || type >= D3D9_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
  SetStageStateValue(stage, type, value);
  return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= kMaxSamplers || type >= D3D9_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
  *value = state_.samp[sampler][type];
  return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= kMaxSamplers || type >= D3D9_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
  SetSamplerValue(sampler, type, value);
  return D3D_OK;
}

HRESULT DeviceBase::SetSoftwareVertexProcessing(BOOL software) {
  // Only the flag is kept. It is not recorded in state blocks and marks nothing dirty.
  softwareVP_ = software != FALSE;
  return D3D_OK;
}

BOOL DeviceBase::GetSoftwareVertexProcessing() { return softwareVP_ ? TRUE : FALSE; }

HRESULT DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) {
  if (!declaration) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  VertexLayout layout;
  VertexDeclaration* d = nullptr;
  // When LayoutFromElements rejects the elements, *declaration stays null and the call fails.
  if (LayoutFromElements(elements, &layout)) d = new VertexDeclaration(core_, elements, layout);
  *declaration = d;
  return d ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (declaration && static_cast<VertexDeclaration*>(declaration)->Core() != core_) return D3DERR_INVALIDCALL;
  SetVertexFormatValue(0, declaration);
  return D3D_OK;
}

HRESULT DeviceBase::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  if (!declaration) return D3DERR_INVALIDCALL;
  *declaration = state_.decl;
  if (state_.decl) state_.decl->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetFVF(DWORD fvf) {
  SetVertexFormatValue(fvf, nullptr);
  return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return D3D_OK;
}

// Only null is accepted, and any shader object gets D3DERR_INVALIDCALL. The matching getter always
// returns null.
HRESULT DeviceBase::SetVertexShader(IDirect3DVertexShader9* shader) { return shader ? D3DERR_INVALIDCALL : D3D_OK; }

HRESULT DeviceBase::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  return D3D_OK;
}

HRESULT DeviceBase::SetPixelShader(IDirect3DPixelShader9* shader) { return shader ? D3DERR_INVALIDCALL : D3D_OK; }

HRESULT DeviceBase::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  // The buffer must come from this core; null unbinds the stream.
  if (stream >= kMaxStreams || (buffer && static_cast<VertexBuffer*>(buffer)->Core() != core_))
    return D3DERR_INVALIDCALL;
  SetStreamValue(stream, buffer, offset, stride);
  return D3D_OK;
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  // All three out pointers are required, even when only the buffer is wanted.
  if (!buffer || !offset || !stride || stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  const StreamBinding& s = state_.streams[stream];
  *buffer = s.buffer;
  if (s.buffer) s.buffer->AddRef();
  *offset = s.offset;
  *stride = s.stride;
  return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* buffer) {
  if (buffer && static_cast<IndexBuffer*>(buffer)->Core() != core_) return D3DERR_INVALIDCALL;
  SetIndicesValue(buffer);
  return D3D_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = state_.indices;
  if (state_.indices) state_.indices->AddRef();
  return D3D_OK;
}

}  // namespace kzd3d9

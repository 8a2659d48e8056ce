// State blocks: the masks of the three block types, recording between BeginStateBlock and
// EndStateBlock, capture and apply.
#include "d3d9/d3d9_device.h"

namespace kzd3d9 {

// ---- State blocks ----

static void MaskRenderStates(StateMask* m, const D3DRENDERSTATETYPE* list, size_t n) {
  // Setting a bit twice is harmless. The fog range states and D3DRS_SHADEMODE appear in both lists
  // below, so pixel and vertex blocks both hold them.
  for (size_t i = 0; i < n; ++i) m->rs.set(list[i]);
}

// Render states a D3DSBT_PIXELSTATE block holds, in addition to its stage states and all sampler
// states.
static const D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE,
    D3DRS_FILLMODE,
    D3DRS_SHADEMODE,
    D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_ZFUNC,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_DEPTHBIAS,
    D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR,
    D3DRS_WRAP0,
    D3DRS_WRAP1,
    D3DRS_WRAP2,
    D3DRS_WRAP3,
    D3DRS_WRAP4,
    D3DRS_WRAP5,
    D3DRS_WRAP6,
    D3DRS_WRAP7,
    D3DRS_WRAP8,
    D3DRS_WRAP9,
    D3DRS_WRAP10,
    D3DRS_WRAP11,
    D3DRS_WRAP12,
    D3DRS_WRAP13,
    D3DRS_WRAP14,
    D3DRS_WRAP15,
    D3DRS_COLORWRITEENABLE,
    D3DRS_COLORWRITEENABLE1,
    D3DRS_COLORWRITEENABLE2,
    D3DRS_COLORWRITEENABLE3,
    D3DRS_BLENDOP,
    D3DRS_SCISSORTESTENABLE,
    D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_ANTIALIASEDLINEENABLE,
    D3DRS_TWOSIDEDSTENCILMODE,
    D3DRS_CCW_STENCILFAIL,
    D3DRS_CCW_STENCILZFAIL,
    D3DRS_CCW_STENCILPASS,
    D3DRS_CCW_STENCILFUNC,
    D3DRS_BLENDFACTOR,
    D3DRS_SRGBWRITEENABLE,
    D3DRS_SEPARATEALPHABLENDENABLE,
    D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA,
    D3DRS_BLENDOPALPHA,
};

// Render states a D3DSBT_VERTEXSTATE block holds, together with the texture-coordinate stage
// states, the vertex format and the lights.
static const D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_CULLMODE,
    D3DRS_FOGENABLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_RANGEFOGENABLE,
    D3DRS_AMBIENT,
    D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE,
    D3DRS_CLIPPING,
    D3DRS_LIGHTING,
    D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSIZE_MAX,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR,
    D3DRS_POSITIONDEGREE,
    D3DRS_NORMALDEGREE,
    D3DRS_MINTESSELLATIONLEVEL,
    D3DRS_MAXTESSELLATIONLEVEL,
    D3DRS_ADAPTIVETESS_X,
    D3DRS_ADAPTIVETESS_Y,
    D3DRS_ADAPTIVETESS_Z,
    D3DRS_ADAPTIVETESS_W,
    D3DRS_ENABLEADAPTIVETESSELLATION,
    D3DRS_NORMALIZENORMALS,
    D3DRS_SPECULARENABLE,
    D3DRS_SHADEMODE,
};

HRESULT DeviceBase::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) {
  if (!block) return D3DERR_INVALIDCALL;
  *block = nullptr;
  // The type range check relies on D3DSBT_ALL, D3DSBT_PIXELSTATE and D3DSBT_VERTEXSTATE being
  // contiguous. Creation is refused while a block is being recorded.
  if (type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE || openBlock_) return D3DERR_INVALIDCALL;
  StateBlock* b = core_->objects.NewStateBlock(core_);
  StateMask& m = b->mask;
  // The mask must be complete before CaptureFrom runs, because capture copies only masked parts.
  if (type == D3DSBT_ALL) {
    for (int i = 0; i < D3D9_RENDERSTATE_COUNT; ++i) m.rs.set(i);
    m.tss.set();
    m.samp.set();
    m.transforms.set();
    m.viewport = m.scissor = m.material = m.indices = m.vertexFormat = true;
    m.clipPlanes.set();
    m.textures.set();
    m.streams.set();
  } else if (type == D3DSBT_PIXELSTATE) {
    MaskRenderStates(&m, kPixelRenderStates, sizeof kPixelRenderStates / sizeof kPixelRenderStates[0]);
    // A pixel block takes every stage state except D3DTSS_TEXCOORDINDEX and
    // D3DTSS_TEXTURETRANSFORMFLAGS, which belong to the vertex block. It holds no textures,
    // transforms or streams.
    for (int s = 0; s < kMaxStages; ++s)
      for (int t = 0; t < D3D9_TEXTURESTAGESTATE_COUNT; ++t)
        if (t != D3DTSS_TEXCOORDINDEX && t != D3DTSS_TEXTURETRANSFORMFLAGS)
          m.tss.set(s * D3D9_TEXTURESTAGESTATE_COUNT + t);
    m.samp.set();
  } else {
    MaskRenderStates(&m, kVertexRenderStates, sizeof kVertexRenderStates / sizeof kVertexRenderStates[0]);
    for (int s = 0; s < kMaxStages; ++s) {
      m.tss.set(s * D3D9_TEXTURESTAGESTATE_COUNT + D3DTSS_TEXCOORDINDEX);
      m.tss.set(s * D3D9_TEXTURESTAGESTATE_COUNT + D3DTSS_TEXTURETRANSFORMFLAGS);
    }
    // A vertex block holds the FVF and declaration but not the streams or the index buffer.
    m.vertexFormat = true;
  }
  // ALL and VERTEXSTATE blocks hold the parameters and enable of every light the device has at
  // this moment. A light created later is not in the mask, so Capture and Apply ignore it.
  if (type != D3DSBT_PIXELSTATE)
    for (const auto& light : state_.lights) m.lights[light.first] = true;
  b->CaptureFrom(state_);
  *block = b;
  return D3D_OK;
}

HRESULT DeviceBase::BeginStateBlock() {
  // Only one block records at a time. From here on, every value setter writes into openBlock_
  // instead of the device.
  if (openBlock_) return D3DERR_INVALIDCALL;
  openBlock_ = core_->objects.NewStateBlock(core_);
  return D3D_OK;
}

HRESULT DeviceBase::EndStateBlock(IDirect3DStateBlock9** block) {
  // The block built since BeginStateBlock goes to the caller. Without an open block, *block is set
  // to null and the call fails.
  if (!block) return D3DERR_INVALIDCALL;
  *block = openBlock_;
  if (!openBlock_) return D3DERR_INVALIDCALL;
  openBlock_ = nullptr;
  return D3D_OK;
}

// The block keeps a reference to the core, so the core outlives it, and counts itself in
// stateBlocksAlive. Its values start as defaults with zEnable false, so unheld parts have defined
// contents.
StateBlock::StateBlock(DeviceCore* core) : core_(core), serial_(core->NextSerial()) {
  core_->AddRef();
  core_->stateBlocksAlive.fetch_add(1);
  SetDefaultStates(&values, false);
}

StateBlock::~StateBlock() {
  // Bindings are released before the core reference is dropped.
  ReleaseValues();
  core_->stateBlocksAlive.fetch_sub(1);
  core_->Release();
}

void StateBlock::ReleaseValues() { ReleaseBindings(&values); }

// Only masked parts are copied. Resource pointers go through Rebind, so the block holds its own
// references, independent of later device rebinds.
void StateBlock::CaptureFrom(const DeviceState& st) {
  for (int i = 0; i < D3D9_RENDERSTATE_COUNT; ++i)
    if (mask.rs.test(i)) values.rs[i] = st.rs[i];
  for (int s = 0; s < kMaxStages; ++s)
    for (int t = 0; t < D3D9_TEXTURESTAGESTATE_COUNT; ++t)
      if (mask.tss.test(s * D3D9_TEXTURESTAGESTATE_COUNT + t)) values.tss[s][t] = st.tss[s][t];
  for (int s = 0; s < kMaxSamplers; ++s)
    for (int t = 0; t < D3D9_SAMPLERSTATE_COUNT; ++t)
      if (mask.samp.test(s * D3D9_SAMPLERSTATE_COUNT + t)) values.samp[s][t] = st.samp[s][t];
  for (int i = 0; i < kTransCount; ++i)
    if (mask.transforms.test(i)) values.transforms[i] = st.transforms[i];
  if (mask.viewport) values.viewport = st.viewport;
  if (mask.scissor) values.scissor = st.scissor;
  for (int i = 0; i < kMaxClipPlanes; ++i)
    if (mask.clipPlanes.test(i)) values.clipPlanes[i] = st.clipPlanes[i];
  if (mask.material) values.material = st.material;
  // An index the device lacks is skipped. The enable is always copied, the parameters only when
  // held. For example, a block that recorded LightEnable(3) without SetLight(3) has mask {3:
  // false}, so capture refreshes only light 3's enable.
  for (const auto& held : mask.lights) {
    auto it = st.lights.find(held.first);
    if (it == st.lights.end()) continue;
    LightSlot& slot = values.lights[held.first];
    if (held.second) slot.light = it->second.light;
    slot.enabled = it->second.enabled;
  }
  for (int i = 0; i < kMaxSamplers; ++i)
    if (mask.textures.test(i)) Rebind(values.textures[i], st.textures[i]);
  for (int i = 0; i < kMaxStreams; ++i) {
    if (!mask.streams.test(i)) continue;
    Rebind(values.streams[i].buffer, st.streams[i].buffer);
    values.streams[i].offset = st.streams[i].offset;
    values.streams[i].stride = st.streams[i].stride;
  }
  if (mask.indices) Rebind(values.indices, st.indices);
  if (mask.vertexFormat) {
    Rebind(values.decl, st.decl);
    values.fvf = st.fvf;
  }
}

// Values go through the same setters as the public calls, so the device's dirty bits and
// generations move. If a block is being recorded, the values land in that block instead.
void StateBlock::ApplyTo(DeviceBase* d) {
  for (int i = 0; i < D3D9_RENDERSTATE_COUNT; ++i)
    if (mask.rs.test(i)) d->SetRenderStateValue(static_cast<D3DRENDERSTATETYPE>(i), values.rs[i]);
  for (int s = 0; s < kMaxStages; ++s)
    for (int t = 0; t < D3D9_TEXTURESTAGESTATE_COUNT; ++t)
      if (mask.tss.test(s * D3D9_TEXTURESTAGESTATE_COUNT + t))
        d->SetStageStateValue(s, static_cast<D3DTEXTURESTAGESTATETYPE>(t), values.tss[s][t]);
  for (int s = 0; s < kMaxSamplers; ++s)
    for (int t = 0; t < D3D9_SAMPLERSTATE_COUNT; ++t)
      if (mask.samp.test(s * D3D9_SAMPLERSTATE_COUNT + t))
        d->SetSamplerValue(s, static_cast<D3DSAMPLERSTATETYPE>(t), values.samp[s][t]);
  for (int i = 0; i < kTransCount; ++i)
    if (mask.transforms.test(i)) d->SetTransformValue(i, values.transforms[i]);
  if (mask.viewport) d->SetViewportValue(values.viewport);
  if (mask.scissor) d->SetScissorValue(values.scissor);
  for (int i = 0; i < kMaxClipPlanes; ++i)
    if (mask.clipPlanes.test(i)) d->SetClipPlaneValue(static_cast<DWORD>(i), values.clipPlanes[i]);
  if (mask.material) d->SetMaterialValue(values.material);
  for (const auto& held : mask.lights) {
    auto it = values.lights.find(held.first);
    if (it == values.lights.end()) continue;
    // Parameters are set before the enable. A held light therefore exists before
    // SetLightEnableValue looks it up, and only an enable-only light can fall back to
    // DefaultLight.
    if (held.second) d->SetLightValue(held.first, it->second.light);
    d->SetLightEnableValue(held.first, it->second.enabled);
  }
  for (int i = 0; i < kMaxSamplers; ++i)
    if (mask.textures.test(i)) d->SetTextureValue(i, values.textures[i]);
  for (int i = 0; i < kMaxStreams; ++i)
    if (mask.streams.test(i))
      d->SetStreamValue(i, values.streams[i].buffer, values.streams[i].offset, values.streams[i].stride);
  if (mask.indices) d->SetIndicesValue(values.indices);
  // FVF and declaration are applied as one pair, restoring whichever of the two was in use when
  // the block got its values.
  if (mask.vertexFormat) d->SetVertexFormatValue(values.fvf, values.decl);
}

HRESULT StateBlock::Capture() {
  // The core's device pointer is null when no device is attached, and then Capture fails.
  DeviceBase* d = core_->device.load();
  if (!d) return D3DERR_INVALIDCALL;
  CaptureFrom(d->State());
  return D3D_OK;
}

HRESULT StateBlock::Apply() {
  // Like Capture, Apply needs a live device; without one it fails and changes nothing.
  DeviceBase* d = core_->device.load();
  if (!d) return D3DERR_INVALIDCALL;
  ApplyTo(d);
  return D3D_OK;
}

}  // namespace kzd3d9

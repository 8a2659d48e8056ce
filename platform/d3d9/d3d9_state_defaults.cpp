// The Direct3D 9 default values of render, texture-stage and sampler states, and the slots the
// device keeps its transforms in.
#include <cstring>

#include "d3d9/d3d9_state.h"

namespace kzd3d9 {

// Render states that hold floats keep the float's bit pattern in their DWORD, as SetRenderState
// takes them, so FloatBits(1.0f) stores the bits of 1.0f rather than the integer 1.
static DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

void SetIdentity(D3DMATRIX* m) {
  std::memset(m, 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// Maps a transform state to its index in the device's transform array, or -1 for a state with no
// slot. World matrices start at 256 (D3DTS_WORLDMATRIX(n) is 256 + n), so state 257 maps to
// kTransWorld0 + 1, and anything from 256 + kMaxWorld on gives -1.
int TransformSlotOf(D3DTRANSFORMSTATETYPE state) {
  DWORD s = state;
  if (s == D3DTS_VIEW) return kTransView;
  if (s == D3DTS_PROJECTION) return kTransProj;
  if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) return kTransTex0 + static_cast<int>(s - D3DTS_TEXTURE0);
  if (s >= 256 && s < 256 + kMaxWorld) return kTransWorld0 + static_cast<int>(s - 256);
  return -1;
}

void SetDefaultStates(DeviceState* st, bool zEnable) {
  DWORD* rs = st->rs;
  // Each array is zeroed first, so only the states whose default is not zero need a line below;
  // zEnable picks the starting value of D3DRS_ZENABLE.
  std::memset(st->rs, 0, sizeof st->rs);
  rs[D3DRS_ZENABLE] = zEnable ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGSTART] = FloatBits(0.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_DEBUGMONITORTOKEN] = 0xbaadcafe;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONDEGREE] = 3;
  rs[D3DRS_NORMALDEGREE] = 1;
  rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
  rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_COLORWRITEENABLE1] = 0xF;
  rs[D3DRS_COLORWRITEENABLE2] = 0xF;
  rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

  std::memset(st->tss, 0, sizeof st->tss);
  for (int s = 0; s < kMaxStages; ++s) {
    DWORD* t = st->tss[s];
    // Only stage 0 starts enabled: it combines its texture with the current colour and takes alpha
    // from the texture. Every later stage starts with both colour and alpha disabled.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Stage s reads texture coordinate set s unless it is told otherwise.
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  std::memset(st->samp, 0, sizeof st->samp);
  // Every sampler starts wrapping in all three directions, with point filtering and no mip
  // filtering; states not named here stay 0.
  for (int s = 0; s < kMaxSamplers; ++s) {
    DWORD* p = st->samp[s];
    p[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    p[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    p[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    p[D3DSAMP_MAXANISOTROPY] = 1;
  }
  // Transforms start as identity and the material as all zeros; the light list is emptied and no
  // FVF is set.
  for (D3DMATRIX& m : st->transforms) SetIdentity(&m);
  std::memset(&st->material, 0, sizeof st->material);
  st->lights.clear();
  st->fvf = 0;
}

// Drops the state's references to its bound textures, vertex buffers, index buffer and declaration
// by rebinding each one to null. Each stream slot is then reset to a default StreamBinding, so
// nothing of the old binding is left in it.
void ReleaseBindings(DeviceState* state) {
  for (auto& t : state->textures) Rebind(t, static_cast<IDirect3DBaseTexture9*>(nullptr));
  for (auto& s : state->streams) {
    Rebind(s.buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    s = StreamBinding{};
  }
  Rebind(state->indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
  Rebind(state->decl, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
}

}  // namespace kzd3d9

// The default device states of both paths, the 3D-pass switch and the culling rule.
#include "render/render_states.h"

#include "core/d3dapp.h"
#include "core/kz.h"

namespace {

// Starts on, so models and shadows draw until Render_3DPassSet(0).
int ThreeDPass = 1;

// kind selects which device setter receives state and value.
struct STATE_ENTRY {
  enum { RENDER, STAGE, SAMPLER } kind;
  DWORD state;
  DWORD value;
};

// Entries are applied in table order. STAGE entries go to texture stage 0 and SAMPLER entries to
// sampler 0 only. Alpha test is off, so ALPHAFUNC and ALPHAREF take effect only once it is
// enabled.
constexpr STATE_ENTRY kDefaultStates[] = {
    {STATE_ENTRY::SAMPLER, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {STATE_ENTRY::SAMPLER, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {STATE_ENTRY::SAMPLER, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
    {STATE_ENTRY::STAGE, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {STATE_ENTRY::STAGE, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {STATE_ENTRY::STAGE, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {STATE_ENTRY::RENDER, D3DRS_DITHERENABLE, TRUE},
    {STATE_ENTRY::RENDER, D3DRS_ZENABLE, TRUE},
    {STATE_ENTRY::RENDER, D3DRS_NORMALIZENORMALS, TRUE},
    {STATE_ENTRY::RENDER, D3DRS_ALPHABLENDENABLE, TRUE},
    {STATE_ENTRY::RENDER, D3DRS_ALPHATESTENABLE, FALSE},
    {STATE_ENTRY::RENDER, D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {STATE_ENTRY::RENDER, D3DRS_ALPHAREF, 1},
    {STATE_ENTRY::RENDER, D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {STATE_ENTRY::RENDER, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {STATE_ENTRY::RENDER, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {STATE_ENTRY::STAGE, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {STATE_ENTRY::STAGE, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {STATE_ENTRY::RENDER, D3DRS_FILLMODE, D3DFILL_SOLID},
    {STATE_ENTRY::SAMPLER, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {STATE_ENTRY::SAMPLER, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
};

}  // namespace

// True means cull. With width 640, x = -129 is culled and x = 700 is kept, since it is below 768.
// With height 480, aboveY = 545 is culled.
bool Render_CullTest(float x, float y, float depth, float aboveY, float width, float height) {
  // Anything outside the depth window -5..500 is culled before the screen bounds are checked.
  if (depth < -5.0f || depth > 500.0f) return true;
  if (x < -128.0f || x > width + 128.0f || y < -64.0f) return true;
  return aboveY > height + 64.0f;
}

void Render_3DPassSet(int on) { ThreeDPass = on; }
int Render_3DPassGet() { return ThreeDPass; }

// Does nothing without a device; otherwise every table entry is set on each call.
void Render_DefaultStates() {
  if (!D3DDevice) return;
  for (const STATE_ENTRY& e : kDefaultStates) {
    switch (e.kind) {
      case STATE_ENTRY::RENDER: D3DDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(e.state), e.value); break;
      case STATE_ENTRY::STAGE:
        D3DDevice->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(e.state), e.value);
        break;
      case STATE_ENTRY::SAMPLER:
        D3DDevice->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(e.state), e.value);
        break;
    }
  }
}

// The blend mode of the model renderer's draws and the blend states it stands for.
#include "core/d3dapp.h"
#include "render/model_renderer.h"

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

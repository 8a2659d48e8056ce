// What the GL device reports: its capabilities and the formats it accepts by use.
#include <cstring>

#include "d3d9/d3d9_direct3d.h"
#include "d3d9/d3d9_state.h"

namespace kzd3d9 {

// ---- Capabilities and formats of the GL device ----

void FillGlCaps(D3DCAPS9* c, UINT adapter) {
  // Zeroed first, so every field not set below reports no capability.
  std::memset(c, 0, sizeof *c);
  c->DeviceType = D3DDEVTYPE_HAL;
  c->AdapterOrdinal = adapter;
  c->Caps2 = D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
  c->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
  c->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  c->CursorCaps = D3DCURSORCAPS_COLOR;
  c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
               D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
               D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
               D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                         D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_BLENDOP;
  c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_FOGVERTEX |
                  D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                  D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
  // Raw masks rather than named flags: these two set the low 8 bits.
  c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
  // Both of these set the low 13 bits.
  c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
  c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                   D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  c->TextureFilterCaps = c->CubeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                    D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                                    D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                          D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
  c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
  c->MaxTextureWidth = c->MaxTextureHeight = 8192;
  c->MaxTextureRepeat = 8192;
  c->MaxTextureAspectRatio = 8192;
  // Anisotropic filtering is not offered, and the filter caps above include no anisotropic flag
  // either.
  c->MaxAnisotropy = 1;
  c->MaxVertexW = 1e10f;
  // A guard band of ±1e8 lets primitives far off screen be clipped by the rasterizer rather than
  // beforehand.
  c->GuardBandLeft = c->GuardBandTop = -1e8f;
  c->GuardBandRight = c->GuardBandBottom = 1e8f;
  c->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                   D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                   D3DSTENCILCAPS_TWOSIDED;
  // The low 16 bits of FVFCaps are the texture-coordinate set count, so this reports 8 sets.
  c->FVFCaps = 8;
  c->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE |
                     D3DTEXOPCAPS_ADD;
  // The stage, clip-plane, world-matrix and stream limits come from the same constants the device
  // state is sized by.
  c->MaxTextureBlendStages = kMaxStages;
  c->MaxSimultaneousTextures = kMaxStages;
  c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                            D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  c->MaxActiveLights = 8;
  c->MaxUserClipPlanes = kMaxClipPlanes;
  c->MaxVertexBlendMatrices = kMaxWorld;
  // Point sizes and point sprites are not applied: points are one pixel.
  c->MaxPointSize = 1.0f;
  c->MaxPrimitiveCount = 0xFFFFF;
  // A maximum index above 0xFFFF tells callers that 32-bit index buffers can be used.
  c->MaxVertexIndex = 0xFFFFFF;
  c->MaxStreams = kMaxStreams;
  c->MaxStreamStride = 256;
  c->VertexShaderVersion = D3DVS_VERSION(3, 0);
  c->MaxVertexShaderConst = 256;
  c->PixelShaderVersion = D3DPS_VERSION(3, 0);
  // 65504 is the largest finite half-precision float.
  c->PixelShader1xMaxValue = 65504.0f;
  c->DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
  c->MasterAdapterOrdinal = adapter;
  c->NumberOfAdaptersInGroup = 1;
  c->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N | D3DDTCAPS_USHORT2N |
                 D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
  c->NumSimultaneousRTs = 1;
  // Positional fields: caps 0, dynamic flow depth 24, 32 temporaries and static flow depth 4. The
  // pixel set adds 512 instruction slots.
  c->VS20Caps = {0, 24, 32, 4};
  c->PS20Caps = {0, 24, 32, 4, 512};
  c->MaxVShaderInstructionsExecuted = 65535;
  c->MaxPShaderInstructionsExecuted = 65535;
  c->MaxVertexShader30InstructionSlots = 512;
  c->MaxPixelShader30InstructionSlots = 512;
}

// Each list holds the formats accepted for one use. Back buffers are 32-bit only, and depth
// formats appear only as depth-stencil.
void FillGlFormats(D3D9ScriptAdapter* a) {
  a->backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  a->depthStencilFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
  a->renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_R32F, D3DFMT_R16F};
  a->textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5, D3DFMT_R32F, D3DFMT_R16F};
  a->multiSampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE, D3DMULTISAMPLE_2_SAMPLES,
                         D3DMULTISAMPLE_4_SAMPLES};
  // One quality level, so only quality 0 is valid for each multisample type above.
  a->multiSampleQualities = 1;
}

}  // namespace kzd3d9

// The shader path's resources: the six effect slots and the render targets that RenderFrame
// creates on the first frame with the shader mode on. Both are released at every device reset
// (Shader_Release), which flags the slots for loading and the targets for creation.
#pragma once

#include <d3d9.h>
#include <d3dx9effect.h>

#include <cstdint>

struct EFFECT_SLOT {
  ID3DXEffect* Effect = nullptr;  // null while not loaded
  uint8_t Reload = 0;             // set: load again before use
};

// 0 HLSL_2D, 1 HLSL_3D, 2 Bone, 3 BumpMap, 4 BumpGround, 5 unused.
constexpr int EFFECT_SLOT_COUNT = 6;
extern EFFECT_SLOT EffectSlots[EFFECT_SLOT_COUNT];

constexpr int SHADER_COLOR_TARGETS = 6;

struct SHADER_TARGETS {
  IDirect3DTexture9* Color[SHADER_COLOR_TARGETS] = {};
  IDirect3DSurface9* ColorSurface[SHADER_COLOR_TARGETS] = {};
  IDirect3DSurface9* Depth = nullptr;      // D24X8
  IDirect3DTexture9* ShadowMap = nullptr;  // R32F, else R16F, else none
  IDirect3DSurface9* ShadowMapSurface = nullptr;
  IDirect3DSurface9* ShadowDepth = nullptr;  // D16
  IDirect3DCubeTexture9* Cube = nullptr;
  uint8_t Built = 0;  // set when creation starts
};
extern SHADER_TARGETS ShaderTargets;
// The side of every shader target.
extern int ShaderTexSize;

// Creates the targets (when not built) and tells whether the frame can take the shader path:
// false, with a log line, when a colour target or the scene depth surface is missing.
bool ShaderTargets_Create();
// Releases every target and clears the built flag.
void ShaderTargets_Release();

// The shader step of a frame on the shader path. Stand-in until the shader path exists.
void RenderHLSL();

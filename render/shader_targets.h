// The shader path's resources: the six effect slots and the render targets that RenderFrame
// creates on the first frame with the shader mode on. Both are released at every device reset
// (Shader_Release), which flags the slots for loading and the targets for creation.
#pragma once

#include <d3d9.h>
#include <d3dx9effect.h>

#include <cstdint>

namespace KZ_Lib {
struct MODEL3_DATA;
}
struct DRAW_ITEM;
struct SCREEN_RECT;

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

// The effect of a slot, loaded first when its reload flag is set: "%s/System/HLSL/NAME.fx" with
// the data folder, else NAME.fxo (slots 0 to 2), else a box titled "ERROR" with the compiler's
// text (or the path) and the slot stays empty until the next device reset. Null without a
// device, for an empty slot and for slot 5.
ID3DXEffect* EffectSlot_Get(int slot);

// Whether a material that runs an effect of its own (Bone.fx, BumpMap.fx, BumpGround.fx) draws
// now: always on the fixed path; on the shader path only in the lit scene pass of HLSL_3D.fx
// ("ShadowMapTechnique" with the normal pass selector), never into the shadow map, the depth of
// field or the bloom source, which those effects know nothing of.
bool EffectSlot_OwnDrawAllowed();

// The shader path of a frame (render/hlsl_render.cpp): without the shadow-map surface the shader
// mode is switched off (log line) and nothing is drawn; otherwise the default states, the 3D
// passes into the targets and the post effect onto the back buffer.
void RenderHLSL();
// The 3D passes: shadow map, scene, pseudo reflection, the engine's and the game's fixed-function
// 3D, depth of field, bloom and the blend into colour target 5. Nothing without HLSL_3D.fx,
// except colour target 5 cleared to the background colour.
void RenderHLSL_3DPasses();
// Both draw lists with the effect's current technique (nothing while the 3D-pass switch is 0).
void RenderHLSL_3D(ID3DXEffect* effect);
// The per-item parameters, then the item's material in every pass of the effect.
void RenderHLSL_3DSubset(ID3DXEffect* effect, const DRAW_ITEM& item);
// The post effect of PostEffectType onto the back buffer (the back buffer cleared to the
// background colour when HLSL_2D.fx is missing).
void RenderHLSL_2D();
// The texels [x0, x1) x [y0, y1) of the scene target (colour target 4) copied into colour target 1,
// texel for texel: the part of the scene that the pseudo reflection reads, so that it reads the
// scene without sampling the target it draws into.
void RenderHLSL_SceneCopy(int texelX0, int texelY0, int texelX1, int texelY1);
// The bloom's four copies of colour target 2, 8, 16, 32 and 48 times smaller, side by side along
// the top row of the current target (colour target 3) through HLSL_3D's BloomTexTechnique.
void RenderHLSL_BloomCopies(ID3DXEffect* fx);
// The blend's steps, each with the textures the blend reads already set ("Tex1" depth of field,
// "Tex2" scene, "Tex3" bloom copies, "Tex4" scratch): the scene blurred by depth at half the
// target's size into the top-left quarter of the scratch colour target 1, the sum of the bloom
// copies at a quarter of the size beside it, and the blend into colour target 5.
void RenderHLSL_BlendSoft(ID3DXEffect* fx);
void RenderHLSL_BlendGlow(ID3DXEffect* fx);
void RenderHLSL_Blend(ID3DXEffect* fx);
// A white screen quad of the rectangle in every pass of the effect's current technique.
void RenderHLSL_QuadPasses(ID3DXEffect* effect, const SCREEN_RECT& rect, const float uv[8]);
// The technique of RenderHLSL_2D for a PostEffectType; null for a value that keeps the last one.
const char* PostEffect_TechniqueName(int type);

// Cube-map routines of the library (render/hlsl_reflection.cpp).
void RenderHLSL_Reflection();
void RenderHLSL_ReflectionPass();
void RenderHLSL_ReflectionObject(int objectIndex, ID3DXEffect* effect);
void RenderHLSL_ObjectPasses(KZ_Lib::MODEL3_DATA* model, ID3DXEffect* effect);

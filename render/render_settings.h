// Render targets and render settings: eight general-purpose render-target textures, released
// before and re-created after every device reset, and the light, ambient and screen-fade setters.
#pragma once

#include <d3d9.h>

#include <cstdint>

constexpr int RENDER_TARGET_COUNT = 8;

struct RENDER_TARGET_SLOT {
  int32_t Defined;  // 1 once defined
  int32_t Dirty;
  int32_t Created;  // 0 whenever the slot is (re)created
  int32_t A;        // the two values given at definition
  int32_t B;
  int32_t Width;
  int32_t Height;
  IDirect3DTexture9* Texture;
  IDirect3DSurface9* Surface;  // level 0 of the texture
};

extern RENDER_TARGET_SLOT RenderTargets[RENDER_TARGET_COUNT];
// Gives the size of a newly defined slot (all 0 unless set).
extern RECT RenderTargetRect;

// Records a and b, takes the size of RenderTargetRect and creates the slot's texture; returns the
// slot, or -1 for a slot outside 0..7.
int RenderTarget_Define(int slot, int a, int b);
// Nothing without a device or for a slot outside 0..7. A slot of size 0 gets no texture.
void RenderTarget_Create(int slot);
void RenderTarget_Release(int slot);
void RenderTarget_CreateAll();
void RenderTarget_ReleaseAll();
void RenderTarget_DirtySet(int slot);

struct LIGHT_SETTINGS {
  float Position[3] = {0.0f, 0.0f, 0.0f};
  float Color[3] = {1.0f, 1.0f, 1.0f};
  float FadeLevel = 0.0f;  // 0 black, 1 clear
};
extern LIGHT_SETTINGS SceneLight;

// SceneLight's position; true. Two equal entry points.
bool Light_PositionSet(float x, float y, float z);
bool Light_PositionSetA(float x, float y, float z);
bool Light_ColorSet(float r, float g, float b);
void Light_AmbientSet(float r, float g, float b);  // KZ.Ambient
void Light_TargetSet(float x, float y, float z);   // SysState.LightTarget
void Light_ShadowMapFlagSet(uint8_t flag);         // SysState.ShadowMap
void Light_EnableSet(uint8_t enable);              // render state LIGHTING
bool Light_Reserved1(int value);                   // false, no effect
bool Light_Reserved2(int value);                   // false, no effect

// Hands the fade level to the frame's fade quad; stores it only when it differs from the last
// level passed in.
void Fade_LevelSet(float level);

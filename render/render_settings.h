// Render settings and render targets: light, ambient, the screen fade level and the eight
// render-target slots that are released around every device reset.
#pragma once

// The scene light and the fade level the frame's fade quad reads.
struct LIGHT_SETTINGS {
  float Position[3] = {0.0f, 0.0f, 0.0f};
  float Color[3] = {1.0f, 1.0f, 1.0f};
  float FadeLevel = 0.0f;
};

extern LIGHT_SETTINGS SceneLight;

// Hands the fade level to the frame's fade quad; stores it only when it changed.
void Fade_LevelSet(float level);

// Release before a device reset, re-create after it and mark slot 0 dirty.
void RenderTarget_ReleaseAll();
void RenderTarget_CreateAll();
void RenderTarget_DirtySet(int slot);

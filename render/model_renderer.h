// The model renderer: the static object with its per-frame counters, the shared blend-mode
// routines the 2D primitives use, and the shader release of a device reset.
#pragma once

struct MODEL_RENDERER {
  MODEL_RENDERER();
  ~MODEL_RENDERER();  // releases the effect slots and the draw lists
  int ObjectsDrawn = 0;
  int TrianglesDrawn = 0;  // primitives issued this frame
};
extern MODEL_RENDERER ModelRenderer;

// The current blend mode: 0 alpha blending, 1 additive, 2 subtractive, 3 additive without alpha.
extern int BlendMode;
void Blend_ModeSet(int mode);
// Sets BLENDOP, SRCBLEND and DESTBLEND for BlendMode; other values set nothing.
void Blend_ModeApply();
int Render_TriangleCountGet();

// At every device reset: releases the effect slots and the shader targets and flags the slots for
// loading.
void Shader_Release();

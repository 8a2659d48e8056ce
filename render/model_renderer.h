// The model renderer's shared device-state routines and counters that the 2D primitives use.
#pragma once

// The renderer's per-frame counters.
struct MODEL_RENDERER {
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

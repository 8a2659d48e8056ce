// Draw mode 5: a material skinned on the GPU by Bone.fx (effect slot 2), for the material draw
// and the whole-model draw. Each vertex blends its two bones as the CPU skinning does.
//
// A model with more than BONE_PALETTE_MAX bones, or a skin record naming a bone at or past it,
// has no room in the palette: BoneDraw_Fits is false, and BoneDraw_FallBack turns the model into
// draw mode 0 for good (skinned on the CPU from this frame on, one log line), as the draw of an
// effect-owned object does.
//
// With the shader mode off the material is drawn in every pass of BoneTechnique. With it on, the
// draw comes inside a pass of HLSL_3D.fx: Bone.fx is begun inside that pass for the scene
// technique and gives the outer pass its program back at the end; the other 3D techniques (shadow
// map, depth of field, bloom) write values that are not colours, which Bone.fx does not make, so
// the skinned material is left out of them.
#pragma once

#include "models/kzo.h"
#include "models/model3.h"
#include "models/model3_state.h"

constexpr int BONE_PALETTE_MAX = 32;

// The model's bones and the bones its material's skin records name all fit the palette.
bool BoneDraw_Fits(const MODEL3_DATA* model, int material);
void BoneDraw_FallBack(MODEL3_DATA* model, int id);

struct BONE_DRAW {
  MODEL3_DATA* Model = nullptr;
  MODEL3_STATE* State = nullptr;
  int Material = 0;
  const KZO_DRAW* Kzo = nullptr;  // textures of a KZO part, or null for the state's
  int Part = -1;
  float* Time = nullptr;        // the caller's Bone.fx time value, +0.01 per draw
  bool LightSet = false;        // "vLightDir" and "bLight" are set
  bool CountTriangles = false;  // the draw adds its triangles to the frame's count
};

// One material in mode 5: nothing without Bone.fx; the material states, texture and passes when
// its shading is not 0 and its buffer holds vertices; the vertex-blend states put back after.
void BoneDraw_Material(const BONE_DRAW& d);

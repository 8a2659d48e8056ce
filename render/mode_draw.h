// The per-mode draw of one material, shared by the material draw and the whole-model draw: the
// triangles built each frame (modes 0 and 8), the prebuilt buffers and arrays (modes 1 to 4 and
// 9), the points and lines of a material, and the material states every mode sets.
//
// Triangles of a shading-5 material are drawn as curved point-normal patches (render/npatch.h);
// modes 6 and 7 are the bump-mapping effects (render/bump_map.h), drawn on the shader path only in
// the lit scene pass. Mode 5 (GPU skinning) is drawn by Bone.fx (render/bone_draw.h) before the
// per-mode draw is reached; a mode-5 material that reaches it anyway is drawn as mode 0, with one
// log line.
#pragma once

#include <d3d9.h>

#include "models/kzo.h"
#include "models/model3.h"
#include "models/model3_state.h"

struct MODE_DRAW {
  MODEL3_DATA* Model = nullptr;  // the drawn model
  MODEL3_STATE* State = nullptr;
  int ModelId = -1;
  int Material = 0;
  bool Shell = false;          // mode 0: the magenta shell 0.1 out along the normals
  bool DisplaceShell = false;  // the same for the displaced copy of mode 8
  bool Scroll = false;         // front faces of mode 0 add the material's UV scroll
  bool CountBuilt = false;     // modes 1, 2, 3 and 9 add their primitives to the triangles drawn
};

// FILLMODE by the model's fill mode, LIGHTING, and FVF 0x152 for modes 1 to 3.
void ModeDraw_Prologue(const MODEL3_DATA* model);
// The pass selector lets the material be drawn.
bool ModeDraw_PassAllows(const MODEL3_DATA* model, const MODEL3_MATERIAL& material);
// The texture the current key of the material's track picks in the playing motion: true when
// the track has keys (*texture: the key's texture, null for a key or number out of range), false
// when it has none, so the material's own texture number counts.
bool ModeDraw_TrackTexture(const MODEL3_DATA* model, const MODEL3_STATE* state, int material,
                           IDirect3DTexture9** texture);
// The texture of stage 0: the current material key's texture, else the texture number (0 none),
// from the KZO part texture table when kzo is given, else from the state; out of range gives none.
IDirect3DTexture9* ModeDraw_Texture(const MODEL3_DATA* model, const MODEL3_STATE* state, int material,
                                    const KZO_DRAW* kzo, int part);
// Stage 0 texture, the toon stage when the toon ramp is loaded, SPECULARENABLE.
void ModeDraw_MaterialStates(const MODEL3_MATERIAL& material, IDirect3DTexture9* texture);
// The material by the model's draw mode.
void ModeDraw_Draw(const MODE_DRAW& d);
// The faces of one or two corners of the material as points and lines (each counted).
void ModeDraw_PointsLines(const MODE_DRAW& d);

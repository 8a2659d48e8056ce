// The model renderer: the static object ModelRenderer with its draw lists, per-frame counters and
// per-model mesh tables; the device-state routines shared by the model draws (blend mode,
// shading, alpha test); the KZO part draw and the shader release of a device reset.
//
// Everything here runs on the main thread inside the scene begun by RenderFrame, under
// Model3Lock. The draw lists only grow (10 entries at a time) and are reused from frame to
// frame, so a steady scene allocates nothing per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/mesh_tables.h"

namespace KZ_Lib {
class CHARA_OBJECT;
struct MODEL3_DATA;
}  // namespace KZ_Lib

// One material of one object's model to draw. A new entry holds -1, -1, -1, 0, 0, 0, 0.
struct DRAW_ITEM {
  int32_t ObjectIndex = -1;
  int32_t ModelId = -1;
  int32_t MaterialIndex = -1;
  float Centre[3] = {};   // the material's centre in model space
  float Distance = 0.0f;  // from the camera, in view space
};

// The list grows by this many entries whenever it is full.
constexpr int DRAW_LIST_GROWTH = 10;

struct DRAW_LIST {
  std::vector<DRAW_ITEM> Items;  // Items.size() is the capacity
  int Count = 0;
  int Capacity() const { return static_cast<int>(Items.size()); }
  // Appends a default entry, growing by DRAW_LIST_GROWTH when full.
  DRAW_ITEM& Append();
};

// Pass selector values: set by the shader path around its passes, 0 otherwise.
enum { PASS_NORMAL = 0, PASS_BLOOM = 1, PASS_SHADOW_MAP = 2 };

struct MODEL_RENDERER {
  MODEL_RENDERER();
  ~MODEL_RENDERER();  // releases the effect slots and the draw lists
  int PassSelector = PASS_NORMAL;
  MESH_TABLES Meshes;  // per-model data of draw modes 1, 3, 8 and 9
  int ObjectsDrawn = 0;
  int TrianglesDrawn = 0;  // primitives issued this frame (one per point or line)
  DRAW_LIST Opaque;
  DRAW_LIST Transparent;
};
extern MODEL_RENDERER ModelRenderer;

// Both lists emptied with their storage kept.
void ModelRenderer_ListsReset();

// Rebuilds both lists for this frame: one entry per material of every drawable object, the
// transparent list sorted far to near (stable for equal distances).
void DrawList_Build();
// Adds the materials of one object (nothing for a model id without a state or a model that is
// not ready).
void DrawList_Add(int objectIndex, int modelId);
// Draws the opaque list, then the transparent list, then sets ZWRITEENABLE TRUE.
void DrawList_Draw();
// The step after the shadow passes of the fixed path; it does nothing.
void ModelRenderer_PostDraw();
// Draws parts 1 to count - 1 of every active KZO slot through Model3_Draw.
void KZO_DrawAll();
// The object exists, is in use and visible, has a model id >= 0 and is not culled this frame.
bool CharaObject_IsDrawable(const KZ_Lib::CHARA_OBJECT* object);

// The current blend mode: 0 alpha blending, 1 additive, 2 subtractive, 3 additive without alpha.
extern int BlendMode;
void Blend_ModeSet(int mode);
// Sets BLENDOP, SRCBLEND and DESTBLEND for BlendMode; other values set nothing.
void Blend_ModeApply();
// A material's shading to FILLMODE and SHADEMODE: 1 points, 2 wireframe, 3 flat, 4 and 5 smooth;
// other values set nothing.
void Shade_ModeApply(int shading);
// ALPHATESTENABLE and ALPHAREF from the material's alpha-test byte and reference; the end
// switches the test off again when the material had it on. Nothing for a material index outside
// the model.
void Material_AlphaTestBegin(const KZ_Lib::MODEL3_DATA* model, int16_t material);
void Material_AlphaTestEnd(const KZ_Lib::MODEL3_DATA* model, int16_t material);

int Render_ObjectCountGet();
int Render_TriangleCountGet();

// At every device reset: releases the effect slots and the shader targets and flags the slots for
// loading.
void Shader_Release();

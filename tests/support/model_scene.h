// Models and objects built in code for the model renderer's tests: a quad model (or a row of
// quads) with positions, normals, corner colours and uvs, made ready and built for a draw mode,
// placed as objects in front of a camera at (0, 0, -5) looking down +z.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/frame_render.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "models/model3_loop.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/shader_targets.h"

namespace Scene {

struct QUAD {
  float x0 = -1, y0 = -1, x1 = 1, y1 = 1, z = 0;
};

// Appends a 4-corner face of the material over four new corners at p, in the order given, each
// with the normal n (the face's too), its colour from colors and the uvs (0, 0) to (1, 1) around.
inline void FaceAdd(MODEL3_DATA* m, const FLOAT3 (&p)[4], FLOAT3 n, const std::array<FLOAT4, 4>& colors,
                    int material = 0) {
  const FLOAT2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  MODEL3_FACE face;
  face.CornerCount = 4;
  face.Material = material;
  for (int k = 0; k < 3; ++k) face.Normal[k] = n[k];
  for (int k = 0; k < 4; ++k) {
    const int i = m->PositionCount++;
    m->Positions.push_back(p[k]);
    m->Normals.push_back(n);
    m->Colors.push_back(colors[k]);
    m->Uvs.push_back(uv[k]);
    m->SkinWeights.push_back(SKIN_WEIGHT{});
    m->SkinnedPositions.push_back(FLOAT3{});
    m->AveragedNormals.push_back(FLOAT3{});
    for (int c = 0; c < 4; ++c) face.Corner[k][c] = i;
  }
  m->NormalCount = m->ColorCount = m->UvCount = m->PositionCount;
  m->Faces.resize(static_cast<size_t>(m->FaceCount));
  m->Faces.push_back(face);
  m->FaceCount += 1;
}

// Appends a quad face wound clockwise as seen from -z (top left, top right, bottom right, bottom
// left), normal (0, 0, -1), corner colours from colors.
inline void QuadAdd(MODEL3_DATA* m, const QUAD& q, const std::array<FLOAT4, 4>& colors, int material = 0) {
  const FLOAT3 p[4] = {{q.x0, q.y1, q.z}, {q.x1, q.y1, q.z}, {q.x1, q.y0, q.z}, {q.x0, q.y0, q.z}};
  FaceAdd(m, p, FLOAT3{0, 0, -1}, colors, material);
}

inline std::array<FLOAT4, 4> Uniform(float r, float g, float b, float a) {
  return {FLOAT4{r, g, b, a}, FLOAT4{r, g, b, a}, FLOAT4{r, g, b, a}, FLOAT4{r, g, b, a}};
}

// An empty loaded model (one material, white, smooth, untextured) and its id.
inline MODEL3_DATA* ModelNew(int* id) {
  *id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(*id);
  m->Positions.clear();
  m->Normals.clear();
  m->Colors.clear();
  m->Uvs.clear();
  m->SkinWeights.clear();
  m->SkinnedPositions.clear();
  m->AveragedNormals.clear();
  m->Faces.clear();
  m->BoneCount = 1;
  m->LightFlag = 0;
  return m;
}

// Sizes the state, marks the model loaded and ready and builds the buffers of the draw mode.
inline void Ready(MODEL3_DATA* m, int id, int mode) {
  m->MaterialCount = static_cast<int>(m->Materials.size());
  Model3_MaterialMeshBuild(m);
  MODEL3_STATE* s = Model3_StateGet(id);
  Model3_StateResize(s);
  for (BONE_MATRIX& b : s->BoneMatrices) {
    KZ.Matrix_Identity(&b.Pose);
    KZ.Matrix_Identity(&b.Bind);
    KZ.Matrix_Identity(&b.Rotation);
  }
  m->Loaded.store(1);
  Model3_ReadyMark();
  Model3_DrawModeSet(m, mode);
  m->DrawMode = mode;  // the toon ramp does not turn mode 3 into 2 here
  Model3_BufferUpdate(m, id);
}

// An object of the model at a position, its world matrix built.
inline int Place(int modelId, float x, float y, float z) {
  const int o = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* obj = CharaObject_Get(o);
  obj->ModelId = modelId;
  CharaObject_PositionSetXYZ(obj, x, y, z);
  CharaObject_MatrixUpdate(o);
  return o;
}

// Camera at (0, 0, -5) looking at the origin, a 45 degree projection for the back buffer.
inline void CameraSet(UINT width, UINT height) {
  SysState.CameraUp[0] = 0, SysState.CameraUp[1] = 1, SysState.CameraUp[2] = 0;
  KZ.Camera_TargetSet(0, 0, 0);
  KZ.Camera_EyeSet(0, 0, -5);
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, static_cast<float>(width) / height, 0.1f, 100.0f);
  D3DDevice->SetTransform(D3DTS_PROJECTION, &projection);
}

// The frame's shared inputs in their start state: no loading, no video, fade clear, 3D pass on,
// fixed path, no lighting flag, white light, black background.
inline void FrameStateReset() {
  KZ.Loading = false;
  D3DApp.VideoPlaying = false;
  SceneLight = LIGHT_SETTINGS{};
  SceneLight.FadeLevel = 1.0f;
  Fade_LevelSet(1.0f);
  LibOption.ShaderMode = false;
  LibOption.Stencil = false;
  KZ.LightFlag = 0;
  KZ.BackColor[0] = KZ.BackColor[1] = KZ.BackColor[2] = 0;
  KZ.Ambient[0] = KZ.Ambient[1] = KZ.Ambient[2] = 0;
  ModelRenderer.PassSelector = PASS_NORMAL;
  Blend_ModeSet(0);
  ShaderTargets_Release();
  Render_3DPassSet(1);
}

}  // namespace Scene

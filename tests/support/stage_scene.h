// The stage-sized scene of the frame-render benchmark, shared with the test that checks its
// shader-path picture: a 320 x 320 ground of 512 quads (draw mode 3), 12 skinned characters of
// 3000 triangles in two materials (draw mode 4, their upper half on a bone that moves every frame)
// and 30 props of 200 triangles (draw mode 3), all textured and vertex coloured, seen from
// (0, 60, -160) through a 45-degree projection of the given aspect.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "models/model3_bone.h"
#include "models/model3_loop.h"
#include "models/model3_state.h"
#include "render/render_settings.h"

namespace StageScene {

// A grid of quads in the x-z plane (or x-y when standing), corners coloured by position, split
// into `materials` bands of rows, textured with `texture` (the model takes a reference).
inline int GridModel(IDirect3DTexture9* texture, int columns, int rows, float width, float depth, bool standing,
                     int materials, int mode) {
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  m->Positions.clear(), m->Normals.clear(), m->Colors.clear(), m->Uvs.clear(), m->SkinWeights.clear();
  m->Faces.clear();
  m->Materials.assign(static_cast<size_t>(materials), MODEL3_MATERIAL{});
  for (MODEL3_MATERIAL& mat : m->Materials) mat.TextureOn = 1, mat.TextureNo = 1;
  m->MaterialCount = materials;
  m->ColorSource = 1;
  m->BoneCount = 1;
  m->LightFlag = 0;
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= columns; ++x) {
      const float fx = static_cast<float>(x) / columns, fy = static_cast<float>(y) / rows;
      const float px = (fx - 0.5f) * width, py = fy * depth;
      m->Positions.push_back(standing ? FLOAT3{px, py, 0} : FLOAT3{px, 0, py - depth / 2});
      m->Normals.push_back(standing ? FLOAT3{0, 0, -1} : FLOAT3{0, 1, 0});
      m->Colors.push_back(FLOAT4{128 + 127 * fx, 255 - 127 * fy, 200, 255});
      m->Uvs.push_back(FLOAT2{fx * 4, fy * 4});
      m->SkinWeights.push_back(SKIN_WEIGHT{});
    }
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = static_cast<int>(m->Positions.size());
  m->SkinnedPositions.assign(m->Positions.size(), FLOAT3{});
  m->AveragedNormals.assign(m->Positions.size(), FLOAT3{});
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const int a = y * (columns + 1) + x, b = a + 1, c = a + columns + 2, d = a + columns + 1;
      MODEL3_FACE face;
      face.CornerCount = 4;
      face.Material = y * materials / rows;
      const int corners[4] = {d, c, b, a};
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) face.Corner[k][j] = corners[k];
      m->Faces.push_back(face);
    }
  m->FaceCount = static_cast<int>(m->Faces.size());
  Model3_MaterialMeshBuild(m);
  MODEL3_STATE* s = Model3_StateGet(id);
  Model3_StateResize(s);
  s->Textures.assign(2, nullptr);
  s->ImageInfos.assign(2, D3DXIMAGE_INFO{});
  texture->AddRef();
  s->Textures[1] = texture;
  m->Loaded.store(1);
  Model3_ReadyMark();
  Model3_DrawModeSet(m, mode);
  m->DrawMode = mode;
  Model3_BufferUpdate(m, id);
  return id;
}

inline void Place(int model, float x, float y, float z, float heading) {
  const int o = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* obj = CharaObject_Get(o);
  obj->ModelId = model;
  CharaObject_PositionSetXYZ(obj, x, y, z);
  CharaObject_RotationSetXYZ(obj, heading, 0, 0);
  CharaObject_MatrixUpdate(o);
}

// Builds the models and objects, the camera and the projection; the characters' model ids.
inline std::vector<int> Build(IDirect3DDevice9* device, IDirect3DTexture9* texture, float aspect) {
  std::vector<int> characters;
  const int ground = GridModel(texture, 16, 32, 320, 320, false, 1, 3);
  const int prop = GridModel(texture, 10, 10, 4, 4, true, 1, 3);
  Place(ground, 0, 0, 0, 0);
  for (int i = 0; i < 12; ++i) {
    const int character = GridModel(texture, 30, 50, 2, 6, true, 2, 4);
    MODEL3_DATA* m = Model3_Get(character);
    m->BoneCount = 2;
    for (MODEL3_MATERIAL& mat : m->Materials)
      for (size_t k = 0; k < mat.Positions.size(); ++k)
        mat.SkinWeights[k] = SKIN_WEIGHT{static_cast<uint8_t>(mat.Positions[k][1] > 3 ? 1 : 0), 0, 1.0f, 0};
    Model3_StateResize(Model3_StateGet(character));
    for (BONE_MATRIX& b : Model3_StateGet(character)->BoneMatrices) {
      KZ.Matrix_Identity(&b.Pose);
      KZ.Matrix_Identity(&b.Bind);
    }
    m->Animated = 1;
    characters.push_back(character);
    Place(character, -60 + 10.0f * i, 0, -20 + 4.0f * (i % 3), 15.0f * i);
  }
  for (int i = 0; i < 30; ++i) Place(prop, -90 + 6.0f * i, 0, 30 + 3.0f * (i % 5), 0);
  SysState.CameraUp[0] = 0, SysState.CameraUp[1] = 1, SysState.CameraUp[2] = 0;
  KZ.Camera_TargetSet(0, 0, 0);
  KZ.Camera_EyeSet(0, 60, -160);
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, aspect, 1.0f, 1000.0f);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  return characters;
}

// The game's settings for the shader path (the effect files load from dataFolder on the first
// shader frame), for a screen of width x height.
inline void ShaderSettings(const char* dataFolder, int width, int height) {
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dataFolder);
  KZ.LightFlag = 1;
  KZ.Ambient[0] = KZ.Ambient[1] = KZ.Ambient[2] = 0.4f;
  KZ.BackColor[0] = KZ.BackColor[1] = KZ.BackColor[2] = 0;
  SysState.ShadowMap = true;
  SysState.ShadowColor[0] = SysState.ShadowColor[1] = SysState.ShadowColor[2] = 0.0f;
  SysState.ShadowColor[3] = 0.3f;
  SysState.LightTarget[0] = SysState.LightTarget[1] = SysState.LightTarget[2] = 0.0f;
  SceneLight.Position[0] = -100, SceneLight.Position[1] = 200, SceneLight.Position[2] = -100;
  SysState.CameraEye[0] = 0, SysState.CameraEye[1] = 60, SysState.CameraEye[2] = -160;
  KZ.PostEffectParams.technique = 0;
  KZ.PostEffectParams.bloom_power = 1.0f;
  ScreenWidth = width;
  ScreenHeight = height;
}

// The per-frame pose step of frame `frame`: the upper bone sways, every character is skinned
// into its buffers.
inline void Skin(const std::vector<int>& characters, int frame) {
  for (int id : characters) {
    KZ.Matrix_Translation(&Model3_StateGet(id)->BoneMatrices[1].Pose, 0.02f * (frame % 50), 0.0f, 0.0f);
    Model3_SkinUpdate(Model3_Get(id), id);
  }
}

}  // namespace StageScene

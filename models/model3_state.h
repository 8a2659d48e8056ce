// The per-model state: run-time data of a model slot that the record does not carry (bone
// matrices, GPU buffers, textures, motion cross-fade). Slot i of SysState.Model3StateTable
// belongs to model id i.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <d3dx9tex.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "models/model3.h"

namespace KZ_Lib {

struct BONE_MATRIX {
  D3DXMATRIX Pose;            // the bone's current transform used by skinning
  D3DXMATRIX Bind;            // the bone's rest transform
  D3DXMATRIX Rotation;        // rotation only, chained through the parents
  D3DXQUATERNION Quaternion;  // rotation, chained through the parents
};

struct MESH_BUFFER {
  IDirect3DVertexBuffer9* VertexBuffer = nullptr;
  IDirect3DIndexBuffer9* IndexBuffer = nullptr;
  int32_t Count = 0;
};

struct MOTION_BLEND {
  uint8_t Blending = 0;  // 1 once any motion has been set on the model
  float Factor = 0.0f;   // weight of the current motion's pose
  float Step = 0.0f;     // added to the factor every tick
};

struct MODEL3_STATE {
  // Written by the thread that loads the model; the main loop sets Ready only after it has seen
  // the model's loaded byte, so both are atomics.
  std::atomic<uint8_t> Sized{0};
  std::atomic<uint8_t> Ready{0};
  int32_t ModelId = -1;
  std::vector<BONE_MATRIX> BoneMatrices;     // one per bone of the model
  std::vector<MESH_BUFFER> MeshBuffers;      // one per material
  std::vector<IDirect3DTexture9*> Textures;  // one per model texture
  std::vector<D3DXIMAGE_INFO> ImageInfos;    // one per model texture
  MOTION_BLEND Blend;
  // Processor time the slot's last completed load took on the thread that ran it; written before
  // the model's loaded byte, so read after it.
  double LoadSeconds = 0.0;
  uint8_t CapturePending = 0;
  float CapturedPositions[MODEL3_BONE_MAX][3] = {};
  float CapturedRotations[MODEL3_BONE_MAX][4] = {};
};

}  // namespace KZ_Lib

using KZ_Lib::BONE_MATRIX;
using KZ_Lib::MESH_BUFFER;
using KZ_Lib::MODEL3_STATE;
using KZ_Lib::MOTION_BLEND;

MODEL3_STATE* Model3_StateGet(int id);  // the state of slot id, or null
MODEL3_STATE* Model3_StateCreate(int id);
void Model3_StateReset(MODEL3_STATE* state);
void Model3_StateResize(MODEL3_STATE* state);
void Model3_StateRelease(MODEL3_STATE* state);
void Model3_StateDestroy(MODEL3_STATE* state);
// Frees what the renderer built for slot id in every draw mode, the system-memory arrays included.
void Model3_MeshesFree(int id);

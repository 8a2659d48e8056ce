// The per-model state: creation, reset, sizing to the model and release of its resources.
#include "models/model3_state.h"

#include <algorithm>
#include <cstring>

#include "core/kz.h"
#include "models/model_mesh.h"

namespace {

// Nulling the pointer after the single Release lets Reset, Release and Destroy run in any order
// without releasing an object twice.
template <class T>
void ReleaseRef(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

void ReleaseBuffers(MESH_BUFFER& b) {
  ReleaseRef(b.VertexBuffer);
  ReleaseRef(b.IndexBuffer);
}

}  // namespace

MODEL3_STATE* Model3_StateGet(int id) { return SysState.Model3StateTable.Get(id); }

MODEL3_STATE* Model3_StateCreate(int id) {
  MODEL3_STATE* s = new MODEL3_STATE();
  s->ModelId = id;
  Model3_StateReset(s);
  return s;
}

// Leaves ModelId alone; Model3_Alloc sets it after the reset.
void Model3_StateReset(MODEL3_STATE* s) {
  if (!s) return;
  s->Sized.store(0, std::memory_order_release);
  s->Ready.store(0, std::memory_order_release);
  // Whatever a previous model left behind is released before the lists are emptied.
  for (MESH_BUFFER& b : s->MeshBuffers) ReleaseBuffers(b);
  for (IDirect3DTexture9*& t : s->Textures) ReleaseRef(t);
  s->BoneMatrices.clear();
  s->MeshBuffers.clear();
  s->Textures.clear();
  s->ImageInfos.clear();
  s->Blend = MOTION_BLEND{};
  s->CapturePending = 0;
  std::memset(s->CapturedPositions, 0, sizeof s->CapturedPositions);
  std::memset(s->CapturedRotations, 0, sizeof s->CapturedRotations);
}

// Sizes the lists to the model's counts, with bones clamped to 0..MODEL3_BONE_MAX. GPU objects in
// entries cut off by shrinking are released first; kept entries keep their contents. If the slot's
// model cannot be found, nothing changes and Sized stays 0.
void Model3_StateResize(MODEL3_STATE* s) {
  if (!s) return;
  const MODEL3_DATA* m = Model3_Get(s->ModelId);
  if (!m) return;
  const size_t bones = static_cast<size_t>(std::clamp(m->BoneCount, 0, KZ_Lib::MODEL3_BONE_MAX));
  const size_t materials = m->MaterialCount > 0 ? static_cast<size_t>(m->MaterialCount) : 0;
  const size_t textures = m->TextureCount > 0 ? static_cast<size_t>(m->TextureCount) : 0;
  s->BoneMatrices.resize(bones, BONE_MATRIX{});
  for (size_t i = materials; i < s->MeshBuffers.size(); ++i) ReleaseBuffers(s->MeshBuffers[i]);
  s->MeshBuffers.resize(materials);
  for (size_t i = textures; i < s->Textures.size(); ++i) ReleaseRef(s->Textures[i]);
  s->Textures.resize(textures, nullptr);
  s->ImageInfos.resize(textures, D3DXIMAGE_INFO{});
  // Sized is stored last with release, so a reader that acquires 1 sees the sized lists.
  s->Sized.store(1, std::memory_order_release);
}

// Keeps the list sizes, with null entries, so the state can serve the slot's next model.
void Model3_StateRelease(MODEL3_STATE* s) {
  if (!s) return;
  s->Sized.store(0, std::memory_order_release);
  s->Ready.store(0, std::memory_order_release);
  for (MESH_BUFFER& b : s->MeshBuffers) ReleaseBuffers(b);
  for (IDirect3DTexture9*& t : s->Textures) ReleaseRef(t);
}

void Model3_StateDestroy(MODEL3_STATE* s) {
  if (!s) return;
  Model3_StateRelease(s);
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<BONE_MATRIX>().swap(s->BoneMatrices);
  std::vector<MESH_BUFFER>().swap(s->MeshBuffers);
  std::vector<IDirect3DTexture9*>().swap(s->Textures);
  std::vector<D3DXIMAGE_INFO>().swap(s->ImageInfos);
}

void Model3_MeshesFree(int id) {
  Model3_MeshFreeIndexed(id);
  Model3_MeshFreeMaterial(id);
  Model3_MeshFreeSkinned(id);
  Model3_MeshFreeDisplace(id);
  Model3_MeshFreeSystem(id);
  Model3_MeshFreeArrays(id);
}

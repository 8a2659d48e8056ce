// The device made anew under a loaded scene, the engine's resources carried over to it.
#include "app/device_recreate.h"

#include <d3d9.h>

#include <cstring>
#include <unordered_map>

#include "app/app_frame.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/lib_data_loader.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "models/obj2.h"
#include "render/bump_map.h"
#include "render/image_table.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/shadow.h"
#include "render/texture.h"
#include "scene/map2.h"

namespace {

IDirect3DTexture9* Copy(IDirect3DTexture9* from) { return Texture_Copy(from); }

template <class Buffer>
void BufferBytesCopy(Buffer* from, Buffer* to, UINT size) {
  void* source = nullptr;
  void* target = nullptr;
  if (FAILED(from->Lock(0, 0, &source, D3DLOCK_READONLY))) return;
  if (SUCCEEDED(to->Lock(0, 0, &target, 0))) {
    std::memcpy(target, source, size);
    to->Unlock();
  }
  from->Unlock();
}

IDirect3DVertexBuffer9* Copy(IDirect3DVertexBuffer9* from) {
  D3DVERTEXBUFFER_DESC desc{};
  IDirect3DVertexBuffer9* to = nullptr;
  if (FAILED(from->GetDesc(&desc)) ||
      FAILED(D3DDevice->CreateVertexBuffer(desc.Size, desc.Usage, desc.FVF, desc.Pool, &to, nullptr)) || !to)
    return nullptr;
  BufferBytesCopy(from, to, desc.Size);
  return to;
}

IDirect3DIndexBuffer9* Copy(IDirect3DIndexBuffer9* from) {
  D3DINDEXBUFFER_DESC desc{};
  IDirect3DIndexBuffer9* to = nullptr;
  if (FAILED(from->GetDesc(&desc)) ||
      FAILED(D3DDevice->CreateIndexBuffer(desc.Size, desc.Usage, desc.Format, desc.Pool, &to, nullptr)) || !to)
    return nullptr;
  BufferBytesCopy(from, to, desc.Size);
  return to;
}

// Puts the copy on the current device in place of each old resource it is given, releasing the
// holder's reference to the old one; a resource met again gets the copy made the first time, so
// holders that shared it still do. The carry keeps a reference to both until its end, so no old
// resource is freed (and its address taken by a copy) while others are still being met.
class RESOURCE_CARRY {
 public:
  RESOURCE_CARRY() = default;
  RESOURCE_CARRY(const RESOURCE_CARRY&) = delete;
  RESOURCE_CARRY& operator=(const RESOURCE_CARRY&) = delete;
  ~RESOURCE_CARRY() {
    for (auto& [old, copy] : copies_) {
      if (copy) copy->Release();
      old->Release();
    }
  }

  template <class T>
  void Carry(T** holder) {
    T* old = *holder;
    if (!old) return;
    auto found = copies_.find(old);
    if (found == copies_.end()) {
      old->AddRef();
      found = copies_.emplace(old, Copy(old)).first;
    }
    T* copy = static_cast<T*>(found->second);
    if (copy) copy->AddRef();
    old->Release();
    *holder = copy;
  }

 private:
  std::unordered_map<IUnknown*, IUnknown*> copies_;
};

void ModelsCarry(RESOURCE_CARRY* carry) {
  KZ_Lib::MODEL3_LOCK lock;
  auto& states = SysState.Model3StateTable;
  for (int i = 0; i < states.Count(); ++i) {
    MODEL3_STATE* s = states.Get(i);
    if (!s) continue;
    for (MESH_BUFFER& b : s->MeshBuffers) {
      carry->Carry(&b.VertexBuffer);
      carry->Carry(&b.IndexBuffer);
    }
    for (IDirect3DTexture9*& t : s->Textures) carry->Carry(&t);
  }
}

void ImagesCarry(RESOURCE_CARRY* carry) {
  for (IMAGE_SLOT& slot : SysState.ImageTable) carry->Carry(&slot.Texture);
  for (IMAGE_SLOT* slot : SysState.ImageTable2)
    if (slot) carry->Carry(&slot->Texture);
  carry->Carry(&ToonTexture.Texture);
  for (IMAGE_SLOT& slot : Map2Textures) carry->Carry(&slot.Texture);
  carry->Carry(&SysState.NullTexture);
  // Last, so that what the share holds for the holders above becomes the copies they now hold.
  Texture_ShareCarry([carry](IDirect3DTexture9** texture) { carry->Carry(texture); });
}

void ObjectsCarry(RESOURCE_CARRY* carry) {
  for (auto& row : KZB_Textures)
    for (IDirect3DTexture9*& t : row) carry->Carry(&t);
  for (OBJ2_DRAW* draw : SysState.Obj2DrawList)
    if (draw)
      for (IDirect3DTexture9*& t : draw->Textures) carry->Carry(&t);
  for (KZO_DRAW* block : KZO_DrawTable) {
    if (!block) continue;
    for (auto& row : block->PartTextures)
      for (IDirect3DTexture9*& t : row) carry->Carry(&t);
    for (auto& table : block->SpareTextures)
      for (auto& row : table)
        for (IDirect3DTexture9*& t : row) carry->Carry(&t);
  }
  carry->Carry(&ShadowResources.Quad);
  carry->Carry(&ShadowResources.Blob);
}

}  // namespace

HRESULT App_DeviceRecreate() {
  // The loader makes textures and buffers with the device: it finishes the model it is on and
  // then waits, so nothing is made on the device being released.
  LibDataLoader_SuspendIdle(&SysState.LibDataLoader);
  // What a reset releases, and made again the same way afterwards.
  Shader_Release();
  RenderTarget_ReleaseAll();
  BumpMap_Release();
  App_DeviceRelease();
  const HRESULT hr = App_DeviceCreate();
  if (SUCCEEDED(hr)) {
    RESOURCE_CARRY carry;
    ModelsCarry(&carry);
    ImagesCarry(&carry);
    ObjectsCarry(&carry);
    RenderTarget_CreateAll();
    RenderTarget_DirtySet(0);
  }
  LibDataLoader_Resume(&SysState.LibDataLoader);
  return hr;
}

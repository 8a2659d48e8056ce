// CPU-side resources: the shared core, textures, surfaces, buffers and declarations.
#include "d3d9/d3d9_resources.h"

#include <cstdio>
#include <cstring>

#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_object_factory.h"

namespace kzd3d9 {

// ---- Shared core ----

void DeviceCore::Release() {
  // fetch_sub returns the previous count, so only the holder that takes it from 1 to 0 deletes the
  // core. acq_rel makes the other holders' writes visible before the delete. The destructor is
  // private, so this is the only way a core ends.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void DeviceCore::QueueDelete(GlKind kind, unsigned name, uint32_t serial) {
  // Once the GL context is gone, nothing is queued, not even the serial.
  if (!glAlive.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back({kind, name, serial});
  // The count mirrors the queue's size, so HasPendingDeletes can answer without taking the mutex.
  pendingCount_.store(static_cast<int>(pending_.size()), std::memory_order_release);
}

std::vector<PendingDelete> DeviceCore::TakeDeletes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PendingDelete> out;
  // Swapping hands over the whole queue and leaves it empty in one step under the lock. Deletes
  // queued after this call wait for the next TakeDeletes.
  out.swap(pending_);
  pendingCount_.store(0, std::memory_order_release);
  return out;
}

HRESULT CoreDevice(DeviceCore* core, IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  // *device is written before the null check, so a caller whose device is gone gets null along
  // with the error.
  DeviceBase* owner = core->device.load(std::memory_order_acquire);
  *device = owner;
  if (!owner) return D3DERR_INVALIDCALL;
  // The caller receives its own reference and must release it.
  owner->AddRef();
  return D3D_OK;
}

// ---- Planes and textures ----

void Plane::Allocate() {
  // Bytes are allocated once, zero-filled, as pitch × height; a plane that already has bytes keeps
  // them. pitch is widened to size_t before the multiply so the product does not wrap as a UINT.
  if (bytes.empty()) bytes.assign(static_cast<size_t>(pitch) * height, 0);
}

// Counts mip levels down to 1×1, halving each side separately and holding it at 1. Example: 8×2
// gives 8×2, 4×1, 2×1, 1×1, so 4 levels.
static UINT LevelCountFor(UINT width, UINT height) {
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

TextureStore::TextureStore(D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, UINT faces, DWORD usage,
                           D3DFORMAT format, D3DPOOL pool)
    : type(type),
      width(width),
      height(height),
      levels(levels == 0 ? LevelCountFor(width, height) : levels),
      faces(faces),
      usage(usage),
      format(format),
      pool(pool) {
  // One plane per face and level, stored face-major to match PlaneAt's face * levels + level. The
  // level surfaces start null and are made by LevelSurface.
  planes.resize(static_cast<size_t>(this->levels) * faces);
  surfaces.resize(planes.size(), nullptr);
  UINT bpp = FormatBytesPerPixel(format);
  for (UINT f = 0; f < faces; ++f) {
    UINT w = width, h = height;
    for (UINT l = 0; l < this->levels; ++l) {
      Plane& p = PlaneAt(f, l);
      p.width = w;
      p.height = h;
      p.format = format;
      // Rows carry no padding: 5 pixels at 4 bytes each give a pitch of 20. Each side then halves
      // for the next level and stops at 1.
      p.pitch = w * bpp;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
}

TextureStore::~TextureStore() {
  // Level surfaces are deleted directly rather than released, because their reference counts are
  // forwarded to the texture.
  for (Surface* s : surfaces) delete s;
}

void TextureStore::LevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
  // Reads face 0's plane; every face has the same level sizes, so this also serves cube levels.
  // The caller must ensure level < levels, as GetLevelDesc does.
  const Plane& p = planes[level];
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage;
  desc->Pool = pool;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = p.width;
  desc->Height = p.height;
}

// The rect must lie inside the plane, with right and bottom exclusive. A rejected rect allocates
// and locks nothing. pBits points at the rect's top-left while Pitch stays the full row. Example:
// pitch 64, 4 bytes per pixel, left 2, top 3 gives an offset of 3*64 + 2*4 = 200.
static HRESULT LockPlane(Plane& p, D3DLOCKED_RECT* locked, const RECT* rect) {
  UINT left = 0, top = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<UINT>(rect->right) > p.width || static_cast<UINT>(rect->bottom) > p.height)
      return D3DERR_INVALIDCALL;
    left = static_cast<UINT>(rect->left);
    top = static_cast<UINT>(rect->top);
  }
  p.Allocate();
  UINT bpp = FormatBytesPerPixel(p.format);
  locked->Pitch = static_cast<INT>(p.pitch);
  locked->pBits = p.bytes.data() + static_cast<size_t>(top) * p.pitch + static_cast<size_t>(left) * bpp;
  p.locked = true;
  return D3D_OK;
}

HRESULT TextureStore::Lock(DeviceCore* core, Surface* surface, UINT face, UINT level, D3DLOCKED_RECT* locked,
                           const RECT* rect, DWORD flags) {
  if (!locked || !Valid(face, level)) return D3DERR_INVALIDCALL;
  // The default pool locks only dynamic textures; a render target is read through
  // GetRenderTargetData (render targets exist only in the default pool).
  if (pool == D3DPOOL_DEFAULT && (IsRenderTarget() || !(usage & D3DUSAGE_DYNAMIC))) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex);
  Plane& p = PlaneAt(face, level);
  // A plane holds one lock at a time; a second lock fails until UnlockRect.
  if (p.locked) return D3DERR_INVALIDCALL;
  HRESULT hr = LockPlane(p, locked, rect);
  // Read-only and failed locks leave the plane's dirty flag as it was.
  if (SUCCEEDED(hr) && !(flags & D3DLOCK_READONLY)) p.dirty = true;
  return hr;
}

HRESULT TextureStore::Unlock(DeviceCore*, Surface*, UINT face, UINT level) {
  if (!Valid(face, level)) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex);
  Plane& p = PlaneAt(face, level);
  if (!p.locked) return D3DERR_INVALIDCALL;
  p.locked = false;
  // The generation moves only for a dirty plane. A moved generation is what tells the GL device to
  // upload again.
  if (p.dirty) contentGen.fetch_add(1, std::memory_order_release);
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
TextureOf<Interface, kType>::TextureOf(DeviceCore* core, UINT width, UINT height, UINT levels, DWORD usage,
                                       D3DFORMAT format, D3DPOOL pool)
    : Resource<Interface>(core, pool, pool == D3DPOOL_DEFAULT),
      store(kType, width, height, levels, kType == D3DRTYPE_CUBETEXTURE ? 6 : 1, usage, format, pool) {
  // Every plane that is not a render target starts dirty, so the first upload sends each level
  // even if it was never written. Render-target planes start clean.
  if (!store.IsRenderTarget())
    for (Plane& p : store.planes) p.dirty = true;
}

template <class Interface, D3DRESOURCETYPE kType>
TextureOf<Interface, kType>::~TextureOf() {
  // Deletion goes through the core's queue because the texture may die on any thread. Name 0 means
  // no GL texture was made, so nothing is queued.
  if (store.glName) this->core_->QueueDelete(GlKind::Texture, store.glName, this->serial_);
}

template <class Interface, D3DRESOURCETYPE kType>
DWORD TextureOf<Interface, kType>::SetLOD(DWORD lod) {
  if (this->pool_ != D3DPOOL_MANAGED) return 0;
  // The request is clamped to the last level: with 4 levels, lod 9 becomes 3. exchange returns the
  // previous value.
  return store.lod.exchange(lod < store.levels ? lod : store.levels - 1, std::memory_order_relaxed);
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT TextureOf<Interface, kType>::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store.levels) return D3DERR_INVALIDCALL;
  store.LevelDesc(level, desc);
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT TextureOf<Interface, kType>::LevelSurface(UINT face, UINT level, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (!store.Valid(face, level)) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(store.mutex);
  // Uses the same face-major index as the planes. The surface is made under the store's mutex, so
  // two threads asking for the same level get the same surface.
  Surface*& s = store.surfaces[face * store.levels + level];
  if (!s) s = this->core_->objects.NewLevelSurface(this->core_, &store, this, face, level);
  // This AddRef is forwarded to the texture, so the caller's reference keeps the texture alive.
  s->AddRef();
  *surface = s;
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT TextureOf<Interface, kType>::LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                               DWORD flags) {
  return store.Lock(this->core_, nullptr, face, level, locked, rect, flags);
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT TextureOf<Interface, kType>::UnlockLevel(UINT face, UINT level) {
  return store.Unlock(this->core_, nullptr, face, level);
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT TextureOf<Interface, kType>::MarkDirty(UINT face) {
  // The rect is ignored. Face `face`'s top level is marked dirty and the generation moves, so the
  // next draw uploads again.
  if (face >= store.faces) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(store.mutex);
  store.PlaneAt(face, 0).dirty = true;
  store.contentGen.fetch_add(1, std::memory_order_release);
  return D3D_OK;
}

// Templated members are defined only in this file, so these two instantiations are the only ones
// available.
template class TextureOf<IDirect3DTexture9, D3DRTYPE_TEXTURE>;
template class TextureOf<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE>;

TextureStore* StoreOf(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  // Chooses the class from GetType. The pointer is cast to the matching interface first so the
  // downcast adjusts correctly; the object must be one of these texture classes.
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    return &static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture))->store;
  return &static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture))->store;
}

uint32_t SerialOf(IDirect3DBaseTexture9* texture) {
  if (!texture) return 0;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture))->Serial();
  return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture))->Serial();
}

DeviceCore* CoreOf(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture))->Core();
  return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture))->Core();
}

// ---- Surfaces ----

Surface::Surface(DeviceCore* core, TextureStore* container, IDirect3DBaseTexture9* owner, UINT face, UINT level)
    : kind(SurfaceKind::TextureLevel),
      container(container),
      owner(owner),
      face(face),
      level(level),
      core_(core),
      serial_(core->NextSerial()) {
  // A level surface neither refs the core nor counts toward the default pool; the texture it
  // forwards to does both.
  container->LevelDesc(level, &desc);
}

Surface::Surface(DeviceCore* core, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                 D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool countsAsDefault)
    : kind(kind), core_(core), serial_(core->NextSerial()), countsAsDefault_(countsAsDefault) {
  core_->AddRef();
  if (countsAsDefault_) core_->defaultPoolAlive.fetch_add(1);
  desc.Format = format;
  desc.Type = D3DRTYPE_SURFACE;
  // Usage follows the kind: depth-stencil, render target for a back buffer, and none for an
  // offscreen surface.
  desc.Usage = kind == SurfaceKind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
               : kind == SurfaceKind::BackBuffer ? D3DUSAGE_RENDERTARGET
                                                 : 0;
  desc.Pool = pool;
  desc.MultiSampleType = multiSample;
  desc.MultiSampleQuality = quality;
  desc.Width = width;
  desc.Height = height;
  plane.width = width;
  plane.height = height;
  plane.format = format;
  // Bytes are not allocated here; LockPlane allocates them on the first lock.
  plane.pitch = width * FormatBytesPerPixel(format);
}

Surface::~Surface() {
  if (kind == SurfaceKind::TextureLevel) return;  // the texture owns its levels' GL objects
  // A surface without a renderbuffer still queues its serial with name 0, so the device drops
  // framebuffers that used it.
  if (glRenderbuffer)
    core_->QueueDelete(GlKind::Renderbuffer, glRenderbuffer, serial_);
  else
    core_->QueueDelete(GlKind::Renderbuffer, 0, serial_);  // forget framebuffers using it
  if (countsAsDefault_) core_->defaultPoolAlive.fetch_sub(1);
  core_->Release();
}

ULONG Surface::AddRef() { return owner ? owner->AddRef() : RefCounted::AddRef(); }

ULONG Surface::Release() { return owner ? owner->Release() : RefCounted::Release(); }

HRESULT Surface::GetDevice(IDirect3DDevice9** device) { return CoreDevice(core_, device); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = desc;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (kind == SurfaceKind::TextureLevel) return container->Lock(core_, this, face, level, locked, rect, flags);
  // Depth-stencil surfaces never lock, and a second lock fails until UnlockRect.
  if (!locked || kind == SurfaceKind::DepthStencil || plane.locked) return D3DERR_INVALIDCALL;
  if (kind == SurfaceKind::BackBuffer) {
    DeviceBase* device = core_->device.load();
    // A back buffer's plane is first filled from the device. If the device is gone or the read
    // fails, the lock fails.
    if (!device || !device->ReadSurfacePlane(this)) return D3DERR_INVALIDCALL;
  }
  HRESULT hr = LockPlane(plane, locked, rect);
  if (SUCCEEDED(hr) && !(flags & D3DLOCK_READONLY)) plane.dirty = true;
  return hr;
}

HRESULT Surface::UnlockRect() {
  if (kind == SurfaceKind::TextureLevel) return container->Unlock(core_, this, face, level);
  if (!plane.locked) return D3DERR_INVALIDCALL;
  plane.locked = false;
  // Only written bytes go back to the device. If the device is gone, the writes are dropped. dirty
  // is cleared in every case.
  if (kind == SurfaceKind::BackBuffer && plane.dirty) {
    DeviceBase* device = core_->device.load();
    if (device) device->WriteSurfacePlane(this);
  }
  plane.dirty = false;
  return D3D_OK;
}

Plane* PlaneOf(Surface* surface) {
  // A texture level resolves to its container's plane. Every other kind uses its own plane.
  if (surface->kind == SurfaceKind::TextureLevel) return &surface->container->PlaneAt(surface->face, surface->level);
  return &surface->plane;
}

// ---- Buffers ----

HRESULT BufferStore::Lock(UINT offset, UINT lockSize, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  // Size 0 locks to the end of the buffer: size 100 at offset 40 locks 60 bytes.
  if (lockSize == 0) {
    if (offset > size) return D3DERR_INVALIDCALL;
    lockSize = size - offset;
  }
  // The test is written as size - offset so that offset + lockSize cannot wrap. Example: offset
  // 90, size 20 in a 100-byte buffer fails.
  if (offset > size || lockSize > size - offset) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex);
  if (locked) return D3DERR_INVALIDCALL;
  if (bytes.size() < size) bytes.resize(size, 0);
  locked = true;
  lockWrites = !(flags & D3DLOCK_READONLY);
  lockLo = offset;
  lockHi = offset + lockSize;
  // A discarding write marks the whole buffer dirty, whatever range was locked.
  if (lockWrites && (flags & D3DLOCK_DISCARD)) {
    dirtyDiscard = true;
    dirtyLo = 0;
    dirtyHi = size;
  }
  *data = bytes.data() + offset;
  return D3D_OK;
}

HRESULT BufferStore::Unlock() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  if (lockWrites) {
    // An empty dirty range (hi <= lo) becomes the lock's range. Otherwise the dirty range widens
    // to cover both: dirty [0,16) plus a lock of [32,48) gives [0,48).
    if (dirtyHi <= dirtyLo) {
      dirtyLo = lockLo;
      dirtyHi = lockHi;
    } else {
      if (lockLo < dirtyLo) dirtyLo = lockLo;
      if (lockHi > dirtyHi) dirtyHi = lockHi;
    }
    // Only locks that could write move the generation.
    contentGen.fetch_add(1, std::memory_order_release);
  }
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
Buffer<Interface, kType>::Buffer(DeviceCore* core, UINT length, DWORD usage, D3DPOOL pool)
    : Resource<Interface>(core, pool, pool == D3DPOOL_DEFAULT), store(length, usage, pool) {
  // A new buffer is zero-filled and wholly dirty, so the first upload sends all of it.
  store.bytes.assign(length, 0);
  store.dirtyLo = 0;
  store.dirtyHi = length;
}

template <class Interface, D3DRESOURCETYPE kType>
Buffer<Interface, kType>::~Buffer() {
  // The GL buffer is queued for deletion on the core, as textures are.
  if (store.glName) this->core_->QueueDelete(GlKind::Buffer, store.glName, this->serial_);
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, kType>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return store.Lock(offset, size, data, flags);
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, kType>::Unlock() {
  return store.Unlock();
}

template class Buffer<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER>;
template class Buffer<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = store.usage;
  desc->Pool = pool_;
  desc->Size = store.size;
  desc->FVF = fvf;
  return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format;
  desc->Type = D3DRTYPE_INDEXBUFFER;
  desc->Usage = store.usage;
  desc->Pool = pool_;
  desc->Size = store.size;
  return D3D_OK;
}

// ---- Vertex declarations ----

VertexDeclaration::VertexDeclaration(DeviceCore* core, const D3DVERTEXELEMENT9* in, const VertexLayout& layout)
    : layout(layout), core_(core), serial_(core->NextSerial()) {
  core_->AddRef();
  // Copies up to MAXD3DDECLLENGTH elements and stops after the end marker (Stream 0xFF), which is
  // kept.
  for (int i = 0; i < MAXD3DDECLLENGTH; ++i) {
    elements.push_back(in[i]);
    if (in[i].Stream == 0xFF) break;
  }
}

VertexDeclaration::~VertexDeclaration() { core_->Release(); }

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  // A null out asks only for the count. The count includes the end marker, and out must have room
  // for that many elements.
  if (out) std::memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
  *count = static_cast<UINT>(elements.size());
  return D3D_OK;
}

}  // namespace kzd3d9

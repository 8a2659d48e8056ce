// CPU-side resources of the Direct3D 9 stand-in, shared by the GL device and the recording device.
// The classes below hold the shared rules; the recording device's objects derive from them, record
// each call and then run the rule (d3d9_object_factory.h), so nothing here records.
//
// Every resource keeps its bytes in memory, so any thread can create, fill and lock it. The GL
// device makes the GL objects on the main thread when a draw first uses a resource and uploads
// again when a lock changed it (the content generation moved). GL names are only ever touched by
// the main thread; a resource released elsewhere queues its names on the shared core, and the
// device deletes them at its next call.
#pragma once

#include <d3d9.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ref_counted.h"
#include "d3d9/d3d9_formats.h"
#include "d3d9/d3d9_vertex_layout.h"

namespace kzd3d9 {

class DeviceBase;
class ObjectFactory;

// ---- Shared core ----

enum class GlKind : uint8_t { Texture, Buffer, Renderbuffer, Program, Shader };
struct PendingDelete {
  GlKind kind;
  unsigned name;
  uint32_t serial;  // identity of the resource, so the device can forget its framebuffers
};

// Lives as long as the device or any of its resources. Holds what the resources need from their
// device without keeping the device alive.
class DeviceCore {
 public:
  explicit DeviceCore(const ObjectFactory& objects) : objects(objects) {}
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  uint32_t NextSerial() { return nextSerial_.fetch_add(1, std::memory_order_relaxed); }
  void QueueDelete(GlKind kind, unsigned name, uint32_t serial);
  std::vector<PendingDelete> TakeDeletes();
  bool HasPendingDeletes() const { return pendingCount_.load(std::memory_order_acquire) != 0; }

  // The device, or null once it is gone. Set by the device's constructor and destructor.
  std::atomic<DeviceBase*> device{nullptr};
  const ObjectFactory& objects;  // makes every object of the device, of the device's kind
  std::atomic<int> defaultPoolAlive{0};
  std::atomic<int> stateBlocksAlive{0};  // Reset is refused while any is alive
  // The GL context still exists (GL names are worth deleting).
  std::atomic<bool> glAlive{false};

 private:
  ~DeviceCore() = default;
  std::atomic<int> refs_{1};
  std::atomic<uint32_t> nextSerial_{1};
  std::mutex mutex_;
  std::vector<PendingDelete> pending_;
  std::atomic<int> pendingCount_{0};
};

// ---- Planes: the bytes of one surface ----

struct Plane {
  UINT width = 0;
  UINT height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT pitch = 0;
  std::vector<uint8_t> bytes;  // allocated on first need
  bool locked = false;
  bool dirty = false;  // written since the last upload
  void Allocate();
};

class Surface;

// Texture storage shared by 2D and cube textures: planes[face * levels + level].
class TextureStore {
 public:
  TextureStore(D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, UINT faces, DWORD usage, D3DFORMAT format,
               D3DPOOL pool);
  ~TextureStore();
  Plane& PlaneAt(UINT face, UINT level) { return planes[face * levels + level]; }
  bool Valid(UINT face, UINT level) const { return face < faces && level < levels; }
  void LevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
  HRESULT Lock(DeviceCore* core, Surface* surface, UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
               DWORD flags);
  HRESULT Unlock(DeviceCore* core, Surface* surface, UINT face, UINT level);
  bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }

  const D3DRESOURCETYPE type;
  const UINT width, height, levels, faces;
  const DWORD usage;
  const D3DFORMAT format;
  const D3DPOOL pool;
  std::vector<Plane> planes;
  std::vector<Surface*> surfaces;  // made on demand, owned here
  std::mutex mutex;
  std::atomic<uint32_t> contentGen{1};  // moves at every unlock that wrote
  // The most detailed level a draw samples (SetLOD of a managed texture; 0 otherwise).
  std::atomic<DWORD> lod{0};

  // GL side (main thread only).
  unsigned glName = 0;
  uint32_t uploadedGen = 0;
  DWORD glBaseLevel = 0;  // the base level the GL texture was given
};

// ---- Common resource base ----

template <class Interface>
class Resource : public kzplatform::RefCounted<Interface> {
 public:
  Resource(DeviceCore* core, D3DPOOL pool, bool countsAsDefault)
      : core_(core), serial_(core->NextSerial()), pool_(pool), countsAsDefault_(countsAsDefault) {
    core_->AddRef();
    if (countsAsDefault_) core_->defaultPoolAlive.fetch_add(1);
  }
  ~Resource() override {
    if (countsAsDefault_) core_->defaultPoolAlive.fetch_sub(1);
    core_->Release();
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  DWORD SetPriority(DWORD priority) override {
    DWORD old = priority_;
    priority_ = priority;
    return old;
  }
  DWORD GetPriority() override { return priority_; }
  void PreLoad() override {}

  DeviceCore* Core() const { return core_; }
  uint32_t Serial() const { return serial_; }
  D3DPOOL Pool() const { return pool_; }

 protected:
  DeviceCore* const core_;
  const uint32_t serial_;
  const D3DPOOL pool_;

 private:
  const bool countsAsDefault_;
  DWORD priority_ = 0;
};

// Gives the device of a core with a reference, or null when it is gone.
HRESULT CoreDevice(DeviceCore* core, IDirect3DDevice9** device);

template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice9** device) {
  return CoreDevice(core_, device);
}

// ---- Textures ----

// What 2D and cube textures share: the storage (one face or six), the level descriptions, the
// level of detail and the lock rules. The two interfaces differ only in how they name a face.
template <class Interface, D3DRESOURCETYPE kType>
class TextureOf : public Resource<Interface> {
 public:
  TextureOf(DeviceCore* core, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~TextureOf() override;
  D3DRESOURCETYPE GetType() override { return kType; }
  // Managed textures only (others keep 0): the most detailed level draws sample, clamped to the
  // last level. Answers the previous value.
  DWORD SetLOD(DWORD lod) override;
  DWORD GetLOD() override { return store.lod.load(std::memory_order_relaxed); }
  DWORD GetLevelCount() override { return store.levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;

  TextureStore store;

 protected:
  HRESULT LevelSurface(UINT face, UINT level, IDirect3DSurface9** surface);
  // A render-target texture of the default pool cannot be locked on Direct3D 9, nor its levels.
  HRESULT LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockLevel(UINT face, UINT level);
  HRESULT MarkDirty(UINT face);
};

class Texture : public TextureOf<IDirect3DTexture9, D3DRTYPE_TEXTURE> {
 public:
  Texture(DeviceCore* core, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : TextureOf(core, width, height, levels, usage, format, pool) {}
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return LevelSurface(0, level, surface); }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    return LockLevel(0, level, locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override { return UnlockLevel(0, level); }
  HRESULT AddDirtyRect(const RECT*) override { return MarkDirty(0); }
};

class CubeTexture : public TextureOf<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE> {
 public:
  CubeTexture(DeviceCore* core, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : TextureOf(core, edge, edge, levels, usage, format, pool) {}
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override {
    return LevelSurface(face, level, surface);
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    return LockLevel(face, level, locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return UnlockLevel(face, level); }
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT*) override { return MarkDirty(face); }
};

// The storage, serial and device core of one of our textures (2D or cube); null for null.
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);
uint32_t SerialOf(IDirect3DBaseTexture9* texture);
DeviceCore* CoreOf(IDirect3DBaseTexture9* texture);

// ---- Surfaces ----

enum class SurfaceKind : uint8_t {
  TextureLevel,  // a level (and face) of a texture; references go to the texture
  Offscreen,     // CreateOffscreenPlainSurface
  DepthStencil,  // CreateDepthStencilSurface or the automatic depth-stencil surface
  BackBuffer,    // the device's back buffer
};

class Surface : public kzplatform::RefCounted<IDirect3DSurface9> {
 public:
  // A texture level; owner is the texture's interface (references are forwarded to it).
  Surface(DeviceCore* core, TextureStore* container, IDirect3DBaseTexture9* owner, UINT face, UINT level);
  // A standalone surface.
  Surface(DeviceCore* core, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
          D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool countsAsDefault);
  ~Surface() override;

  // A texture level forwards its references to the texture.
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  DWORD SetPriority(DWORD priority) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  uint32_t Serial() const { return serial_; }
  DeviceCore* Core() const { return core_; }

  const SurfaceKind kind;
  D3DSURFACE_DESC desc{};
  TextureStore* const container = nullptr;
  IDirect3DBaseTexture9* const owner = nullptr;
  const UINT face = 0;
  const UINT level = 0;
  Plane plane;  // bytes of a standalone surface

  // GL side (main thread only): the renderbuffer of a back buffer or depth-stencil surface.
  unsigned glRenderbuffer = 0;

 private:
  DeviceCore* const core_;
  const uint32_t serial_;
  const bool countsAsDefault_ = false;
};

// The bytes behind a surface: its texture plane or its own.
Plane* PlaneOf(Surface* surface);

// ---- Buffers ----

class BufferStore {
 public:
  BufferStore(UINT size, DWORD usage, D3DPOOL pool) : size(size), usage(usage), pool(pool) {}
  HRESULT Lock(UINT offset, UINT lockSize, void** data, DWORD flags);
  HRESULT Unlock();

  const UINT size;
  const DWORD usage;
  const D3DPOOL pool;
  std::vector<uint8_t> bytes;
  std::mutex mutex;
  bool locked = false;
  bool lockWrites = false;
  UINT lockLo = 0, lockHi = 0;
  // Written range not yet uploaded; whole when the last lock discarded.
  UINT dirtyLo = 0, dirtyHi = 0;
  bool dirtyDiscard = false;
  std::atomic<uint32_t> contentGen{1};

  // GL side (main thread only).
  unsigned glName = 0;
  uint32_t uploadedGen = 0;
};

// What vertex and index buffers share: the bytes, the lock rules and the GL name. Defined for the
// two buffer interfaces in d3d9_resources.cpp.
template <class Interface, D3DRESOURCETYPE kType>
class Buffer : public Resource<Interface> {
 public:
  Buffer(DeviceCore* core, UINT length, DWORD usage, D3DPOOL pool);
  ~Buffer() override;
  D3DRESOURCETYPE GetType() override { return kType; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;

  BufferStore store;
};

class VertexBuffer : public Buffer<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER> {
 public:
  VertexBuffer(DeviceCore* core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : Buffer(core, length, usage, pool), fvf(fvf) {}
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  const DWORD fvf;  // as created; the device draws with the FVF set by SetFVF
};

// The smallest and largest of a run of indices.
struct IndexRange {
  uint32_t lo, hi;
};

class IndexBuffer : public Buffer<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER> {
 public:
  IndexBuffer(DeviceCore* core, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : Buffer(core, length, usage, pool), format(format) {}
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  // The range of count indices from start, false when they do not lie inside the buffer. Ranges
  // are remembered per content generation, so a steady draw reads its indices once, not every
  // time (d3d9_draw_rules.cpp).
  bool RangeOf(UINT start, UINT count, IndexRange* range);

  const D3DFORMAT format;  // D3DFMT_INDEX16 or D3DFMT_INDEX32

 private:
  // Under store.mutex: the ranges known for the content generation rangesGen_, by start and count,
  // and the one asked for last (a steady draw asks for the same range every time).
  uint32_t rangesGen_ = 0;
  std::unordered_map<uint64_t, IndexRange> ranges_;
  bool haveLast_ = false;
  uint64_t lastKey_ = 0;
  IndexRange lastRange_{};
};

// ---- Vertex declarations ----

class VertexDeclaration final : public kzplatform::RefCounted<IDirect3DVertexDeclaration9> {
 public:
  VertexDeclaration(DeviceCore* core, const D3DVERTEXELEMENT9* elements, const VertexLayout& layout);
  ~VertexDeclaration() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override { return CoreDevice(core_, device); }
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  uint32_t Serial() const { return serial_; }
  DeviceCore* Core() const { return core_; }

  std::vector<D3DVERTEXELEMENT9> elements;  // the end marker included
  VertexLayout layout;

 private:
  DeviceCore* const core_;
  const uint32_t serial_;
};

}  // namespace kzd3d9

// The recording device's objects: each records its calls with their arguments and then runs the
// shared rule, as the recording device does for its own calls. Calls are recorded whether they
// succeed or not, except program sets, which are recorded only once accepted.
#include "d3d9/d3d9_call_record.h"
#include "d3d9/d3d9_recording.h"

namespace kzd3d9 {
namespace {

class RecordingTexture final : public Texture {
 public:
  using Texture::Texture;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
    // Only the texture's serial and the level are recorded; the out pointer is not. The record is
    // written before Texture runs the call, so a call that then fails (a level past the last one,
    // say) is still recorded.
    CallRecord("IDirect3DTexture9::GetSurfaceLevel").Obj("tex", serial_).U(level);
    return Texture::GetSurfaceLevel(level, surface);
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    // The rect is not recorded. The flags are recorded in hex, so a read-only lock and a discard
    // lock can be told apart in the record.
    CallRecord("IDirect3DTexture9::LockRect").Obj("tex", serial_).U(level).Hex(flags);
    return Texture::LockRect(level, locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override {
    CallRecord("IDirect3DTexture9::UnlockRect").Obj("tex", serial_).U(level);
    return Texture::UnlockRect(level);
  }
};

// Works like RecordingTexture, under the "cube" prefix, with the face recorded before the level.
class RecordingCubeTexture final : public CubeTexture {
 public:
  using CubeTexture::CubeTexture;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override {
    CallRecord("IDirect3DCubeTexture9::GetCubeMapSurface").Obj("cube", serial_).U(face).U(level);
    return CubeTexture::GetCubeMapSurface(face, level, surface);
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    CallRecord("IDirect3DCubeTexture9::LockRect").Obj("cube", serial_).U(face).U(level).Hex(flags);
    return CubeTexture::LockRect(face, level, locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
    CallRecord("IDirect3DCubeTexture9::UnlockRect").Obj("cube", serial_).U(face).U(level);
    return CubeTexture::UnlockRect(face, level);
  }
};

// Records under the surface's own serial, which differs from its texture's serial. Locking a
// texture level through its surface goes straight to the texture store and not through
// RecordingTexture::LockRect, so such a lock is recorded once, as a surface call.
class RecordingSurface final : public Surface {
 public:
  using Surface::Surface;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    CallRecord("IDirect3DSurface9::LockRect").Obj("surf", Serial()).Hex(flags);
    return Surface::LockRect(locked, rect, flags);
  }
  HRESULT UnlockRect() override {
    CallRecord("IDirect3DSurface9::UnlockRect").Obj("surf", Serial());
    return Surface::UnlockRect();
  }
};

// The names the calls of a buffer kind are recorded under.
template <class Base>
struct BufferCalls;
// Vertex buffer calls are recorded under these names with the "vb" prefix. Index buffers below use
// "ib".
template <>
struct BufferCalls<VertexBuffer> {
  static constexpr const char* kLock = "IDirect3DVertexBuffer9::Lock";
  static constexpr const char* kUnlock = "IDirect3DVertexBuffer9::Unlock";
  static constexpr const char* kPrefix = "vb";
};
template <>
struct BufferCalls<IndexBuffer> {
  static constexpr const char* kLock = "IDirect3DIndexBuffer9::Lock";
  static constexpr const char* kUnlock = "IDirect3DIndexBuffer9::Unlock";
  static constexpr const char* kPrefix = "ib";
};

// One template serves both buffer kinds. BufferCalls<Base> picks the names at compile time, so a
// Base without a specialization does not compile.
template <class Base>
class RecordingBuffer final : public Base {
  using Names = BufferCalls<Base>;

 public:
  using Base::Base;
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    // The `this->` is required because serial_ belongs to a dependent base class. Offset, size and
    // flags are recorded; the out pointer is not.
    CallRecord(Names::kLock).Obj(Names::kPrefix, this->serial_).U(offset).U(size).Hex(flags);
    return Base::Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override {
    CallRecord(Names::kUnlock).Obj(Names::kPrefix, this->serial_);
    return Base::Unlock();
  }
};

class RecordingStateBlock final : public StateBlock {
 public:
  using StateBlock::StateBlock;
  HRESULT Capture() override {
    CallRecord("IDirect3DStateBlock9::Capture").Obj("sb", Serial());
    return StateBlock::Capture();
  }
  HRESULT Apply() override {
    CallRecord("IDirect3DStateBlock9::Apply").Obj("sb", Serial());
    return StateBlock::Apply();
  }
};

class RecordingProgram final : public D3D9Program {
 public:
  using D3D9Program::D3D9Program;
  // Float sets record the name and count but no values, and so do matrix sets.
  HRESULT SetFloats(const char* name, const float* values, UINT count) override {
    return Recorded(D3D9Program::SetFloats(name, values, count), name, count);
  }
  HRESULT SetInts(const char* name, const int* values, UINT count) override {
    // The int values are passed along so that their first value is recorded.
    return Recorded(D3D9Program::SetInts(name, values, count), name, count, values);
  }
  HRESULT SetMatrices(const char* name, const D3DMATRIX* values, UINT count) override {
    return Recorded(D3D9Program::SetMatrices(name, values, count), name, count);
  }
  // A sampler stage is recorded as a set of count 1. The stage number itself is not recorded.
  HRESULT SetSamplerStage(const char* name, DWORD stage) override {
    return Recorded(D3D9Program::SetSamplerStage(name, stage), name, 1);
  }

 private:
  // Records an accepted set. Ints and bools carry their first value too, so that call tests can
  // read switches.
  HRESULT Recorded(HRESULT hr, const char* name, UINT count, const int* ints = nullptr) const {
    // A rejected set leaves no record, and its error is returned unchanged.
    if (FAILED(hr)) return hr;
    // The record is named after the uniform, for example "ProgramSet gTint" for a uniform named
    // gTint.
    CallRecord record(("ProgramSet " + std::string(name)).c_str());
    record.Obj("prog", serial).U(count);
    // A set of zero ints records no value, because values may then hold nothing to read.
    if (ints && count > 0) record.I(ints[0]);
    return hr;
  }
};

}  // namespace

// The factory is a function-local static. It is built once on the first call, in a thread-safe way
// as C++ requires, and every later call returns the same object.
const ObjectFactory& RecordingObjectFactory() {
  static const ObjectFactoryOf<RecordingTexture, RecordingCubeTexture, RecordingBuffer<VertexBuffer>,
                               RecordingBuffer<IndexBuffer>, RecordingSurface, RecordingStateBlock, RecordingProgram>
      factory;
  return factory;
}

}  // namespace kzd3d9

// Reference counting for the COM-shaped objects of the platform layer (the Direct3D 9, D3DX,
// DirectSound and DirectMusic objects): IUnknown's AddRef and Release, and no interfaces to
// query. I is an interface that derives from IUnknown (d3d9.h, dsound.h, dmusici.h).
#pragma once

#include <win32_types.h>

#include <atomic>

namespace kzplatform {

// Implements IUnknown's counting for an interface I; the object deletes itself at zero.
template <class I>
class RefCounted : public I {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  // The object's own count (a texture level's surface forwards its references instead).
  ULONG RefCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace kzplatform

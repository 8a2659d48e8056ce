// Reference counting shared by the D3DX objects.
#pragma once

#include "d3d9.h"

#include <atomic>

namespace kzd3dx9 {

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
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace kzd3dx9

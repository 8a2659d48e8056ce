// ID3DXBuffer: a block of bytes the D3DX calls hand back (compiler texts, adjacency, materials).
#include <d3dx9core.h>

#include <new>
#include <vector>

#include "d3dx9/d3dx9_object.h"

namespace {

class Buffer final : public kzd3dx9::RefCounted<ID3DXBuffer> {
 public:
  explicit Buffer(DWORD size) : size_(size), storage_((size + 7) / 8 + 1, 0) {}
  LPVOID GetBufferPointer() override { return storage_.data(); }
  DWORD GetBufferSize() override { return size_; }

 private:
  DWORD size_;
  std::vector<uint64_t> storage_;  // 8-byte aligned for records holding pointers
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new (std::nothrow) Buffer(numBytes);
  return *buffer ? D3D_OK : E_OUTOFMEMORY;
}

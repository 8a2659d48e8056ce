// Direct3D 9's rules on what a draw may read and use, shared by the GL and the recording device.
#include "d3d9_device.h"

#include <cstring>
#include <mutex>

namespace kzd3d9 {
namespace {

// Every index of the list lies in lo .. hi - 1 and, moved by base, inside 0 .. available - 1.
template <class T>
bool IndicesInside(const uint8_t* bytes, UINT count, int64_t base, uint64_t lo, uint64_t hi, uint64_t available) {
  for (UINT i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, bytes + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    const uint64_t index = v;
    if (index < lo || index >= hi) return false;
    const int64_t vertex = base + static_cast<int64_t>(index);
    if (vertex < 0 || static_cast<uint64_t>(vertex) >= available) return false;
  }
  return true;
}

bool IndicesInside(const uint8_t* bytes, bool wide, UINT count, int64_t base, uint64_t lo, uint64_t hi,
                   uint64_t available) {
  return wide ? IndicesInside<uint32_t>(bytes, count, base, lo, hi, available)
              : IndicesInside<uint16_t>(bytes, count, base, lo, hi, available);
}

}  // namespace

bool DeviceBase::TargetsPairValid() const {
  if (!renderTarget_) return false;
  if (!depthStencil_) return true;
  const D3DSURFACE_DESC& c = renderTarget_->desc;
  const D3DSURFACE_DESC& d = depthStencil_->desc;
  return d.Width >= c.Width && d.Height >= c.Height && d.MultiSampleType == c.MultiSampleType;
}

HRESULT DeviceBase::DrawRulesCheck() const {
  if (!TargetsPairValid()) return D3DERR_INVALIDCALL;
  const bool vertexProgram = program_ && program_->hasVertex;
  if (state_.rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && !vertexProgram) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT DeviceBase::IndexedBufferDrawCheck(INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                                           UINT indexCount) const {
  const IndexBuffer* ib = static_cast<const IndexBuffer*>(state_.indices);
  const StreamBinding& stream = state_.streams[0];
  const VertexBuffer* vb = static_cast<const VertexBuffer*>(stream.buffer);
  if (!ib || !vb || stream.stride == 0) return D3DERR_INVALIDCALL;
  const bool wide = ib->format == D3DFMT_INDEX32;
  const uint64_t size = wide ? 4 : 2;
  std::lock_guard<std::mutex> hold(const_cast<IndexBuffer*>(ib)->store.mutex);
  if ((static_cast<uint64_t>(startIndex) + indexCount) * size > ib->store.bytes.size()) return D3DERR_INVALIDCALL;
  const uint64_t available = vb->store.size > stream.offset ? (vb->store.size - stream.offset) / stream.stride : 0;
  const uint8_t* bytes = ib->store.bytes.data() + static_cast<size_t>(startIndex * size);
  return IndicesInside(bytes, wide, indexCount, base, minIndex, static_cast<uint64_t>(minIndex) + numVertices,
                       available)
             ? D3D_OK
             : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::IndexedUserDrawCheck(const void* indices, D3DFORMAT format, UINT indexCount, UINT minIndex,
                                         UINT numVertices) {
  if (!indices || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  const uint64_t end = static_cast<uint64_t>(minIndex) + numVertices;
  return IndicesInside(static_cast<const uint8_t*>(indices), format == D3DFMT_INDEX32, indexCount, 0, minIndex, end,
                       end)
             ? D3D_OK
             : D3DERR_INVALIDCALL;
}

}  // namespace kzd3d9

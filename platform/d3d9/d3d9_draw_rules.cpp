// Direct3D 9's rules on what a draw may read and use, shared by the GL and the recording device.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_ffp.h"

namespace kzd3d9 {
namespace {

// The ranges one index buffer remembers before it starts again (a bound on its memory).
constexpr size_t kMaxRanges = 1024;

// Each index is copied out with memcpy, so bytes need no alignment for T. lo starts at UINT32_MAX
// and hi at 0; for indices 5, 2, 9 the result is lo 2, hi 9. With count 0 the range stays
// inverted.
template <class T>
IndexRange RangeOfIndices(const uint8_t* bytes, UINT count) {
  IndexRange r{UINT32_MAX, 0};
  for (UINT i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, bytes + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    r.lo = std::min<uint32_t>(r.lo, v);
    r.hi = std::max<uint32_t>(r.hi, v);
  }
  return r;
}

IndexRange RangeOfIndices(const uint8_t* bytes, bool wide, UINT count) {
  // wide selects 32-bit indices; otherwise the buffer holds 16-bit ones.
  return wide ? RangeOfIndices<uint32_t>(bytes, count) : RangeOfIndices<uint16_t>(bytes, count);
}

// Every index of the range lies in lo .. hi - 1 and, moved by base, inside 0 .. available - 1.
bool RangeInside(const IndexRange& r, int64_t base, uint64_t lo, uint64_t hi, uint64_t available) {
  // hi is exclusive: with lo 10 and hi 14, index 13 passes and 14 fails. The base test runs in
  // int64 so that a negative base plus a 32-bit index cannot wrap. With base -10 and 4 available
  // vertices, indices 10 .. 13 map to 0 .. 3 and pass.
  if (r.lo < lo || r.hi >= hi) return false;
  return base + static_cast<int64_t>(r.lo) >= 0 && base + static_cast<int64_t>(r.hi) < static_cast<int64_t>(available);
}

}  // namespace

bool IndexBuffer::RangeOf(UINT start, UINT count, IndexRange* range) {
  const bool wide = format == D3DFMT_INDEX32;
  const uint64_t size = wide ? 4 : 2;
  // The store's mutex is held for the rest of the call, covering both the byte read and the range
  // cache below.
  std::lock_guard<std::mutex> hold(store.mutex);
  // The bound is computed in 64 bits, so start + count cannot wrap past the buffer's size.
  if ((static_cast<uint64_t>(start) + count) * size > store.bytes.size()) return false;
  const uint8_t* bytes = store.bytes.data() + static_cast<size_t>(start * size);
  // Bytes under a writing lock may still change: read them, remember nothing.
  if (store.locked && store.lockWrites) {
    *range = RangeOfIndices(bytes, wide, count);
    return true;
  }
  // Cached ranges are valid only for the content generation they were computed under.
  const uint32_t gen = store.contentGen.load(std::memory_order_acquire);
  // start fills the high half and count the low half: start 6 with count 3 gives 0x600000003.
  const uint64_t key = static_cast<uint64_t>(start) << 32 | count;
  // A repeat of the last query skips the map lookup.
  if (gen == rangesGen_ && haveLast_ && key == lastKey_) {
    *range = lastRange_;
    return true;
  }
  // The map is emptied when the content changed, and also when it reaches kMaxRanges; then it
  // refills from this query on.
  if (gen != rangesGen_ || ranges_.size() >= kMaxRanges) {
    ranges_.clear();
    rangesGen_ = gen;
  }
  auto it = ranges_.find(key);
  if (it == ranges_.end()) it = ranges_.emplace(key, RangeOfIndices(bytes, wide, count)).first;
  *range = lastRange_ = it->second;
  lastKey_ = key;
  haveLast_ = true;
  return true;
}

// Without a render target no pair is valid, while a missing depth-stencil is fine. When present,
// the depth-stencil must be at least as wide and as tall as the render target, with the same
// multisample type.
bool DeviceBase::TargetsPairValid() const {
  if (!renderTarget_) return false;
  if (!depthStencil_) return true;
  const D3DSURFACE_DESC& c = renderTarget_->desc;
  const D3DSURFACE_DESC& d = depthStencil_->desc;
  return d.Width >= c.Width && d.Height >= c.Height && d.MultiSampleType == c.MultiSampleType;
}

HRESULT DeviceBase::ClearRulesCheck(DWORD count, const D3DRECT* rects, DWORD flags) const {
  // A rectangle count with no rectangle array is refused, and at least one of the three clear
  // flags must be set.
  if (count && !rects) return D3DERR_INVALIDCALL;
  if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  if (!TargetsPairValid()) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
  // A stencil clear needs D24S8, the only depth-stencil format this check accepts for it.
  if ((flags & D3DCLEAR_STENCIL) && depthStencil_->desc.Format != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT DeviceBase::DrawRulesCheck() const {
  if (!TargetsPairValid()) return D3DERR_INVALIDCALL;
  const bool vertexProgram = program_ && program_->hasVertex;
  // Indexed vertex blending is accepted only with a program that has a vertex stage.
  if (state_.rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && !vertexProgram) return D3DERR_INVALIDCALL;
  // The pixel stage counts as fixed only when no program is bound at all; the vertex stage counts
  // as fixed when no program or one without a vertex part is bound.
  if (!FfStagesBuilt(state_, !program_, !vertexProgram)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// The whole vertices stream 0's buffer holds past its offset.
static uint64_t StreamVertices(const StreamBinding& stream) {
  const VertexBuffer* vb = static_cast<const VertexBuffer*>(stream.buffer);
  // The division drops a partial vertex: size 100, offset 10 and stride 32 give 90 / 32 = 2
  // vertices.
  return vb->store.size > stream.offset ? (vb->store.size - stream.offset) / stream.stride : 0;
}

// Every index the draw reads must lie in minIndex .. minIndex + numVertices - 1 and, moved by
// base, name a whole vertex of stream 0. Only stream 0 is measured.
HRESULT DeviceBase::IndexedBufferDrawCheck(INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                                           UINT indexCount) const {
  IndexBuffer* ib = static_cast<IndexBuffer*>(state_.indices);
  const StreamBinding& stream = state_.streams[0];
  if (!ib || !stream.buffer || stream.stride == 0) return D3DERR_INVALIDCALL;
  IndexRange range;
  // Fails when startIndex + indexCount runs past the index buffer's bytes.
  if (!ib->RangeOf(startIndex, indexCount, &range)) return D3DERR_INVALIDCALL;
  return RangeInside(range, base, minIndex, static_cast<uint64_t>(minIndex) + numVertices, StreamVertices(stream))
             ? D3D_OK
             : D3DERR_INVALIDCALL;
}

// An offset at or past the buffer's end is refused even for zero vertices. Otherwise with stride
// 16, 64 bytes and offset 0 there are 4 vertices: start 1 with count 3 passes, start 1 with count
// 4 fails.
HRESULT DeviceBase::VertexBufferDrawCheck(UINT startVertex, UINT vertexCount) const {
  const StreamBinding& stream = state_.streams[0];
  if (!stream.buffer || stream.stride == 0) return D3DERR_INVALIDCALL;
  const VertexBuffer* vb = static_cast<const VertexBuffer*>(stream.buffer);
  if (stream.offset >= vb->store.size) return D3DERR_INVALIDCALL;
  return static_cast<uint64_t>(startVertex) + vertexCount <= StreamVertices(stream) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::IndexedUserDrawCheck(const void* indices, D3DFORMAT format, UINT indexCount, UINT minIndex,
                                         UINT numVertices) {
  if (!indices || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  // With user pointers there is no base, and the vertex data counts as holding exactly minIndex +
  // numVertices vertices, so end serves as both the bound and the available count.
  const uint64_t end = static_cast<uint64_t>(minIndex) + numVertices;
  return RangeInside(RangeOfIndices(static_cast<const uint8_t*>(indices), format == D3DFMT_INDEX32, indexCount), 0,
                     minIndex, end, end)
             ? D3D_OK
             : D3DERR_INVALIDCALL;
}

}  // namespace kzd3d9

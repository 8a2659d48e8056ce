// D3DX meshes over the device's processor-side vertex and index buffers.
#include <d3dx9_diagnostics.h>
#include <d3dx9mesh.h>
#include <win32_file.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_image.h"
#include "d3dx9/d3dx9_mesh_adjacency.h"
#include "d3dx9/d3dx9_object.h"
#include "d3dx9/d3dx9_xfile.h"

namespace {

// Where each part of a vertex of an FVF lies (-1 when absent).
struct FvfLayout {
  // Byte offsets of each part from the start of a vertex; stride is the whole vertex's size, and
  // valid is set only when LayoutOf could place every part the FVF asks for.
  UINT stride = 0;
  int position = -1, positionSize = 0;
  int weights = -1, weightsSize = 0;
  int normal = -1, psize = -1, diffuse = -1, specular = -1;
  int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int texSize[8] = {};
  bool valid = false;
};

// Lays the parts out in FVF order, each after the last: position, betas, normal, point size,
// diffuse, specular, then texture sets. For D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 that is
// position 0, normal 12, tex[0] 24 (two floats), stride 32. An unknown position kind returns with
// valid false and stride 0.
FvfLayout LayoutOf(DWORD fvf) {
  FvfLayout l;
  UINT at = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.positionSize = 12; break;
    case D3DFVF_XYZRHW: l.positionSize = 16; break;
    case D3DFVF_XYZW: l.positionSize = 16; break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      l.positionSize = 12;
      // XYZB1 .. XYZB5 carry 1 .. 5 betas after the position.
      l.weightsSize = 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
      break;
    default: return l;
  }
  l.position = 0;
  at = l.positionSize;
  if (l.weightsSize) {
    l.weights = static_cast<int>(at);
    at += l.weightsSize;
  }
  if (fvf & D3DFVF_NORMAL) {
    l.normal = static_cast<int>(at);
    at += 12;
  }
  if (fvf & D3DFVF_PSIZE) {
    l.psize = static_cast<int>(at);
    at += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = static_cast<int>(at);
    at += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = static_cast<int>(at);
    at += 4;
  }
  // Each texture set's size comes from two bits at 16 + 2i: 0 is two floats (8 bytes), 1 three
  // (12), 2 four (16), 3 one (4).
  UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // More than 8 sets cannot fit tex[], so the layout stays invalid.
  if (count > 8) return l;
  for (UINT i = 0; i < count; ++i) {
    static const int kSizes[4] = {8, 12, 16, 4};
    l.tex[i] = static_cast<int>(at);
    l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    at += l.texSize[i];
  }
  l.stride = at;
  l.valid = true;
  return l;
}

// The system-memory flag wins over the managed one; with neither, the buffer goes to the default
// pool.
D3DPOOL PoolOf(DWORD options, bool index) {
  DWORD sys = index ? D3DXMESH_IB_SYSTEMMEM : D3DXMESH_VB_SYSTEMMEM;
  DWORD managed = index ? D3DXMESH_IB_MANAGED : D3DXMESH_VB_MANAGED;
  if (options & sys) return D3DPOOL_SYSTEMMEM;
  if (options & managed) return D3DPOOL_MANAGED;
  return D3DPOOL_DEFAULT;
}

// Each of the write-only, dynamic and software-processing option bits for the chosen buffer maps
// to its usage bit.
DWORD UsageOf(DWORD options, bool index) {
  DWORD usage = 0;
  if (options & (index ? D3DXMESH_IB_WRITEONLY : D3DXMESH_VB_WRITEONLY)) usage |= D3DUSAGE_WRITEONLY;
  if (options & (index ? D3DXMESH_IB_DYNAMIC : D3DXMESH_VB_DYNAMIC)) usage |= D3DUSAGE_DYNAMIC;
  if (options & (index ? D3DXMESH_IB_SOFTWAREPROCESSING : D3DXMESH_VB_SOFTWAREPROCESSING))
    usage |= D3DUSAGE_SOFTWAREPROCESSING;
  return usage;
}

// Holds one reference each to its device, vertex buffer and index buffer. The face attributes live
// in attributes_ in process memory, one DWORD per face, not in a device buffer. When table_ is not
// empty, DrawSubset draws from its ranges instead of scanning the attributes.
class Mesh final : public kzd3dx9::RefCounted<ID3DXMesh> {
 public:
  // Makes the buffers; null on failure.
  static Mesh* Create(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, HRESULT* hr) {
    FvfLayout layout = LayoutOf(fvf);
    // Faces and vertices must both be non-zero, and pretransformed (XYZRHW) vertices are refused.
    if (!device || faces == 0 || vertices == 0 || !layout.valid || (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) {
      *hr = D3DERR_INVALIDCALL;
      return nullptr;
    }
    // 16-bit indices can address at most 65535 vertices.
    if (!(options & D3DXMESH_32BIT) && vertices > 65535) {
      *hr = D3DERR_INVALIDCALL;
      return nullptr;
    }
    // Sizes must fit the buffers' 32-bit lengths.
    bool is32 = (options & D3DXMESH_32BIT) != 0;
    // Widened to 64 bits before the check. For example, 200 million faces with 32-bit indices come
    // to 2.4 GB of indices, which is over 0x7FFFFFFF, so the result is E_OUTOFMEMORY.
    uint64_t vbBytes = static_cast<uint64_t>(vertices) * layout.stride;
    uint64_t ibBytes = static_cast<uint64_t>(faces) * 3 * (is32 ? 4 : 2);
    if (vbBytes > 0x7FFFFFFF || ibBytes > 0x7FFFFFFF) {
      *hr = E_OUTOFMEMORY;
      return nullptr;
    }
    Mesh* m = new (std::nothrow) Mesh();
    if (!m) {
      *hr = E_OUTOFMEMORY;
      return nullptr;
    }
    // The device reference is taken before any buffer is made, so the destructor's release of it
    // matches on every failure path below.
    m->device_ = device;
    device->AddRef();
    m->options_ = options;
    m->fvf_ = fvf;
    m->layout_ = layout;
    m->faces_ = faces;
    m->vertices_ = vertices;
    // Every face starts in attribute 0.
    m->attributes_.assign(faces, 0);
    *hr = device->CreateVertexBuffer(static_cast<UINT>(vbBytes), UsageOf(options, false), fvf, PoolOf(options, false),
                                     &m->vb_, nullptr);
    if (SUCCEEDED(*hr))
      *hr = device->CreateIndexBuffer(static_cast<UINT>(ibBytes), UsageOf(options, true),
                                      is32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, PoolOf(options, true), &m->ib_, nullptr);
    // On failure the half-built mesh is released; its destructor releases the device and whichever
    // buffer exists.
    if (FAILED(*hr) || !m->vb_ || !m->ib_) {
      if (SUCCEEDED(*hr)) *hr = E_FAIL;
      m->Release();
      return nullptr;
    }
    return m;
  }

  // ---- ID3DXBaseMesh ----
  // Draws the faces of one attribute; the first failing setter or draw is the answer (a subset
  // with no faces draws nothing and succeeds).
  HRESULT DrawSubset(DWORD attribId) override {
    // Every call sets the FVF, stream 0 and indices itself, so the draw does not rely on state
    // left by earlier calls.
    HRESULT hr = device_->SetFVF(fvf_);
    if (SUCCEEDED(hr)) hr = device_->SetStreamSource(0, vb_, 0, layout_.stride);
    if (SUCCEEDED(hr)) hr = device_->SetIndices(ib_);
    if (FAILED(hr)) return hr;
    // Each table range with this id and at least one face is drawn on its own, limited to the
    // range's vertices; its first index is FaceStart * 3.
    if (!table_.empty()) {
      for (const D3DXATTRIBUTERANGE& r : table_)
        if (r.AttribId == attribId && r.FaceCount > 0) {
          hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount, r.FaceStart * 3,
                                             r.FaceCount);
          if (FAILED(hr)) return hr;
        }
      return D3D_OK;
    }
    // Without a table, each run of consecutive faces with this attribute is one draw over all
    // vertices. With attributes 0,1,1,0,1 and attribId 1, that gives faces 1–2 (start index 3, 2
    // triangles), then face 4 (start index 12, 1 triangle).
    for (DWORD f = 0; f < faces_;) {
      if (attributes_[f] != attribId) {
        ++f;
        continue;
      }
      DWORD start = f;
      while (f < faces_ && attributes_[f] == attribId) ++f;
      hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices_, start * 3, f - start);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }
  DWORD GetNumFaces() override { return faces_; }
  DWORD GetNumVertices() override { return vertices_; }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetNumBytesPerVertex() override { return layout_.stride; }
  DWORD GetOptions() override { return options_; }
  // The caller gets its own reference and must release it; the same holds for the two buffer
  // getters below.
  HRESULT GetDevice(LPDIRECT3DDEVICE9* device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
  }
  HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9* buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = vb_;
    vb_->AddRef();
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER9* buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = ib_;
    ib_->AddRef();
    return D3D_OK;
  }
  // Offset 0 and size 0 lock the whole buffer.
  HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override { return vb_->Lock(0, 0, data, flags); }
  HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override { return ib_->Lock(0, 0, data, flags); }
  HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }
  // With a null table, only the entry count is written. Otherwise table must have room for every
  // entry.
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
    if (!size) return D3DERR_INVALIDCALL;
    if (table) std::copy(table_.begin(), table_.end(), table);
    *size = static_cast<DWORD>(table_.size());
    return D3D_OK;
  }
  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* clone) override;
  HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override;

  // ---- ID3DXMesh ----
  HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override {
    // The pointer is attributes_ itself, so unlocking has nothing to copy back. A lock without
    // D3DLOCK_READONLY drops the table, and DrawSubset then scans the attributes until
    // SetAttributeTable or a sorting OptimizeInplace builds a new one.
    if (!data) return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) table_.clear();  // the faces' attributes may change
    *data = attributes_.data();
    return D3D_OK;
  }
  HRESULT UnlockAttributeBuffer() override { return D3D_OK; }
  // Optimizes a copy with the same FVF and leaves this mesh unchanged.
  HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                   LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optimized) override {
    if (!optimized) return D3DERR_INVALIDCALL;
    *optimized = nullptr;
    DWORD meshOptions = flags & 0x1FFFFF;  // the low bits choose the new mesh's buffers
    LPD3DXMESH copy = nullptr;
    // Zero option bits keep this mesh's own options for the copy.
    HRESULT hr = CloneMeshFVF(meshOptions ? meshOptions : options_, fvf_, device_, &copy);
    if (FAILED(hr)) return hr;
    // Only the bits above the mesh options reach OptimizeInplace. On failure the copy is released
    // and *optimized stays null.
    hr = copy->OptimizeInplace(flags & ~0x1FFFFFu, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
    if (FAILED(hr)) {
      copy->Release();
      return hr;
    }
    *optimized = copy;
    return D3D_OK;
  }
  HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                          LPD3DXBUFFER* vertexRemap) override;
  // A size of 0 clears the table, and then table may be null.
  HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override {
    if (size && !table) return D3DERR_INVALIDCALL;
    table_.assign(table, table + size);
    return D3D_OK;
  }

  // Reads the indices as 32-bit values.
  bool ReadIndices(std::vector<uint32_t>* out) {
    // Gives faces_ * 3 values, with 16-bit indices widened.
    void* p = nullptr;
    if (FAILED(ib_->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p) return false;
    out->resize(static_cast<size_t>(faces_) * 3);
    if (options_ & D3DXMESH_32BIT)
      std::memcpy(out->data(), p, out->size() * 4);
    else
      for (size_t i = 0; i < out->size(); ++i) (*out)[i] = static_cast<const uint16_t*>(p)[i];
    ib_->Unlock();
    return true;
  }
  // Writes in.size() values. For 16-bit meshes, each value keeps its low 16 bits; Create's
  // 65535-vertex limit on 16-bit meshes keeps indices that are in range within them.
  bool WriteIndices(const std::vector<uint32_t>& in) {
    void* p = nullptr;
    if (FAILED(ib_->Lock(0, 0, &p, 0)) || !p) return false;
    if (options_ & D3DXMESH_32BIT)
      std::memcpy(p, in.data(), in.size() * 4);
    else
      for (size_t i = 0; i < in.size(); ++i) static_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(in[i]);
    ib_->Unlock();
    return true;
  }
  // Direct access for MeshFromData, which fills a new mesh through these.
  const FvfLayout& Layout() const { return layout_; }
  std::vector<DWORD>& Attributes() { return attributes_; }
  std::vector<D3DXATTRIBUTERANGE>& Table() { return table_; }

 private:
  Mesh() = default;
  // Releases the one reference Create took on each object; any of them may be null after a failed
  // Create.
  ~Mesh() override {
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    if (device_) device_->Release();
  }

  LPDIRECT3DDEVICE9 device_ = nullptr;
  LPDIRECT3DVERTEXBUFFER9 vb_ = nullptr;
  LPDIRECT3DINDEXBUFFER9 ib_ = nullptr;
  DWORD options_ = 0, fvf_ = 0, faces_ = 0, vertices_ = 0;
  FvfLayout layout_;
  std::vector<DWORD> attributes_;
  std::vector<D3DXATTRIBUTERANGE> table_;
};

// Copies one vertex between layouts; parts the source lacks get defaults (white diffuse).
void ConvertVertex(const uint8_t* src, const FvfLayout& s, uint8_t* dst, const FvfLayout& d) {
  // Zero-filling first leaves every part the source lacks as 0. The copy lambda copies the smaller
  // of the two sizes, so a two-float texture set copied into a three-float one keeps u and v and
  // leaves the third at 0.
  std::memset(dst, 0, d.stride);
  auto copy = [&](int so, int sz, int dOff, int dz) {
    if (dOff < 0) return;
    if (so >= 0) std::memcpy(dst + dOff, src + so, static_cast<size_t>(std::min(sz, dz)));
  };
  // Only x, y, z are copied; a 16-byte destination position gets w = 1.
  copy(s.position, std::min(s.positionSize, 12), d.position, std::min(d.positionSize, 12));
  if (d.positionSize == 16) {
    float one = 1.0f;
    std::memcpy(dst + 12, &one, 4);
  }
  // Betas are copied up to the smaller count; any extra destination betas stay 0.
  copy(s.weights, s.weightsSize, d.weights, d.weightsSize);
  copy(s.normal, 12, d.normal, 12);
  copy(s.psize, 4, d.psize, 4);
  // A destination diffuse with no source diffuse becomes opaque white.
  if (d.diffuse >= 0) {
    uint32_t white = 0xFFFFFFFFu;
    if (s.diffuse >= 0)
      std::memcpy(dst + d.diffuse, src + s.diffuse, 4);
    else
      std::memcpy(dst + d.diffuse, &white, 4);
  }
  copy(s.specular, 4, d.specular, 4);
  for (int i = 0; i < 8; ++i) copy(s.tex[i], s.texSize[i], d.tex[i], d.texSize[i]);
}

// With a null device, the clone goes to this mesh's device. Faces keep their order, so attributes
// and table copy over unchanged.
HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* clone) {
  if (!clone) return D3DERR_INVALIDCALL;
  *clone = nullptr;
  if (!device) device = device_;
  HRESULT hr;
  // More than 65535 vertices force 32-bit indices, because Create would refuse them as 16-bit.
  if (!(options & D3DXMESH_32BIT) && vertices_ > 65535) options |= D3DXMESH_32BIT;
  Mesh* m = Create(faces_, vertices_, options, fvf, device, &hr);
  if (!m) return hr;
  void* src = nullptr;
  void* dst = nullptr;
  std::vector<uint32_t> indices;
  // Both buffers stay locked while every vertex is converted, and each is unlocked only if its
  // lock succeeded.
  bool ok = SUCCEEDED(vb_->Lock(0, 0, &src, D3DLOCK_READONLY)) && src;
  if (ok) {
    ok = SUCCEEDED(m->vb_->Lock(0, 0, &dst, 0)) && dst;
    if (ok) {
      for (DWORD v = 0; v < vertices_; ++v)
        ConvertVertex(static_cast<const uint8_t*>(src) + static_cast<size_t>(v) * layout_.stride, layout_,
                      static_cast<uint8_t*>(dst) + static_cast<size_t>(v) * m->layout_.stride, m->layout_);
      m->vb_->Unlock();
    }
    vb_->Unlock();
  }
  // Indices are read widened and written in the clone's index format, after the vertices.
  ok = ok && ReadIndices(&indices) && m->WriteIndices(indices);
  if (!ok) {
    m->Release();
    return E_FAIL;
  }
  m->attributes_ = attributes_;
  m->table_ = table_;
  *clone = m;
  return D3D_OK;
}

// Position is always at offset 0 (LayoutOf), so the first 12 bytes of each vertex are its x, y, z.
HRESULT Mesh::GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) {
  if (!adjacency) return D3DERR_INVALIDCALL;
  std::vector<D3DVECTOR> positions(vertices_);
  void* p = nullptr;
  if (FAILED(vb_->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p) return E_FAIL;
  for (DWORD v = 0; v < vertices_; ++v) {
    std::memcpy(&positions[v], static_cast<const uint8_t*>(p) + static_cast<size_t>(v) * layout_.stride, 12);
    // For example, with epsilon 0.01, x values 0.1004 and 0.0996 both round to 10 steps and match
    // as 0.1.
    if (epsilon > 0.0f) {
      // Positions within epsilon snap to the same grid point.
      positions[v].x = std::round(positions[v].x / epsilon) * epsilon;
      positions[v].y = std::round(positions[v].y / epsilon) * epsilon;
      positions[v].z = std::round(positions[v].z / epsilon) * epsilon;
    }
  }
  vb_->Unlock();
  std::vector<uint32_t> indices;
  if (!ReadIndices(&indices)) return E_FAIL;
  // adjacency must have room for every value ComputeAdjacency returns; OptimizeInplace passes
  // faces_ * 3.
  std::vector<uint32_t> adj = kzd3dx9::ComputeAdjacency(positions, indices);
  std::copy(adj.begin(), adj.end(), adjacency);
  return D3D_OK;
}

// Moves only faces, never vertices, so the vertex remap is the identity. order[f] is the old face
// now at position f, and newOf maps an old face to its new position.
HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                              LPD3DXBUFFER* vertexRemap) {
  std::vector<uint32_t> order(faces_);
  std::iota(order.begin(), order.end(), 0u);
  bool sort = (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
  // A stable sort keeps faces with the same attribute in their old order. Attributes 2,0,2,1 give
  // order 1,3,0,2 and newOf 2,0,3,1.
  if (sort)
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return attributes_[a] < attributes_[b]; });
  std::vector<uint32_t> indices;
  if (!ReadIndices(&indices)) return E_FAIL;
  std::vector<uint32_t> sorted(indices.size());
  std::vector<DWORD> attributes(faces_);
  std::vector<uint32_t> newOf(faces_);
  for (DWORD f = 0; f < faces_; ++f) {
    uint32_t old = order[f];
    newOf[old] = f;
    attributes[f] = attributes_[old];
    for (int k = 0; k < 3; ++k) sorted[f * 3 + k] = indices[old * 3 + k];
  }
  if (adjacencyOut) {
    std::vector<uint32_t> adj;
    if (adjacencyIn) {
      adj.assign(adjacencyIn, adjacencyIn + static_cast<size_t>(faces_) * 3);
    } else {
      adj.resize(static_cast<size_t>(faces_) * 3);
      // Generated before WriteIndices below, so it still uses the old face numbering that order
      // and newOf translate.
      if (FAILED(GenerateAdjacency(0.0f, adj.data()))) return E_FAIL;
    }
    for (DWORD f = 0; f < faces_; ++f)
      for (int k = 0; k < 3; ++k) {
        // The new face f takes old face order[f]'s row. Each neighbour is renumbered through
        // newOf, and any value of faces_ or more, such as 0xFFFFFFFF for no neighbour, becomes
        // 0xFFFFFFFF.
        uint32_t n = adj[order[f] * 3 + k];
        adjacencyOut[f * 3 + k] = n < faces_ ? newOf[n] : 0xFFFFFFFFu;
      }
  }
  if (!WriteIndices(sorted)) return E_FAIL;
  attributes_ = attributes;
  // faceRemap[new] = old face.
  if (faceRemap) std::copy(order.begin(), order.end(), faceRemap);
  if (vertexRemap) {
    *vertexRemap = nullptr;
    // If the buffer cannot be made, *vertexRemap stays null and the call still succeeds.
    if (SUCCEEDED(D3DXCreateBuffer(vertices_ * 4, vertexRemap))) {
      DWORD* remap = static_cast<DWORD*>((*vertexRemap)->GetBufferPointer());
      for (DWORD v = 0; v < vertices_; ++v) remap[v] = v;
    }
  }
  // The table is rebuilt only when faces were sorted; otherwise the existing table stays.
  if (sort) {
    table_.clear();
    for (DWORD f = 0; f < faces_;) {
      // Fields are AttribId, FaceStart, FaceCount, VertexStart and VertexCount. VertexStart starts
      // at the largest value so that the first min lowers it. Faces {4,5,6} and {5,7,9} in one run
      // give VertexStart 4 and VertexCount 9 − 4 + 1 = 6.
      D3DXATTRIBUTERANGE r{attributes_[f], f, 0, 0xFFFFFFFFu, 0};
      DWORD maxIndex = 0;
      while (f < faces_ && attributes_[f] == r.AttribId) {
        for (int k = 0; k < 3; ++k) {
          r.VertexStart = std::min<DWORD>(r.VertexStart, sorted[f * 3 + k]);
          maxIndex = std::max<DWORD>(maxIndex, sorted[f * 3 + k]);
        }
        ++r.FaceCount;
        ++f;
      }
      r.VertexCount = maxIndex - r.VertexStart + 1;
      table_.push_back(r);
    }
  }
  return D3D_OK;
}

// Fills a new mesh from the reader's data.
HRESULT MeshFromData(const kzd3dx9::XMeshData& data, DWORD options, LPDIRECT3DDEVICE9 device, Mesh** out) {
  // Over 65535 vertices need 32-bit indices.
  if (data.VertexCount() > 65535) options |= D3DXMESH_32BIT;
  // Counts above 0xFFFFFF are refused before they are narrowed to DWORD.
  if (data.VertexCount() > 0xFFFFFFu || data.FaceCount() > 0xFFFFFFu) return E_OUTOFMEMORY;
  DWORD fvf = data.Fvf();
  HRESULT hr;
  Mesh* m = Mesh::Create(static_cast<DWORD>(data.FaceCount()), static_cast<DWORD>(data.VertexCount()), options, fvf,
                         device, &hr);
  if (!m) return hr;
  const FvfLayout& l = m->Layout();
  LPVOID vp = nullptr;
  if (FAILED(m->LockVertexBuffer(0, &vp)) || !vp) {
    m->Release();
    return E_FAIL;
  }
  // Writes the position, and the normal, diffuse and first two-float texture set wherever the
  // layout has them.
  for (size_t v = 0; v < data.VertexCount(); ++v) {
    uint8_t* dst = static_cast<uint8_t*>(vp) + v * l.stride;
    std::memcpy(dst + l.position, &data.positions[v], 12);
    if (l.normal >= 0) std::memcpy(dst + l.normal, &data.normals[v], 12);
    if (l.diffuse >= 0) std::memcpy(dst + l.diffuse, &data.colors[v], 4);
    if (l.tex[0] >= 0) std::memcpy(dst + l.tex[0], &data.texCoords[v], 8);
  }
  m->UnlockVertexBuffer();
  if (!m->WriteIndices(data.indices)) {
    m->Release();
    return E_FAIL;
  }
  // One attribute per face, taken from the file's material indices.
  m->Attributes().assign(data.attributes.begin(), data.attributes.end());
  *out = m;
  return D3D_OK;
}

}  // namespace

// *mesh stays null on any failure.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device,
                          LPD3DXMESH* mesh) {
  if (!mesh) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  HRESULT hr;
  Mesh* m = Mesh::Create(numFaces, numVertices, options, fvf, device, &hr);
  if (!m) return hr;
  *mesh = m;
  return D3D_OK;
}

namespace {
// Each thread keeps the reason for its own last failed X load. The pointer returned below stays
// usable until that thread starts another load.
thread_local std::string t_xLoadError;
}  // namespace

const char* D3DXLoadMeshFromX_LastError() { return t_xLoadError.c_str(); }

namespace {

// The outputs cleared and the error of the thread's last load forgotten; false when the call
// cannot be made.
bool LoadStart(LPDIRECT3DDEVICE9 device, LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials,
               LPD3DXBUFFER* effectInstances, DWORD* numMaterials, LPD3DXMESH* mesh) {
  // The outputs are cleared before the checks, so a refused call still leaves them null or zero.
  if (adjacency) *adjacency = nullptr;
  if (materials) *materials = nullptr;
  if (effectInstances) *effectInstances = nullptr;
  if (numMaterials) *numMaterials = 0;
  t_xLoadError.clear();
  if (!mesh) return false;
  *mesh = nullptr;
  return device != nullptr;
}

// The load of the file's bytes, after LoadStart.
HRESULT LoadFromBytes(const uint8_t* bytes, size_t size, DWORD options, LPDIRECT3DDEVICE9 device,
                      LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                      DWORD* numMaterials, LPD3DXMESH* mesh) {
  kzd3dx9::XMeshData data;
  if (!kzd3dx9::ParseXFile(bytes, size, &data, &t_xLoadError)) {
    if (t_xLoadError.empty()) t_xLoadError = "not a readable X file";
    return D3DXERR_INVALIDDATA;
  }
  Mesh* m = nullptr;
  HRESULT hr = MeshFromData(data, options, device, &m);
  if (FAILED(hr)) return hr;

  const DWORD nm = static_cast<DWORD>(data.materials.size());
  LPD3DXBUFFER adj = nullptr, mat = nullptr, fx = nullptr;
  bool ok = true;
  if (adjacency) {
    // Uses the parsed positions as they are, with no epsilon snapping.
    std::vector<uint32_t> a = kzd3dx9::ComputeAdjacency(data.positions, data.indices);
    ok = SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(a.size() * 4), &adj));
    if (ok) std::memcpy(adj->GetBufferPointer(), a.data(), a.size() * 4);
  }
  if (ok && materials) {
    size_t strings = 0;
    // Each non-empty texture name and its terminator are packed after the records, so the names
    // live exactly as long as the buffer. Names "a.bmp" and "" add 6 bytes.
    for (const kzd3dx9::XMaterial& x : data.materials) strings += x.texture.empty() ? 0 : x.texture.size() + 1;
    ok = SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(nm * sizeof(D3DXMATERIAL) + strings), &mat));
    if (ok) {
      auto* records = static_cast<D3DXMATERIAL*>(mat->GetBufferPointer());
      char* text = reinterpret_cast<char*>(records + nm);
      for (DWORD i = 0; i < nm; ++i) {
        const kzd3dx9::XMaterial& x = data.materials[i];
        D3DXMATERIAL& r = records[i];
        // Zeroing leaves Ambient black and pTextureFilename null for a material without a texture.
        std::memset(&r, 0, sizeof(r));
        r.MatD3D.Diffuse = x.diffuse;
        r.MatD3D.Specular = x.specular;
        r.MatD3D.Emissive = x.emissive;
        r.MatD3D.Power = x.power;
        if (!x.texture.empty()) {
          std::memcpy(text, x.texture.c_str(), x.texture.size() + 1);
          r.pTextureFilename = text;
          text += x.texture.size() + 1;
        }
      }
    }
  }
  if (ok && effectInstances) {
    // One all-zero effect instance per material.
    ok = SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(nm * sizeof(D3DXEFFECTINSTANCE)), &fx));
    if (ok) std::memset(fx->GetBufferPointer(), 0, nm * sizeof(D3DXEFFECTINSTANCE));
  }
  // If any buffer fails, everything made so far is released, and the outputs keep LoadStart's null
  // values.
  if (!ok) {
    if (adj) adj->Release();
    if (mat) mat->Release();
    if (fx) fx->Release();
    m->Release();
    return E_OUTOFMEMORY;
  }
  // The outputs are set only once all requested buffers exist.
  if (adjacency) *adjacency = adj;
  if (materials) *materials = mat;
  if (effectInstances) *effectInstances = fx;
  if (numMaterials) *numMaterials = nm;
  *mesh = m;
  return D3D_OK;
}

}  // namespace

HRESULT D3DXLoadMeshFromXA(LPCSTR file, DWORD options, LPDIRECT3DDEVICE9 device, LPD3DXBUFFER* adjacency,
                           LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances, DWORD* numMaterials,
                           LPD3DXMESH* mesh) {
  if (!LoadStart(device, adjacency, materials, effectInstances, numMaterials, mesh) || !file) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  if (!kzd3dx9::ReadWholeFile(file, &bytes)) {
    t_xLoadError = "the file does not open";
    return D3DERR_INVALIDCALL;
  }
  return LoadFromBytes(bytes.data(), bytes.size(), options, device, adjacency, materials, effectInstances, numMaterials,
                       mesh);
}

HRESULT D3DXLoadMeshFromXInMemory(LPCVOID memory, DWORD size, DWORD options, LPDIRECT3DDEVICE9 device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh) {
  if (!LoadStart(device, adjacency, materials, effectInstances, numMaterials, mesh) || !memory)
    return D3DERR_INVALIDCALL;
  return LoadFromBytes(static_cast<const uint8_t*>(memory), size, options, device, adjacency, materials,
                       effectInstances, numMaterials, mesh);
}

// Works only through the ID3DXMesh interface, so it takes any mesh. The adjacency, effect
// instances and format arguments are not read.
HRESULT D3DXSaveMeshToX(LPCSTR file, LPD3DXMESH mesh, const DWORD*, const D3DXMATERIAL* materials,
                        const D3DXEFFECTINSTANCE*, DWORD numMaterials, DWORD) {
  if (!file || !mesh) return D3DERR_INVALIDCALL;
  const FvfLayout l = LayoutOf(mesh->GetFVF());
  if (!l.valid) return D3DERR_INVALIDCALL;
  kzd3dx9::XMeshData data;
  const DWORD nv = mesh->GetNumVertices(), nf = mesh->GetNumFaces();
  LPVOID vp = nullptr;
  if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vp)) || !vp) return E_FAIL;
  data.hasNormals = l.normal >= 0;
  data.hasColors = l.diffuse >= 0;
  // Texture coordinates are saved only when the first set has at least two floats, and only those
  // two are kept.
  data.hasTexCoords = l.tex[0] >= 0 && l.texSize[0] >= 8;
  data.positions.resize(nv);
  // Parts the mesh lacks are saved as zero normals, white diffuse and (0, 0) texture coordinates.
  data.normals.assign(nv, D3DVECTOR{0, 0, 0});
  data.colors.assign(nv, 0xFFFFFFFFu);
  data.texCoords.assign(nv, kzd3dx9::XTexCoord{0, 0});
  for (DWORD v = 0; v < nv; ++v) {
    const uint8_t* src = static_cast<const uint8_t*>(vp) + static_cast<size_t>(v) * l.stride;
    std::memcpy(&data.positions[v], src + l.position, 12);
    if (data.hasNormals) std::memcpy(&data.normals[v], src + l.normal, 12);
    if (data.hasColors) std::memcpy(&data.colors[v], src + l.diffuse, 4);
    if (data.hasTexCoords) std::memcpy(&data.texCoords[v], src + l.tex[0], 8);
  }
  mesh->UnlockVertexBuffer();
  LPVOID ip = nullptr;
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ip)) || !ip) return E_FAIL;
  data.indices.resize(static_cast<size_t>(nf) * 3);
  bool is32 = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  for (size_t i = 0; i < data.indices.size(); ++i)
    data.indices[i] = is32 ? static_cast<const uint32_t*>(ip)[i] : static_cast<const uint16_t*>(ip)[i];
  mesh->UnlockIndexBuffer();
  // Every index must name an existing vertex.
  for (uint32_t i : data.indices)
    if (i >= nv) return D3DERR_INVALIDCALL;  // the file would not read back
  DWORD* attr = nullptr;
  // A read-only lock leaves the mesh's attribute table in place.
  if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attr)) || !attr) return E_FAIL;
  // Without materials there is one default material and every face goes to it. With 3 materials,
  // attribute 7 is saved as 2.
  const DWORD count = materials && numMaterials ? numMaterials : 1;
  data.attributes.assign(attr, attr + nf);
  for (uint32_t& a : data.attributes) a = std::min(a, count - 1);
  mesh->UnlockAttributeBuffer();
  data.materials.resize(count);
  if (materials && numMaterials)
    for (DWORD i = 0; i < count; ++i) {
      data.materials[i].diffuse = materials[i].MatD3D.Diffuse;
      data.materials[i].specular = materials[i].MatD3D.Specular;
      data.materials[i].emissive = materials[i].MatD3D.Emissive;
      data.materials[i].power = materials[i].MatD3D.Power;
      if (materials[i].pTextureFilename) data.materials[i].texture = materials[i].pTextureFilename;
    }
  // Win32_ReplaceFile gets the whole X file, encoded by WriteXBinary, in one buffer.
  std::vector<uint8_t> bytes = kzd3dx9::WriteXBinary(data);
  // Through a temporary file renamed over the old one: a failed save leaves the old file whole.
  return Win32_ReplaceFile(file, bytes.data(), bytes.size()) ? D3D_OK : E_FAIL;
}

// DirectX X meshes in and out, through the D3DX mesh services: the importer lets D3DX read the
// file (every mesh of every frame, with the frame transforms applied), converts it to the fixed
// vertex layout below, sorts it by material and copies vertices, triangles and materials into
// the model; the exporter fans every face into triangles and lets D3DX save the mesh.
//
// Vertex layout of both directions (FVF 0x152, 36 bytes): float32 position, float32 normal, a
// 32-bit colour whose bytes in memory are blue, green, red, alpha, float32 u, v.
#include <d3dx9.h>
#include <d3dx9_diagnostics.h>
#include <text_convert.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/d3dapp.h"
#include "core/files.h"
#include "core/kz.h"
#include "models/import_common.h"
#include "models/model3_access.h"
#include "models/model3_edit.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x152
constexpr size_t kStride = 36;
constexpr int kRangeMax = 256;

struct X_VERTEX {
  float Position[3];
  float Normal[3];
  uint8_t Bgra[4];
  float Uv[2];
};
static_assert(sizeof(X_VERTEX) == kStride, "the vertex layout of FVF 0x152");

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// What D3DX handed back, released when it goes out of scope.
struct X_OBJECTS {
  ID3DXMesh* Loaded = nullptr;
  ID3DXMesh* Clone = nullptr;
  ID3DXBuffer* Materials = nullptr;
  IDirect3DVertexBuffer9* Vertices = nullptr;
  IDirect3DIndexBuffer9* Indices = nullptr;
  ~X_OBJECTS() {
    SafeRelease(Vertices);
    SafeRelease(Indices);
    SafeRelease(Clone);
    SafeRelease(Loaded);
    SafeRelease(Materials);
  }
};

// The sorted mesh's data, copied out before anything is written into the model.
struct X_MESH {
  std::vector<X_VERTEX> Vertices;
  std::vector<uint32_t> Indices;
  std::vector<D3DXATTRIBUTERANGE> Ranges;
  DWORD Faces = 0;
};

bool CopyMesh(ID3DXMesh* mesh, X_OBJECTS& x, X_MESH* out) {
  DWORD ranges = 0;
  if (FAILED(mesh->GetAttributeTable(nullptr, &ranges))) return false;
  out->Ranges.resize(ranges);
  if (ranges && FAILED(mesh->GetAttributeTable(out->Ranges.data(), &ranges))) return false;
  if (out->Ranges.size() > static_cast<size_t>(kRangeMax)) out->Ranges.resize(kRangeMax);
  out->Faces = mesh->GetNumFaces();
  if (FAILED(mesh->GetVertexBuffer(&x.Vertices)) || FAILED(mesh->GetIndexBuffer(&x.Indices))) return false;
  D3DVERTEXBUFFER_DESC vd{};
  D3DINDEXBUFFER_DESC id{};
  if (FAILED(x.Vertices->GetDesc(&vd)) || FAILED(x.Indices->GetDesc(&id))) return false;
  // The counts come from the buffers' sizes in full: a mesh of more than 65,535 vertices has
  // 32-bit indices, and nothing is cut to 16 bits.
  const size_t nv = vd.Size / kStride;
  const size_t indexBytes = id.Format == D3DFMT_INDEX32 ? 4 : 2;
  const size_t ni = std::min<size_t>(id.Size / indexBytes, static_cast<size_t>(out->Faces) * 3);
  void* p = nullptr;
  if (FAILED(x.Vertices->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p) return false;
  out->Vertices.resize(nv);
  std::memcpy(out->Vertices.data(), p, nv * kStride);
  x.Vertices->Unlock();
  if (FAILED(x.Indices->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p) return false;
  out->Indices.resize(ni);
  for (size_t i = 0; i < ni; ++i)
    out->Indices[i] = indexBytes == 4 ? static_cast<const uint32_t*>(p)[i] : static_cast<const uint16_t*>(p)[i];
  x.Indices->Unlock();
  out->Faces = static_cast<DWORD>(std::min<size_t>(out->Faces, ni / 3));
  return true;
}

// The import of the file at path, or of its bytes when they are given.
int XLoad(int id, const char* path, const uint8_t* bytes, size_t size) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path) return E_FAIL;
  X_OBJECTS x;
  DWORD materialCount = 0;
  // The sort by material needs no adjacency (none is asked back from it), so none is made.
  const HRESULT loaded = bytes
                             ? D3DXLoadMeshFromXInMemory(bytes, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM, D3DDevice,
                                                         nullptr, &x.Materials, nullptr, &materialCount, &x.Loaded)
                             : D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, D3DDevice, nullptr, &x.Materials, nullptr,
                                                  &materialCount, &x.Loaded);
  if (FAILED(loaded) || !x.Loaded) {
    const char* reason = D3DXLoadMeshFromX_LastError();
    KZ.Log_Print("*** Error *** X 読み込み失敗 %s : %s", path, reason[0] ? reason : "メッシュを作成できません");
    return E_FAIL;
  }
  ID3DXMesh* mesh = x.Loaded;
  if (mesh->GetFVF() != kFvf) {
    if (FAILED(mesh->CloneMeshFVF(mesh->GetOptions(), kFvf, D3DDevice, &x.Clone)) || !x.Clone) return -1;
    mesh = x.Clone;
  }
  // The mesh is ours alone: it is sorted where it is.
  if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr))) return -1;
  X_MESH data;
  if (!CopyMesh(mesh, x, &data)) return -1;
  const size_t nv = data.Vertices.size();
  for (uint32_t i : data.Indices)
    if (i >= nv) return KZ_Lib::Import_Refuse("X", path, "頂点番号が範囲外です"), -1;
  if (nv > static_cast<size_t>(std::max(VertexMax, 0))) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "頂点数 %zu が上限 %d を超えています", nv, VertexMax);
    KZ_Lib::Import_Refuse("X", path, reason);
    return -1;
  }
  int faces = static_cast<int>(std::min<DWORD>(data.Faces, 0x7fffffff));
  if (faces > PolygonMax) {
    KZ.Log_Print("%s : ポリゴン数 %d ( 最大%dを超えています )", path, faces, PolygonMax);
    faces = std::max(PolygonMax, 0);
  }

  // Everything D3DX gives is in hand: the model is written from here on.
  KZ_Lib::Import_FileName(m, path);
  const int n = static_cast<int>(std::min<DWORD>(materialCount, KZ_Lib::MODEL3_MATERIAL_MAX));
  m->Materials.assign(static_cast<size_t>(std::max(n, 1)), MODEL3_MATERIAL{});
  m->MaterialCount = static_cast<int32_t>(m->Materials.size());
  const D3DXMATERIAL* xm = x.Materials ? static_cast<const D3DXMATERIAL*>(x.Materials->GetBufferPointer()) : nullptr;
  m->Textures.resize(static_cast<size_t>(KZ_Lib::Clamped(m->TextureCount, m->Textures.size())));
  if (m->Textures.empty()) m->Textures.resize(1);
  for (int i = 0; i < n && xm; ++i) {
    MODEL3_MATERIAL& mat = m->Materials[i];
    mat.TextureNo = 0;
    mat.UvMapKind = 10;
    const D3DCOLORVALUE& d = xm[i].MatD3D.Diffuse;
    mat.Color[0] = d.r * 255.0f;
    mat.Color[1] = d.g * 255.0f;
    mat.Color[2] = d.b * 255.0f;
    mat.Color[3] = d.a * 255.0f;
    const char* file = xm[i].pTextureFilename;
    if (!file || !file[0] || m->Textures.size() >= static_cast<size_t>(KZ_Lib::MODEL3_TEXTURE_MAX)) continue;
    // Separators as the file layer takes them; exporters that escape them write each one twice.
    std::string name(file);
    std::replace(name.begin(), name.end(), '\\', '/');
    name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == '/' && b == '/'; }), name.end());
    const int t = static_cast<int>(m->Textures.size());
    m->Textures.emplace_back();
    m->Textures[t].Used = 1;
    Utf8_CopyBounded(m->Textures[t].File, sizeof m->Textures[t].File, name.c_str());
    Utf8_CopyBounded(mat.Name, sizeof mat.Name, Path_ExtRemove(std::string(KZ_Lib::Import_BaseName(name)).c_str()));
    mat.TextureNo = t;
  }
  m->TextureCount = static_cast<int16_t>(m->Textures.size());

  KZ_Lib::Import_VertexLists(m, nv);
  for (size_t k = 0; k < nv; ++k) {
    const X_VERTEX& v = data.Vertices[k];
    m->Positions[k] = FLOAT3{v.Position[0], v.Position[1], v.Position[2]};
    m->Normals[k] = FLOAT3{v.Normal[0], v.Normal[1], v.Normal[2]};
    if (v.Bgra[3] == 0)
      m->Colors[k] = FLOAT4{255.0f, 255.0f, 255.0f, 255.0f};
    else
      m->Colors[k] = FLOAT4{static_cast<float>(v.Bgra[2]), static_cast<float>(v.Bgra[1]), static_cast<float>(v.Bgra[0]),
                            255.0f};
    m->Uvs[k] = FLOAT2{v.Uv[0], v.Uv[1]};
  }
  m->PositionCount = m->ColorCount = m->UvCount = static_cast<int32_t>(nv);
  m->NormalCount = 0;
  KZ_Lib::EnsureSize(m->Faces, static_cast<size_t>(faces));
  // Each face's attribute: that of the last range after the first holding it, else the first's.
  std::vector<DWORD> attributes(static_cast<size_t>(faces), data.Ranges.empty() ? 0 : data.Ranges[0].AttribId);
  for (size_t j = 1; j < data.Ranges.size(); ++j) {
    const D3DXATTRIBUTERANGE& r = data.Ranges[j];
    const size_t end = std::min<size_t>(static_cast<size_t>(r.FaceStart) + r.FaceCount, attributes.size());
    for (size_t f = r.FaceStart; f < end; ++f) attributes[f] = r.AttribId;
  }
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    face = MODEL3_FACE{};
    const DWORD attribute = attributes[static_cast<size_t>(f)];
    // Materials past the 256 taken from the file fall back to the first.
    face.Material = attribute < static_cast<DWORD>(m->MaterialCount) ? static_cast<int32_t>(attribute) : 0;
    face.CornerCount = 3;
    // The normal list stays empty (the weld computes the normals), so no corner names an entry of it.
    for (int c = 0; c < 3; ++c) {
      const int32_t index = static_cast<int32_t>(data.Indices[3 * static_cast<size_t>(f) + c]);
      face.Corner[c][KZ_Lib::CORNER_POSITION] = index;
      face.Corner[c][KZ_Lib::CORNER_NORMAL] = 0;
      face.Corner[c][KZ_Lib::CORNER_COLOR] = index;
      face.Corner[c][KZ_Lib::CORNER_UV] = index;
    }
  }
  m->FaceCount = faces;
  for (float& c : m->ColorMul) c = 255.0f;
  for (int b = 0; b < KZ_Lib::BoneTotal(m); ++b) {
    Model3_BoneTrackResize(&m->Bones[b], 1);
    Model3_KeyListResize(&m->Bones[b].KeyLists[0], 16);
  }
  Model3_VertexWeld(m);
  KZ_Lib::Import_TexturesLoad(id, m);
  return 1;
}

}  // namespace

int Model3_XLoad(int id, const char* path) { return XLoad(id, path, nullptr, 0); }

int Model3_XLoadMemory(int id, const char* path, const uint8_t* data, size_t size) {
  // Bytes past what a D3DX size holds load from the file.
  if (!data || size > 0xFFFFFFFFu) return XLoad(id, path, nullptr, 0);
  return XLoad(id, path, data, size);
}

int Model3_XSave(int id, const char* path) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path) return -1;
  const int faces = KZ_Lib::Clamped(m->FaceCount, m->Faces.size());
  size_t triangles = 0;
  for (int f = 0; f < faces; ++f)
    triangles += static_cast<size_t>(std::max(std::min<int>(m->Faces[f].CornerCount, 4) - 2, 0));
  // 16-bit indices, each vertex used once: at most 21,845 triangles.
  if (triangles == 0 || triangles * 3 > 65535) {
    if (triangles == 0)
      KZ.Log_Print("*** Error *** X 書き込み失敗 %s : 三角形がありません", path);
    else
      KZ.Log_Print("*** Error *** X 書き込み失敗 %s : 三角形数 %zu が上限 21845 を超えています", path, triangles);
    return -1;
  }
  ID3DXMesh* mesh = nullptr;
  if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(triangles), static_cast<DWORD>(triangles * 3), D3DXMESH_MANAGED, kFvf,
                               D3DDevice, &mesh)) ||
      !mesh)
    return -1;
  D3DXMATERIAL material{};
  material.MatD3D.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  material.MatD3D.Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
  material.MatD3D.Specular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
  material.MatD3D.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
  const bool textured = m->TextureCount > 1 && m->Textures.size() > 1 && m->Textures[1].Used == 1;
  material.pTextureFilename = textured ? const_cast<char*>(m->Textures[1].File) : nullptr;

  void* vp = nullptr;
  void* ip = nullptr;
  if (FAILED(mesh->LockVertexBuffer(0, &vp)) || !vp) {
    mesh->Release();
    return -1;
  }
  if (FAILED(mesh->LockIndexBuffer(0, &ip)) || !ip) {
    mesh->UnlockVertexBuffer();
    mesh->Release();
    return -1;
  }
  auto* out = static_cast<X_VERTEX*>(vp);
  auto* indices = static_cast<uint16_t*>(ip);
  size_t j = 0;
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int t = 0; t + 2 < corners; ++t) {
      const int fan[3] = {0, t + 1, t + 2};
      for (int c : fan) {
        const int32_t* k = face.Corner[c];
        const FLOAT3 p = KZ_Lib::At(m->Positions, m->PositionCount, k[KZ_Lib::CORNER_POSITION]);
        const FLOAT3 n = KZ_Lib::At(m->Normals, m->NormalCount, k[KZ_Lib::CORNER_NORMAL]);
        const FLOAT2 uv = KZ_Lib::At(m->Uvs, m->UvCount, k[KZ_Lib::CORNER_UV]);
        X_VERTEX v{};
        std::copy(p.begin(), p.end(), v.Position);
        std::copy(n.begin(), n.end(), v.Normal);
        v.Uv[0] = uv[0];
        v.Uv[1] = uv[1];
        out[j] = v;
        indices[j] = static_cast<uint16_t>(j);
        ++j;
      }
    }
  }
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  const HRESULT hr = D3DXSaveMeshToX(path, mesh, nullptr, &material, nullptr, 1, D3DXF_FILEFORMAT_BINARY);
  mesh->Release();
  return SUCCEEDED(hr) ? 1 : -1;
}

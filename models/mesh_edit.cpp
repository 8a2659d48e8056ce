// Mesh editing and model services: weld, uv unsharing, quad subdivision, face deletion, colour
// multipliers, the displacement bake, the shadow model and the texture services.
//
// Nothing here keeps a buffer between calls: readers call the weld on the loader thread while the
// main thread edits other models, so every working list is local to its call.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/d3dapp.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/exact_index.h"
#include "models/model3_access.h"
#include "models/model3_edit.h"
#include "models/model3_services.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;
using KZ_Lib::CORNER_COLOR;
using KZ_Lib::CORNER_NORMAL;
using KZ_Lib::CORNER_POSITION;
using KZ_Lib::CORNER_UV;
using KZ_Lib::EnsureSize;
using KZ_Lib::EXACT_INDEX;

namespace {

// The corner count capped at MODEL3_CORNER_MAX; every loop here over a face's corners stops there,
// whatever CornerCount holds.
int Corners(const MODEL3_FACE& f) { return std::min<int>(f.CornerCount, KZ_Lib::MODEL3_CORNER_MAX); }

// Index of an entry exactly equal to value in the list being built, appending it when new.
template <class Index>
int32_t Merge(std::vector<typename Index::KEY>& list, Index& index, const typename Index::KEY& value, bool* added) {
  // Find gives a negative index when no entry equals value. A new entry's index is the list size
  // before the push, so the list and the index stay in step: with 3 entries a new value becomes
  // entry 3.
  int32_t e = index.Find(value);
  *added = e < 0;
  if (e < 0) {
    e = static_cast<int32_t>(list.size());
    list.push_back(value);
    index.Insert(value, e);
  }
  return e;
}

// Merge of entry i of a list of count entries, as Merge(list, index, At(from, count, i)) gives it.
// The entry an index in range gave is remembered in given (count entries, -1 when none yet): an
// equal value would find that entry again, so each entry is looked up once. A value holding a NaN
// equals nothing and makes a new entry each time, so it is not remembered.
template <class Index>
int32_t MergeAt(std::vector<typename Index::KEY>& list, Index& index, const std::vector<typename Index::KEY>& from,
                int32_t count, int32_t i, std::vector<int32_t>& given, bool* added) {
  // The bound on given.size() keeps the write below inside given. An index out of range is never
  // remembered: whatever At gives for it is merged again on every call.
  const bool inRange = i >= 0 && i < count && static_cast<size_t>(i) < given.size();
  if (inRange && given[static_cast<size_t>(i)] >= 0) {
    *added = false;
    return given[static_cast<size_t>(i)];
  }
  const typename Index::KEY value = At(from, count, i);
  const int32_t e = Merge(list, index, value, added);
  if (inRange && value == value) given[static_cast<size_t>(i)] = e;
  return e;
}

// The middle of a and b, component by component: (0, 2, 4) and (2, 2, 0) give (1, 2, 2).
template <size_t N>
std::array<float, N> Mid(const std::array<float, N>& a, const std::array<float, N>& b) {
  std::array<float, N> r;
  for (size_t k = 0; k < N; ++k) r[k] = (a[k] + b[k]) * 0.5f;
  return r;
}

// The mean of four values, used below for the centre of a quad and of its uvs.
template <size_t N>
std::array<float, N> Mean4(const std::array<float, N>& a, const std::array<float, N>& b, const std::array<float, N>& c,
                           const std::array<float, N>& d) {
  std::array<float, N> r;
  for (size_t k = 0; k < N; ++k) r[k] = (a[k] + b[k] + c[k] + d[k]) * 0.25f;
  return r;
}

// Appends one entry at index count (the list was made large enough beforehand).
template <class T>
int32_t Append(std::vector<T>& list, int32_t& count, const T& value) {
  // Writes into a slot that already exists; the list never grows here. The old count is returned
  // and then raised: with count 10 the value goes to index 10, 10 is returned and count becomes
  // 11.
  list[static_cast<size_t>(count)] = value;
  return count++;
}

// The four quads that replace quad face: new position, normal, colour and uv entries for every
// corner; quad k takes the normal and colour of the face's corner k.
void Split(MODEL3_DATA* m, const MODEL3_FACE& face, MODEL3_FACE out[4], int np, int nn, int nc, int nu) {
  FLOAT3 p[4];
  FLOAT2 t[4];
  for (int c = 0; c < 4; ++c) {
    p[c] = At(m->Positions, np, face.Corner[c][CORNER_POSITION]);
    t[c] = At(m->Uvs, nu, face.Corner[c][CORNER_UV]);
  }
  // Edge midpoints are named by the corners they join (p01 lies between corners 0 and 1), and pq
  // is the quad's centre. The uvs are split the same way.
  const FLOAT3 p01 = Mid(p[0], p[1]), p12 = Mid(p[1], p[2]), p23 = Mid(p[2], p[3]), p30 = Mid(p[3], p[0]);
  const FLOAT3 pq = Mean4(p[0], p[1], p[2], p[3]);
  const FLOAT2 t01 = Mid(t[0], t[1]), t12 = Mid(t[1], t[2]), t23 = Mid(t[2], t[3]), t30 = Mid(t[3], t[0]);
  const FLOAT2 tq = Mean4(t[0], t[1], t[2], t[3]);
  // In quad k the face's corner k sits at position k, and its corners run corner, next midpoint,
  // centre, previous midpoint in the face's own turning order. Quad 0 is p0, p01, pq, p30, so each
  // small quad keeps the face's winding.
  const FLOAT3 quadP[4][4] = {{p[0], p01, pq, p30}, {p01, p[1], p12, pq}, {pq, p12, p[2], p23}, {p30, pq, p23, p[3]}};
  const FLOAT2 quadT[4][4] = {{t[0], t01, tq, t30}, {t01, t[1], t12, tq}, {tq, t12, t[2], t23}, {t30, tq, t23, t[3]}};
  for (int k = 0; k < 4; ++k) {
    // Read once per quad, so all four corners of quad k carry the same normal and colour, although
    // each corner gets an entry of its own.
    const FLOAT3 normal = At(m->Normals, nn, face.Corner[k][CORNER_NORMAL]);
    const FLOAT4 color = At(m->Colors, nc, face.Corner[k][CORNER_COLOR]);
    MODEL3_FACE& q = out[k];
    q = MODEL3_FACE{};
    q.CornerCount = 4;
    q.Material = face.Material;
    // The face normal is copied as it stands, not computed again.
    std::memcpy(q.Normal, face.Normal, sizeof q.Normal);
    for (int c = 0; c < 4; ++c) {
      // No entry is shared, not even between neighbouring quads. That gives 4 quads times 4
      // corners, 16 new entries per list, the room Model3_QuadSubdivide makes beforehand.
      q.Corner[c][CORNER_POSITION] = Append(m->Positions, m->PositionCount, quadP[k][c]);
      q.Corner[c][CORNER_NORMAL] = Append(m->Normals, m->NormalCount, normal);
      q.Corner[c][CORNER_COLOR] = Append(m->Colors, m->ColorCount, color);
      q.Corner[c][CORNER_UV] = Append(m->Uvs, m->UvCount, quadT[k][c]);
    }
  }
}

}  // namespace

bool Model3_VertexWeld(MODEL3_DATA* m) {
  if (!m) return false;
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  const int np = Clamped(m->PositionCount, m->Positions.size());
  const int nc = Clamped(m->ColorCount, m->Colors.size());
  const int nu = Clamped(m->UvCount, m->Uvs.size());
  // Positions beyond the weight list take whatever At gives for an index past nw.
  const int nw = std::min(np, static_cast<int>(m->SkinWeights.size()));

  std::vector<FLOAT3> positions;
  std::vector<SKIN_WEIGHT> weights;
  std::vector<FLOAT4> colors;
  std::vector<FLOAT2> uvs;
  positions.reserve(static_cast<size_t>(np));
  weights.reserve(static_cast<size_t>(np));
  EXACT_INDEX<3> positionIndex(static_cast<size_t>(np));
  EXACT_INDEX<4> colorIndex(static_cast<size_t>(nc));
  EXACT_INDEX<2> uvIndex(static_cast<size_t>(nu));
  // One slot per old entry, -1 until MergeAt remembers the new entry that entry went to.
  std::vector<int32_t> positionGiven(static_cast<size_t>(np), -1), colorGiven(static_cast<size_t>(nc), -1),
      uvGiven(static_cast<size_t>(nu), -1);
  // The faces are rewritten in place: each reads only its own old indices.
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    const int corners = Corners(face);
    for (int c = 0; c < corners; ++c) {
      int32_t* corner = face.Corner[c];
      bool added = false;
      const int32_t pi = corner[CORNER_POSITION];
      const int32_t e = MergeAt(positions, positionIndex, m->Positions, np, pi, positionGiven, &added);
      // Only a position that made a new entry pushes a weight, so weights stays aligned with
      // positions. Of equal positions, the one met first gives its weight: if old 2 and 7 are
      // equal and 2 comes first, 7's weight is dropped.
      if (added) weights.push_back(At(m->SkinWeights, nw, pi));
      corner[CORNER_POSITION] = e;
      // added is reused here and not read again; only the position's value decides the weight.
      corner[CORNER_COLOR] = MergeAt(colors, colorIndex, m->Colors, nc, corner[CORNER_COLOR], colorGiven, &added);
      corner[CORNER_UV] = MergeAt(uvs, uvIndex, m->Uvs, nu, corner[CORNER_UV], uvGiven, &added);
    }
  }
  m->FaceCount = faces;
  m->PositionCount = static_cast<int32_t>(positions.size());
  m->ColorCount = static_cast<int32_t>(colors.size());
  m->UvCount = static_cast<int32_t>(uvs.size());
  // Only values some corner names are carried over, so entries no face uses are dropped. Normals
  // are not merged; Model3_NormalCalc rebuilds them below.
  m->Positions.swap(positions);
  m->SkinWeights.swap(weights);
  m->Colors.swap(colors);
  m->Uvs.swap(uvs);
  EnsureSize(m->SkinnedPositions, m->Positions.size());
  Model3_NormalCalc(m);
  return true;
}

// Each corner gets a uv entry of its own, numbered in face and corner order: two triangles that
// shared uv 5 end up with six separate entries.
bool Model3_UvUnshare(MODEL3_DATA* m) {
  if (!m) return false;
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  const int nu = Clamped(m->UvCount, m->Uvs.size());
  std::vector<FLOAT2> uvs;
  uvs.reserve(static_cast<size_t>(faces) * 4);
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    const int corners = Corners(face);
    for (int c = 0; c < corners; ++c) {
      uvs.push_back(At(m->Uvs, nu, face.Corner[c][CORNER_UV]));
      face.Corner[c][CORNER_UV] = static_cast<int32_t>(uvs.size() - 1);
    }
  }
  m->UvCount = static_cast<int32_t>(uvs.size());
  m->Uvs.swap(uvs);
  Model3_NormalCalc(m);
  return true;
}

bool Model3_QuadSubdivide(MODEL3_DATA* m, uint8_t recalculate) {
  if (!m) return false;
  const int n0 = Clamped(m->FaceCount, m->Faces.size());
  int64_t quads = 0;
  // Only faces of exactly four corners are split; every other face is kept as it is.
  for (int f = 0; f < n0; ++f)
    if (m->Faces[f].CornerCount == 4) ++quads;
  // Every quad appends 16 entries to each list; a list may not grow past the vertex limit.
  const int64_t added = quads * 16;
  const int32_t counts[4] = {m->PositionCount, m->NormalCount, m->ColorCount, m->UvCount};
  for (int32_t count : counts)
    if (std::max(count, 0) + added > static_cast<int64_t>(VertexMax)) {
      KZ.Log_Print("*** Error *** Model3_QuadSubdivide VertexMax %d", VertexMax);
      return false;
    }
  const int np = Clamped(m->PositionCount, m->Positions.size());
  const int nn = Clamped(m->NormalCount, m->Normals.size());
  const int nc = Clamped(m->ColorCount, m->Colors.size());
  const int nu = Clamped(m->UvCount, m->Uvs.size());
  // The counts are cut to the list sizes, so Append writes right after the last valid entry.
  m->PositionCount = np;
  m->NormalCount = nn;
  m->ColorCount = nc;
  m->UvCount = nu;
  EnsureSize(m->Positions, static_cast<size_t>(np + added));
  EnsureSize(m->SkinWeights, static_cast<size_t>(np + added));
  EnsureSize(m->Normals, static_cast<size_t>(nn + added));
  EnsureSize(m->Colors, static_cast<size_t>(nc + added));
  EnsureSize(m->Uvs, static_cast<size_t>(nu + added));
  // Room for 5 n0 faces. The one-at-a-time path peaks at 4 n0 + 1 faces when every face is a quad,
  // just before its last delete. The one-pass path holds at most 4 n0.
  Model3_FaceReserve(m, 5 * n0);
  m->FaceCount = n0;

  MODEL3_FACE split[4];
  if (recalculate) {
    // The normals are recalculated after every replaced face, so the faces go one at a time.
    int f = 0;
    // left counts the original faces, so the quads appended at the end are never visited. A delete
    // moves the next face into f, so f only advances past a face that is kept. With [Q, T], Q is
    // split and deleted, T moves to 0, is kept, and the loop ends.
    for (int left = n0; left > 0; --left) {
      if (m->Faces[f].CornerCount != 4) {
        ++f;
        continue;
      }
      // A copy, because Model3_FaceDelete moves the faces over index f.
      const MODEL3_FACE face = m->Faces[f];
      Split(m, face, split, m->PositionCount, m->NormalCount, m->ColorCount, m->UvCount);
      for (const MODEL3_FACE& q : split) m->Faces[m->FaceCount++] = q;
      Model3_FaceDelete(m, f);
      // Runs once per quad over the whole model, so the cost grows with both the quad count and
      // the model size.
      Model3_NormalCalc(m);
    }
  } else {
    // The same result in one pass: the faces that stay keep their order, the new quads follow
    // in the order their faces were replaced.
    std::vector<MODEL3_FACE> fresh;
    fresh.reserve(static_cast<size_t>(quads) * 4);
    int kept = 0;
    for (int f = 0; f < n0; ++f) {
      const MODEL3_FACE face = m->Faces[f];
      if (face.CornerCount != 4) {
        // Writing at kept is sound because kept never passes f, so no unread face is overwritten.
        m->Faces[kept++] = face;
        continue;
      }
      Split(m, face, split, m->PositionCount, m->NormalCount, m->ColorCount, m->UvCount);
      fresh.insert(fresh.end(), split, split + 4);
    }
    std::copy(fresh.begin(), fresh.end(), m->Faces.begin() + kept);
    m->FaceCount = kept + static_cast<int32_t>(fresh.size());
  }
  EnsureSize(m->SkinnedPositions, static_cast<size_t>(m->PositionCount));
  return true;
}

// Later faces move down one place and keep their order; the vector keeps its size and only
// FaceCount drops. An index outside the faces changes nothing and gives false.
bool Model3_FaceDelete(MODEL3_DATA* m, int index) {
  if (!m) return false;
  const int n = Clamped(m->FaceCount, m->Faces.size());
  if (index < 0 || index >= n) return false;
  std::move(m->Faces.begin() + index + 1, m->Faces.begin() + n, m->Faces.begin() + index);
  m->FaceCount = n - 1;
  return true;
}

bool Model3_ColorSet(MODEL3_DATA* m, int red, int green, int blue, int alpha) {
  if (!m) return false;
  const int values[4] = {red, green, blue, alpha};
  // Each value is clamped to 0 to 255 and stored as a float: 300 gives 255.0, -5 gives 0.0.
  for (int k = 0; k < 4; ++k) m->ColorMul[k] = static_cast<float>(std::clamp(values[k], 0, 255));
  return true;
}

// Only when material 0's displace flag is set, the whole mesh of the model Model3_MeshDisplaceId
// names replaces this model's mesh. The flag is then cleared, so a second call does nothing.
void Model3_DisplaceApply(int id) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || m->MaterialCount < 1 || m->Materials.empty() || !m->Materials[0].DisplaceFlag) return;
  const MODEL3_DATA* c = Model3_Get(Model3_MeshDisplaceId(id));
  // vector::assign may not take a range from the vector it fills.
  if (!c || c == m) return;
  const int np = Clamped(c->PositionCount, c->Positions.size());
  const int nn = Clamped(c->NormalCount, c->Normals.size());
  const int nc = Clamped(c->ColorCount, c->Colors.size());
  const int nu = Clamped(c->UvCount, c->Uvs.size());
  const int nf = Clamped(c->FaceCount, c->Faces.size());
  m->Positions.assign(c->Positions.begin(), c->Positions.begin() + np);
  m->Normals.assign(c->Normals.begin(), c->Normals.begin() + nn);
  m->Colors.assign(c->Colors.begin(), c->Colors.begin() + nc);
  m->Uvs.assign(c->Uvs.begin(), c->Uvs.begin() + nu);
  m->SkinWeights.assign(c->SkinWeights.begin(), c->SkinWeights.begin() + std::min<size_t>(np, c->SkinWeights.size()));
  // Padded with default weights when the source holds fewer weights than positions.
  m->SkinWeights.resize(static_cast<size_t>(np));
  m->Faces.assign(c->Faces.begin(), c->Faces.begin() + nf);
  m->PositionCount = np;
  m->NormalCount = nn;
  m->ColorCount = nc;
  m->UvCount = nu;
  m->FaceCount = nf;
  m->SkinnedPositions.assign(static_cast<size_t>(np), FLOAT3{});
  m->AveragedNormals.assign(static_cast<size_t>(np), FLOAT3{});
  m->Materials[0].DisplaceFlag = 0;
  Model3_DrawModeSet(m, 0);
}

// The file is loaded into a temporary slot, and its positions and faces become this model's
// shadow. The slot is released on every return after Model3_Alloc succeeds.
bool Model3_ShadowLoad(MODEL3_DATA* m, const char* path) {
  const int slot = Model3_Alloc();
  if (slot < 0) return false;
  KZ.Log_Debug("Model3_ShadowLoad id:%d %s", slot, path ? path : "");
  std::vector<uint8_t> bytes;
  if (!FormatLoad_NameGiven(path) || !FormatLoad_Bytes(path, &bytes)) {
    Model3_Release(slot);
    return false;
  }
  if (!m) {
    KZ.MsgBox("Model3 初期化されていません。");
    Model3_Release(slot);
    return false;
  }
  // Loading succeeds only when it returns the slot itself.
  const MODEL3_DATA* s = Model3_LoadMemory(slot, path, &bytes) == slot ? Model3_Get(slot) : nullptr;
  if (!s) {
    Model3_Release(slot);
    return false;
  }

  const int ns = Clamped(s->PositionCount, s->Positions.size());
  const int np = Clamped(m->PositionCount, m->Positions.size());
  std::vector<SHADOW_VERTEX> vertices(static_cast<size_t>(ns));
  for (int k = 0; k < ns; ++k) {
    SHADOW_VERTEX& v = vertices[k];
    const FLOAT3& p = s->Positions[k];
    std::memcpy(v.Position, p.data(), sizeof v.Position);
    float best = 99999.9f;
    v.Nearest = 0;
    for (int i = 0; i < np; ++i) {
      const FLOAT3& q = m->Positions[i];
      // Distance as the sum of the three axis differences: p (1, 0, 0) and q (0, 2, 0) give 3.
      // With < the first of equal distances stays, and a distance of 99999.9 or more never wins,
      // so Nearest stays 0.
      const float d = std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]);
      if (d < best) {
        best = d;
        v.Nearest = i;
      }
    }
  }
  const int nf = Clamped(s->FaceCount, s->Faces.size());
  std::vector<SHADOW_FACE> faces(static_cast<size_t>(nf));
  for (int k = 0; k < nf; ++k) {
    faces[k].CornerCount = s->Faces[k].CornerCount;
    std::memcpy(faces[k].Corner, s->Faces[k].Corner, sizeof faces[k].Corner);
  }
  m->ShadowVertices.swap(vertices);
  m->ShadowVertexCount = ns;
  m->ShadowFaces.swap(faces);
  m->ShadowFaceCount = nf;
  m->ShadowWork.assign(static_cast<size_t>(ns), FLOAT3{});
  m->ShadowModel = 1;
  Model3_Release(slot);
  KZ.Time_Reset();
  return true;
}

bool Model3_TextureSet(MODEL3_DATA* m, int number) {
  if (!m) return false;
  IDirect3DTexture9* texture = nullptr;
  const MODEL3_STATE* s = Model3_StateGet(m->ModelId);
  // Texture 0 or an out-of-range number binds no texture to stage 0.
  if (s && number > 0 && number < m->TextureCount && number < static_cast<int>(s->Textures.size()))
    texture = s->Textures[number];
  if (D3DDevice) D3DDevice->SetTexture(0, texture);
  return true;
}

void Model3_TexturePaint(MODEL3_DATA* m, int number, int size, float u, float v, int red, int green, int blue) {
  if (!m || !std::isfinite(u) || !std::isfinite(v) || size <= 0) return;
  // Wraps u and v into [0, 1): 1.25 gives 0.25, and -0.25 gives 0.75.
  u -= std::floor(u);
  v -= std::floor(v);
  const MODEL3_STATE* s = Model3_StateGet(m->ModelId);
  if (!s || number < 0 || number >= static_cast<int>(s->Textures.size())) return;
  // Called before the texture pointer is read below.
  Model3_TextureOwn(m->ModelId, number);  // the paint stays on this model
  IDirect3DTexture9* t = s->Textures[number];
  if (!t) return;
  D3DSURFACE_DESC desc{};
  if (FAILED(t->GetLevelDesc(0, &desc))) return;
  D3DLOCKED_RECT rect{};
  if (FAILED(t->LockRect(0, &rect, nullptr, 0))) return;
  if (rect.pBits && rect.Pitch > 0) {
    const int64_t width = desc.Width, height = desc.Height;
    // The square is centred on the uv point: size 4 at u 0.5 on a texture 256 wide gives x0 126,
    // and columns 126 to 129 are painted.
    const int64_t x0 = static_cast<int64_t>(static_cast<float>(width) * u) - size / 2;
    const int64_t y0 = static_cast<int64_t>(static_cast<float>(height) * v) - size / 2;
    // Only the part of the square inside the texture (and inside a row of the lock) is visited.
    const int64_t columns = std::min<int64_t>(width, rect.Pitch / 4);
    const int64_t xBegin = std::max<int64_t>(x0, 0), xEnd = std::min<int64_t>(x0 + size, columns);
    const int64_t yBegin = std::max<int64_t>(y0, 0), yEnd = std::min<int64_t>(y0 + size, height);
    for (int64_t y = yBegin; y < yEnd; ++y) {
      uint8_t* row = static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch;
      for (int64_t x = xBegin; x < xEnd; ++x) {
        uint8_t* p = row + x * 4;
        // Bytes go in blue, green, red order with alpha 255.
        p[0] = static_cast<uint8_t>(blue);
        p[1] = static_cast<uint8_t>(green);
        p[2] = static_cast<uint8_t>(red);
        p[3] = 255;
      }
    }
  }
  // Reached for every successful lock, even when nothing was painted.
  t->UnlockRect(0);
}

HRESULT Model3_TextureSave(int id, int number) {
  const MODEL3_DATA* m = Model3_Get(id);
  const MODEL3_STATE* s = Model3_StateGet(id);
  if (!m || !s || number < 0 || number >= m->TextureCount || number >= static_cast<int>(m->Textures.size()) ||
      number >= static_cast<int>(s->Textures.size()) || !s->Textures[number])
    return D3DERR_INVALIDCALL;
  char path[sizeof m->Path];  // the folder, a separator and the texture's name always fit
  std::snprintf(path, sizeof path, "%s/%s", m->Folder, m->Textures[number].File);
  // Written as BMP under the model's folder; any bad id or number returns D3DERR_INVALIDCALL
  // instead.
  return D3DXSaveTextureToFileA(path, D3DXIFF_BMP, s->Textures[number], nullptr);
}

// Curved point-normal triangles: the tables, the triangle draw and the tessellated model copy
// (see render/npatch.h).
#include "render/npatch.h"

#include <algorithm>
#include <new>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "render/draw2d.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;

namespace {

// A triangular grid of N = L + 1 steps has (N + 1)(N + 2) / 2 points, so this is the point count
// at the highest draw level; for example, L = 3 gives 5 * 6 / 2 = 15.
constexpr int GRID_MAX = (NPATCH_DRAW_LEVEL_MAX + 2) * (NPATCH_DRAW_LEVEL_MAX + 3) / 2;

// Made by the init and deleted by the free, so the engine's shutdown (which may run after this
// file's statics are gone) frees them safely.
NPATCH_TABLE* Tables = nullptr;
// The id of the model made by NPatch_WorkModelNew, or -1 when there is none; it is released before
// the next allocation and when a build runs out of room.
int WorkModel = -1;

// The grid of N = L + 1 steps: row r (v = r / N) holds N - r + 1 points (u = j / N).
int RowStart(int n, int r) { return r * (n + 1) - r * (r - 1) / 2; }

// Weights are stored only for the points that are not corners, row by row; NPatch_Grid puts the
// three corners in. The indices address the full grid, corners included. Each weight holds the ten
// cubic Bernstein terms in the order of NPatch_Control's points: three corners, six edge points,
// then the centre.
void TableBuild(int level, NPATCH_TABLE* t) {
  const int n = level + 1;
  t->Weights.clear();
  t->Indices.clear();
  for (int r = 0; r <= n; ++r)
    for (int j = 0; j <= n - r; ++j) {
      // Point (0, 0) is corner 0 (w = 1), point (0, n) is corner 1 (u = 1), and the single point
      // of row n is corner 2 (v = 1).
      const bool corner = (r == 0 && (j == 0 || j == n)) || r == n;
      if (corner) continue;
      const float u = static_cast<float>(j) / n, v = static_cast<float>(r) / n, w = 1.0f - u - v;
      NPATCH_WEIGHT e;
      const float b[10] = {w * w * w,     u * u * u,     v * v * v,     3 * w * w * u, 3 * w * u * u,
                           3 * u * u * v, 3 * u * v * v, 3 * w * v * v, 3 * w * w * v, 6 * w * u * v};
      std::copy(b, b + 10, e.B);
      e.U = u, e.V = v;
      t->Weights.push_back(e);
    }
  // Each cell gives an upward triangle (a, b, c) and, except at the end of a row, a downward one
  // (b, c + 1, c), which makes n² triangles. For n = 2 the triangles are (0,1,3), (1,4,3), (1,2,4)
  // and (3,4,5).
  for (int r = 0; r < n; ++r)
    for (int j = 0; j < n - r; ++j) {
      const int a = RowStart(n, r) + j, b = a + 1, c = RowStart(n, r + 1) + j;
      t->Indices.insert(t->Indices.end(),
                        {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
      if (j + 1 < n - r)
        t->Indices.insert(t->Indices.end(),
                          {static_cast<uint16_t>(b), static_cast<uint16_t>(c + 1), static_cast<uint16_t>(c)});
    }
}

// The corner's own values are copied unchanged, with its colour bytes widened to float.
void CornerPoint(const NPATCH_CORNER& c, NPATCH_POINT* p) {
  p->Position[0] = c.x, p->Position[1] = c.y, p->Position[2] = c.z;
  p->Normal[0] = c.nx, p->Normal[1] = c.ny, p->Normal[2] = c.nz;
  p->U = c.u, p->V = c.v;
  p->Color[0] = static_cast<float>(c.r), p->Color[1] = static_cast<float>(c.g);
  p->Color[2] = static_cast<float>(c.b), p->Color[3] = static_cast<float>(c.a);
}

// The edge point of the edge from corner i to corner j, near corner i.
void EdgePoint(const NPATCH_CORNER& i, const NPATCH_CORNER& j, float out[3]) {
  // w is the edge vector projected on corner i's normal. The result is the point one third of the
  // way along the edge, pushed into i's tangent plane. For i at the origin with normal (0,0,1) and
  // j at (3,0,3): w = 3, which gives (1,0,0).
  const float w = (j.x - i.x) * i.nx + (j.y - i.y) * i.ny + (j.z - i.z) * i.nz;
  out[0] = (2 * i.x + j.x - w * i.nx) / 3.0f;
  out[1] = (2 * i.y + j.y - w * i.ny) / 3.0f;
  out[2] = (2 * i.z + j.z - w * i.nz) / 3.0f;
}

// A barycentric blend: a0 at u = v = 0, a1 at u = 1, a2 at v = 1.
float Lerp(float a0, float a1, float a2, float u, float v) { return a0 + (a1 - a0) * u + (a2 - a0) * v; }

}  // namespace

// Tables are indexed 1 to NPATCH_TABLE_LEVELS and entry 0 is unused. This gives null before the
// init, after the free, or for a level out of range.
const NPATCH_TABLE* NPatch_Table(int level) {
  if (!Tables || level < 1 || level > NPATCH_TABLE_LEVELS) return nullptr;
  return &Tables[level];
}

// Returns false and leaves any existing tables alone when they are already built. Tables is set
// only after every level has built, so a failed build leaves none.
bool NPatch_TablesInit() {
  if (Tables) return false;
  NPATCH_TABLE* built = new (std::nothrow) NPATCH_TABLE[NPATCH_TABLE_LEVELS + 1];
  if (!built) return false;
  try {
    for (int level = 1; level <= NPATCH_TABLE_LEVELS; ++level) TableBuild(level, &built[level]);
  } catch (const std::bad_alloc&) {
    delete[] built;
    return false;
  }
  Tables = built;
  return true;
}

void NPatch_TablesFree() {
  delete[] Tables;
  Tables = nullptr;
}

// The centre point works out to E + (E - V) / 2, where E is the mean of the six edge points and V
// is the mean of the corners: e / 4 is 1.5 E and the corner sum / 6 is V / 2.
void NPatch_Control(const NPATCH_CORNER c[3], NPATCH_CONTROL* out) {
  float(*p)[3] = out->P;
  for (int k = 0; k < 3; ++k) p[k][0] = c[k].x, p[k][1] = c[k].y, p[k][2] = c[k].z;
  EdgePoint(c[0], c[1], p[3]);  // b210
  EdgePoint(c[1], c[0], p[4]);  // b120
  EdgePoint(c[1], c[2], p[5]);  // b021
  EdgePoint(c[2], c[1], p[6]);  // b012
  EdgePoint(c[2], c[0], p[7]);  // b102
  EdgePoint(c[0], c[2], p[8]);  // b201
  for (int a = 0; a < 3; ++a) {
    float e = 0;
    for (int k = 3; k < 9; ++k) e += p[k][a];
    p[9][a] = e / 4.0f - (p[0][a] + p[1][a] + p[2][a]) / 6.0f;
  }
}

// The position is the cubic sum over the ten control points. Normal, UV and colour are linear
// across the corners, and the normal is not renormalised.
void NPatch_Sample(const NPATCH_CORNER c[3], const NPATCH_CONTROL& control, const NPATCH_WEIGHT& w, NPATCH_POINT* out) {
  for (int a = 0; a < 3; ++a) {
    float s = 0;
    for (int k = 0; k < 10; ++k) s += w.B[k] * control.P[k][a];
    out->Position[a] = s;
  }
  const float u = w.U, v = w.V;
  out->Normal[0] = Lerp(c[0].nx, c[1].nx, c[2].nx, u, v);
  out->Normal[1] = Lerp(c[0].ny, c[1].ny, c[2].ny, u, v);
  out->Normal[2] = Lerp(c[0].nz, c[1].nz, c[2].nz, u, v);
  out->U = Lerp(c[0].u, c[1].u, c[2].u, u, v);
  out->V = Lerp(c[0].v, c[1].v, c[2].v, u, v);
  out->Color[0] = Lerp(c[0].r, c[1].r, c[2].r, u, v);
  out->Color[1] = Lerp(c[0].g, c[1].g, c[2].g, u, v);
  out->Color[2] = Lerp(c[0].b, c[1].b, c[2].b, u, v);
  out->Color[3] = Lerp(c[0].a, c[1].a, c[2].a, u, v);
}

// The output follows TableBuild's row order: corner 0, then the weights, with corner 1 inserted
// after entry n - 2 (the end of row 0), and corner 2 last. At level 1 this gives c0, e0, c1, e1,
// e2, c2, which is 6 points. It returns 0 when the table is missing.
int NPatch_Grid(const NPATCH_CORNER c[3], int level, NPATCH_POINT* out) {
  level = std::clamp(level, 1, NPATCH_DRAW_LEVEL_MAX);
  const NPATCH_TABLE* t = NPatch_Table(level);
  if (!t) return 0;
  NPATCH_CONTROL control;
  NPatch_Control(c, &control);
  const int n = level + 1;
  int k = 0;
  CornerPoint(c[0], &out[k++]);
  const int entries = static_cast<int>(t->Weights.size());
  for (int e = 0; e < entries; ++e) {
    NPatch_Sample(c, control, t->Weights[e], &out[k++]);
    if (e == n - 2) CornerPoint(c[1], &out[k++]);
  }
  CornerPoint(c[2], &out[k++]);
  return k;
}

void NPatch_Triangle(const NPATCH_CORNER& c0, const NPATCH_CORNER& c1, const NPATCH_CORNER& c2, int level) {
  if (!D3DDevice) return;
  level = std::clamp(level, 1, NPATCH_DRAW_LEVEL_MAX);
  const NPATCH_CORNER c[3] = {c0, c1, c2};
  NPATCH_POINT grid[GRID_MAX];
  const int points = NPatch_Grid(c, level, grid);
  if (points == 0) return;
  const NPATCH_TABLE* t = NPatch_Table(level);
  // One specular colour, taken from corner 0's low bytes as R<<16 | G<<8 | B with alpha 0, serves
  // every small triangle.
  const D3DCOLOR specular = (static_cast<D3DCOLOR>(c0.sr & 0xFF) << 16) | (static_cast<D3DCOLOR>(c0.sg & 0xFF) << 8) |
                            static_cast<D3DCOLOR>(c0.sb & 0xFF);
  D3DDevice->SetFVF(WORLD_VERTEX_FVF);
  // Every small triangle is sent as its own one-primitive DrawPrimitiveUP call. Diffuse is packed
  // as ARGB from the truncated float channels.
  for (size_t i = 0; i + 2 < t->Indices.size(); i += 3) {
    WORLD_VERTEX v[3];
    for (int k = 0; k < 3; ++k) {
      const NPATCH_POINT& p = grid[t->Indices[i + k]];
      v[k].x = p.Position[0], v[k].y = p.Position[1], v[k].z = p.Position[2];
      v[k].nx = p.Normal[0], v[k].ny = p.Normal[1], v[k].nz = p.Normal[2];
      v[k].u = p.U, v[k].v = p.V;
      auto ch = [&](int a) { return static_cast<D3DCOLOR>(static_cast<int>(p.Color[a]) & 0xFF); };
      v[k].diffuse = (ch(3) << 24) | (ch(0) << 16) | (ch(1) << 8) | ch(2);
      v[k].specular = specular;
    }
    D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(WORLD_VERTEX));
  }
}

// KZ.Model3AllocFull is 1 only around the allocation. A negative result means none was made.
int NPatch_WorkModelNew() {
  if (WorkModel >= 0) Model3_Release(WorkModel);
  KZ.Model3AllocFull = 1;
  WorkModel = Model3_Alloc(true);
  KZ.Model3AllocFull = 0;
  return WorkModel;
}

// Each face of model 0 is fanned into triangles (0, k + 1, k + 2). Each triangle is tessellated
// and stored as fresh positions and normals plus one 3-corner face with the source material. The
// result is then copied over model 0. For example, a quad at level 1 gives 2 × 4 = 8 faces and 24
// positions.
bool NPatch_ModelBuild() {
  const MODEL3_DATA* src = Model3_Get(0);
  if (!src || !NPatch_Table(1)) {
    KZ.Log_Print("*** NPatch *** モデル 0 がありません");
    return false;
  }
  if (NPatch_WorkModelNew() < 0) return false;
  MODEL3_DATA* work = Model3_Get(WorkModel);
  if (!work) return false;
  // A SubdivLevel of 0 or less draws at level 1.
  const int level = std::clamp<int>(src->SubdivLevel, 1, NPATCH_DRAW_LEVEL_MAX);
  const NPATCH_TABLE* t = NPatch_Table(level);
  // This is (level + 1)² small triangles per source triangle; level 2 gives 9.
  const int triangles = static_cast<int>(t->Indices.size() / 3);
  work->PositionCount = work->NormalCount = 0;
  work->FaceCount = 0;
  // The copy over model 0 keeps model 0's materials and textures.
  work->Materials = src->Materials;
  work->MaterialCount = src->MaterialCount;
  work->Textures = src->Textures;
  work->TextureCount = src->TextureCount;

  const int faces = Clamped(src->FaceCount, src->Faces.size());
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = src->Faces[f];
    // Faces with fewer than three corners add nothing.
    const int n = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int k = 0; k + 2 < n; ++k) {
      // Every small triangle takes three new positions and normals and one face.
      if (work->PositionCount + 3 * triangles >
              static_cast<int>(std::min(work->Positions.size(), work->Normals.size())) ||
          work->FaceCount + triangles > static_cast<int>(work->Faces.size())) {
        // The room is checked before each source triangle. When it runs out, the work model is
        // released and model 0 is left as it was.
        KZ.Log_Print("*** NPatch *** 作業モデルの容量を超えます (面 %d)", f);
        Model3_Release(WorkModel);
        WorkModel = -1;
        return false;
      }
      NPATCH_CORNER c[3];
      const int corner[3] = {0, k + 1, k + 2};
      for (int i = 0; i < 3; ++i) {
        const int32_t* idx = face.Corner[corner[i]];
        const FLOAT3 p = At(src->Positions, src->PositionCount, idx[KZ_Lib::CORNER_POSITION]);
        const FLOAT3 nn = At(src->Normals, src->NormalCount, idx[KZ_Lib::CORNER_NORMAL]);
        const FLOAT2 uv = At(src->Uvs, src->UvCount, idx[KZ_Lib::CORNER_UV]);
        // Every corner is opaque white with zero specular.
        c[i] = NPATCH_CORNER{p[0], p[1], p[2], nn[0], nn[1], nn[2], 255, 255, 255, 255, 0, 0, 0, uv[0], uv[1]};
      }
      NPATCH_POINT grid[GRID_MAX];
      if (NPatch_Grid(c, level, grid) == 0) return false;
      for (int s = 0; s < triangles; ++s) {
        MODEL3_FACE out;
        out.CornerCount = 3;
        out.Material = face.Material;
        for (int i = 0; i < 3; ++i) {
          const NPATCH_POINT& g = grid[t->Indices[3 * s + i]];
          const int at = work->PositionCount++;
          work->Positions[at] = FLOAT3{g.Position[0], g.Position[1], g.Position[2]};
          work->Normals[at] = FLOAT3{g.Normal[0], g.Normal[1], g.Normal[2]};
          out.Corner[i][KZ_Lib::CORNER_POSITION] = at;
          out.Corner[i][KZ_Lib::CORNER_NORMAL] = at;
        }
        work->Faces[work->FaceCount++] = out;
      }
      // Each position has its normal at the same index, so the two counts stay equal.
      work->NormalCount = work->PositionCount;
    }
  }
  return NPatch_ModelApply();
}

// This fails when the work model is model 0 itself. After the copy it sets the id back to 0 and
// recalculates the normals.
bool NPatch_ModelApply() {
  MODEL3_DATA* work = Model3_Get(WorkModel);
  MODEL3_DATA* dst = Model3_Get(0);
  if (!work || !dst || WorkModel == 0) return false;
  if (!Model3_Copy(work, dst, 1)) return false;
  dst->ModelId = 0;
  Model3_NormalCalc(dst);
  return true;
}

// Always true.
bool NPatch_Ready() { return true; }

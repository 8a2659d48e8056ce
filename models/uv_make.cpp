// Texture-coordinate generators of KZB groups and model materials (see pixel_cache.h).
#include <algorithm>
#include <cmath>

#include "core/kz.h"
#include "models/kzb.h"
#include "models/model3.h"
#include "models/pixel_cache.h"

namespace {

// Two pi to six figures. Turn adds and divides by this same constant, so its result stays in [0,
// 1) for any finite point.
constexpr float kTwoPi = 6.28318f;

// A bounding box whose minimum starts at 99999 and maximum at -99999.
struct BOX {
  // These are sentinels. The first Add replaces them on every axis it covers. An axis that Add
  // never reaches keeps them, so its Centre is 0 and its Extent is -199998.
  float min[3] = {99999.0f, 99999.0f, 99999.0f};
  float max[3] = {-99999.0f, -99999.0f, -99999.0f};
  // Only the first n axes are widened. KZB groups pass 2 (x, y) and model materials pass 3.
  void Add(const float* p, int n) {
    for (int i = 0; i < n; ++i) min[i] = std::fmin(min[i], p[i]), max[i] = std::fmax(max[i], p[i]);
  }
  float Centre(int i) const { return (min[i] + max[i]) * 0.5f; }
  float Extent(int i) const { return max[i] - min[i]; }
};

// a / b, 0 for a box without extent.
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// The unit square by corner number: corner 0 is (0,0), 1 is (1,0), 2 is (1,1) and 3 is (0,1). Mode
// 5 maps each quad onto the whole texture this way.
constexpr float kQuadU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
constexpr float kQuadV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Angle of (x, z) about the y axis as a fraction of a turn, 0 to 1.
float Turn(float x, float z) {
  // atan2 measures from +x toward +z in the range -π to π. For example, (0, 1) gives π/2, a turn
  // of 0.25. (0, -1) gives -π/2, which the next line raises to 3π/2, a turn of 0.75.
  float angle = std::atan2(z, x);
  if (angle < 0.0f) angle += kTwoPi;
  return angle / kTwoPi;
}

// A corner within 0.1 of the y axis in |x|+|z|. There the angle about y swings wildly, so it is
// treated as a pole.
bool PoleCorner(const FLOAT3& p) { return std::fabs(p[0]) + std::fabs(p[2]) < 0.1f; }

// The pole and seam treatment of one face of a spherical or cylindrical material.
void PoleAndSeam(MODEL3_DATA* m, MODEL3_FACE& face) {
  // Corner 3 repeats corner 0's indices, so the rest of this function always handles four corners.
  // The face stays a quad after the call.
  if (face.CornerCount == 3) {
    for (int k = 0; k < 4; ++k) face.Corner[3][k] = face.Corner[0][k];
    face.CornerCount = 4;
  }
  // The pointer is into the shared UV list. A write through it changes every corner of any face
  // that uses the same UV index.
  auto uvOf = [&](int c) -> float* {
    const int i = face.Corner[c][3];
    return i >= 0 && static_cast<size_t>(i) < m->Uvs.size() ? m->Uvs[static_cast<size_t>(i)].data() : nullptr;
  };
  auto posOf = [&](int c) -> const FLOAT3* {
    const int i = face.Corner[c][0];
    return i >= 0 && static_cast<size_t>(i) < m->Positions.size() ? &m->Positions[static_cast<size_t>(i)] : nullptr;
  };
  const int corners = std::min<int>(face.CornerCount, 4);
  // A single corner with an out-of-range position or UV index leaves the whole face as it is.
  for (int c = 0; c < corners; ++c)
    if (!uvOf(c) || !posOf(c)) return;
  // At most two pole corners and two other corners are kept. Any further ones are ignored.
  int poles[2], others[2], poleCount = 0, otherCount = 0;
  for (int c = 0; c < corners; ++c) {
    if (PoleCorner(*posOf(c))) {
      if (poleCount < 2) poles[poleCount++] = c;
    } else if (otherCount < 2) {
      others[otherCount++] = c;
    }
  }
  if (poleCount > 0 && otherCount > 0) {
    // low takes the corner with the smaller u and high the other. With one corner, both are that
    // corner. With equal u, low is the first and high the second.
    auto lowHigh = [&](const int* list, int n, int* low, int* high) {
      *low = *high = list[0];
      if (n == 2 && uvOf(list[1])[0] < uvOf(list[0])[0]) *low = list[1];
      if (n == 2 && uvOf(list[1])[0] >= uvOf(list[0])[0]) *high = list[1];
    };
    int poleLow, poleHigh, otherLow, otherHigh;
    lowHigh(poles, poleCount, &poleLow, &poleHigh);
    lowHigh(others, otherCount, &otherLow, &otherHigh);
    const float low = uvOf(otherLow)[0], high = uvOf(otherHigh)[0];
    // Example: poles at u 0.25 and 0.25, others at 0.40 and 0.45. The poles become 0.40 and 0.45,
    // so the pole edge spans the same u as its neighbours. With a single pole, low and high are
    // the same corner, so the second write wins.
    uvOf(poleLow)[0] = low;
    uvOf(poleHigh)[0] = high;
  }
  bool seam = false;
  // Example: corners at 0.95 and 0.05 become 0.95 and 1.05. Interpolation then crosses the wrap
  // instead of running back across the whole texture.
  for (int c = 0; c < corners; ++c) seam = seam || uvOf(c)[0] > 0.75f;
  if (seam)
    for (int c = 0; c < corners; ++c)
      if (uvOf(c)[0] < 0.25f) uvOf(c)[0] += 1.0f;
}

}  // namespace

// Only map modes 0 (planar on x and y over the group's box) and 5 (unit square) are handled. Other
// modes leave the UVs as they are.
void KZB_UVMake(int slot, int g) {
  if (slot < 0 || slot >= KZB_SLOT_MAX || g < 0 || g >= KZB_GROUP_MAX) return;
  KZB_OBJECT* o = KZB_Table[slot];
  if (!o || !o->Polygons || !o->Vertices || !o->TexCoords) return;
  const KZB_GROUP& group = o->Groups[g];
  const int mode = group.MapMode;
  if (mode != 0 && mode != 5) return;
  // The box and the writes both use this same test, so only enabled polygons of group g are
  // measured and changed.
  auto inGroup = [&](const KZB_POLYGON& p) { return p.Enabled == 1 && p.Group == g; };
  BOX box;
  for (int p = 0; p < o->PolygonCount; ++p) {
    const KZB_POLYGON& poly = o->Polygons[p];
    if (!inGroup(poly)) continue;
    for (int c = 0; c < std::min<int>(poly.CornerCount, KZB_CORNER_MAX); ++c)
      if (poly.Corners[c].Vertex < o->VertexCount) box.Add(o->Vertices[poly.Corners[c].Vertex], 2);
  }
  // If a box has no width or height, Ratio returns 0 for it, and every corner gets just the
  // centre, offset and 0.5.
  const float cx = box.Centre(0), cy = box.Centre(1), w = box.Extent(0), h = box.Extent(1);
  for (int p = 0; p < o->PolygonCount; ++p) {
    const KZB_POLYGON& poly = o->Polygons[p];
    if (!inGroup(poly)) continue;
    for (int c = 0; c < std::min<int>(poly.CornerCount, KZB_CORNER_MAX); ++c) {
      const KZB_CORNER& corner = poly.Corners[c];
      // Corners whose UV or vertex index is out of range are skipped in both modes.
      if (corner.TexCoord >= o->TexCoordCount || corner.Vertex >= o->VertexCount) continue;
      float* uv = o->TexCoords[corner.TexCoord];
      if (mode == 5) {
        uv[0] = kQuadU[c], uv[1] = kQuadV[c];
        continue;
      }
      const float x = o->Vertices[corner.Vertex][0], y = o->Vertices[corner.Vertex][1];
      // Worked example: x spans 0 to 4, so cx is 2 and w is 4. With UScale 1 and UOffset 0, x = 4
      // gives 0.5 + 2 + 0.5 = 3.0. U subtracts its offset, while V below adds its own.
      uv[0] = Ratio(Ratio(x - cx, w), group.UScale) + cx + 0.5f - group.UOffset;
      uv[1] = Ratio(Ratio(y - cy, h), group.VScale) + cy + 0.5f + group.VOffset;
    }
  }
}

// Kinds 0 to 2 are planar, 3 is spherical, 4 is cylindrical and 5 is the unit square. Negative
// kinds take the kind-0 path, and kinds above 5 change nothing.
void Model3_UVMake(int id, int material) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || material < 0 || material >= m->MaterialCount || static_cast<size_t>(material) >= m->Materials.size())
    return;
  const MODEL3_MATERIAL& mat = m->Materials[static_cast<size_t>(material)];
  const int mode = mat.UvMapKind;
  if (mode > 5) return;
  const float ou = mat.UvMapParam[0], ov = mat.UvMapParam[1], su = mat.UvMapParam[2], sv = mat.UvMapParam[3];
  // The axis pairs are: kind 0 uses (x, y), kind 1 uses (x, z), kind 2 uses (z, y). Every other
  // kind uses (x, y), so hb is the y height there.
  const int a = mode == 2 ? 2 : 0;  // the two axes of the mode
  const int b = mode == 1 ? 2 : 1;
  // The loop is bounded by both FaceCount and the actual list size.
  const int faces = std::min<int>(m->FaceCount, static_cast<int>(m->Faces.size()));
  auto cornerOk = [&](const MODEL3_FACE& f, int c) {
    return f.Corner[c][0] >= 0 && static_cast<size_t>(f.Corner[c][0]) < m->Positions.size() && f.Corner[c][3] >= 0 &&
           static_cast<size_t>(f.Corner[c][3]) < m->Uvs.size();
  };
  BOX box;
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    if (face.Material != material) continue;
    for (int c = 0; c < std::min<int>(face.CornerCount, 4); ++c)
      if (cornerOk(face, c)) box.Add(m->Positions[static_cast<size_t>(face.Corner[c][0])].data(), 3);
  }
  const float ca = box.Centre(a), cb = box.Centre(b), wa = box.Extent(a), hb = box.Extent(b), ymax = box.max[1];
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    if (face.Material != material) continue;
    for (int c = 0; c < std::min<int>(face.CornerCount, 4); ++c) {
      if (!cornerOk(face, c)) continue;
      const FLOAT3& p = m->Positions[static_cast<size_t>(face.Corner[c][0])];
      float& u = m->Uvs[static_cast<size_t>(face.Corner[c][3])][0];
      float& v = m->Uvs[static_cast<size_t>(face.Corner[c][3])][1];
      if (mode <= 2) {
        u = Ratio(Ratio(p[a] - ca, wa), su) + ca + 0.5f - ou;
        // V is flipped along axis b. For example, with cb 1, hb 2 and sv 1, p[b] = 2 gives 1 - 0.5
        // + 0.5 = 1.0.
        v = cb - Ratio(Ratio(p[b] - cb, hb), sv) + 0.5f + ov;
      } else if (mode == 3) {
        if (PoleCorner(p)) {
          u = 0.5f;
          v = p[1] > 0.0f ? 0.0f : 1.0f;
        } else {
          u = Turn(p[0], p[2]);
          // y is mapped into a band: ymax gives 0.25 and the box bottom gives 0.75. A flat box
          // gives 0.25 everywhere.
          v = Ratio(ymax - p[1], hb) * 0.5f + 0.25f;
        }
        // This shifts u by a quarter turn, with wrapping. For example, 0.1 becomes 0.85, and a
        // pole's 0.5 becomes 0.25.
        u -= 0.25f;
        if (u < 0.0f) u += 1.0f;
      } else if (mode == 4) {
        u = Turn(p[0], p[2]) - 0.25f;
        if (u < 0.0f) u += 1.0f;
        // Runs from 0 at the top of the box to 1 at its bottom.
        v = Ratio(ymax - p[1], hb);
      } else {
        u = kQuadU[c], v = kQuadV[c];
      }
    }
  }
  // This runs only after every corner's u has been written, because PoleAndSeam compares the final
  // values of each face.
  if (mode != 3 && mode != 4) return;
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    if (face.Material == material && face.CornerCount >= 3) PoleAndSeam(m, face);
  }
}

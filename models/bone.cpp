// Bones: bind and pose matrices, CPU skinning, bone centres, single-bone queries and edits.
//
// Parents have lower indices than their children, so every chaining walks the bones once in
// index order: when bone j is reached, its parent's matrix is already complete. A bone whose
// parent index is not below its own is not chained.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kz.h"
#include "models/model3_access.h"
#include "models/model3_bone.h"
#include "models/model_mesh.h"

using KZ_Lib::At;
using KZ_Lib::BoneTotal;
using KZ_Lib::Clamped;
using KZ_Lib::EnsureSize;

namespace {

// The bones that have matrices: the model's bones, as far as its state holds them.
int MatrixTotal(const MODEL3_DATA* m, const MODEL3_STATE* s) {
  // Every loop that uses this stops at the smaller of the two counts, so a state with fewer
  // matrices than the model has bones leaves the extra bones without bind, pose or rotation
  // matrices.
  return std::min<int>(BoneTotal(m), static_cast<int>(s->BoneMatrices.size()));
}

// Stored as x, y, z, w with no rotation. Bone 0 always takes it, and Model3_BoneQuaternionGet
// returns it for a bone without a matrix.
const D3DXQUATERNION kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// Vec3_TransformPoint, inline for the per-vertex loops.
inline void Transform(const D3DXMATRIX& m, float x, float y, float z, float out[3]) {
  // The point is a row vector with w taken as 1, so row 3 of the matrix adds the translation.
  out[0] = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  out[1] = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  out[2] = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

// v moved by one bone: relative to the bone's rest position (the bind translation), then
// through its pose matrix.
inline void BoneMove(const BONE_MATRIX& b, const float v[3], float out[3]) {
  // Only the bind translation is taken off, not a bind rotation, because BindPoseBuild gives every
  // bind matrix a unit rotation and scale. Example: with rest position (0, 1, 0), the point (0, 2,
  // 0) enters the pose matrix as (0, 1, 0).
  Transform(b.Pose, v[0] - b.Bind.m[3][0], v[1] - b.Bind.m[3][1], v[2] - b.Bind.m[3][2], out);
}

// Weight w is bone a's share: the result is pa * w + pb * (1 - w). So w = 0.25 takes a quarter of
// bone a's move and three quarters of bone b's.
inline void Blend(const BONE_MATRIX& a, const BONE_MATRIX& b, float w, const float v[3], float out[3]) {
  float pa[3], pb[3];
  BoneMove(a, v, pa);
  BoneMove(b, v, pb);
  const float r = 1.0f - w;
  out[0] = pa[0] + (pb[0] - pa[0]) * r;
  out[1] = pa[1] + (pb[1] - pa[1]) * r;
  out[2] = pa[2] + (pb[2] - pa[2]) * r;
}

// A weight outside (0, 1) is clamped into 0..1 (a weight that is not a number counts as 0).
inline float WeightClamped(float w) { return w >= 1.0f ? 1.0f : (w > 0.0f ? w : 0.0f); }

// Bone indices at or past n are rewritten to 0 in the record itself, so the repair lasts for later
// frames. Only a weight strictly between 0 and 1 blends. A weight of 0 or less, 1 or more, or one
// that is not a number follows bone a alone, after the stored weight is clamped.
inline void SkinOne(const BONE_MATRIX* bones, int n, SKIN_WEIGHT& w, const float v[3], float out[3]) {
  if (w.BoneA >= n) w.BoneA = 0;
  if (w.BoneB >= n) w.BoneB = 0;
  const float t = w.Weight;
  if (t > 0.0f && t < 1.0f) {
    Blend(bones[w.BoneA], bones[w.BoneB], t, v, out);
    return;
  }
  w.Weight = WeightClamped(t);
  BoneMove(bones[w.BoneA], v, out);
}

// The variant of the per-material arrays, which logs every repaired bone index; a point that
// follows bone a alone has only bone a checked.
void SkinOneLogged(const BONE_MATRIX* bones, int n, SKIN_WEIGHT& w, const float v[3], float out[3]) {
  const float t = w.Weight;
  if (w.BoneA >= n) {
    KZ.Log_Print("*b0 %d  BoneNum %d", w.BoneA, n);
    w.BoneA = 0;
  }
  if (t > 0.0f && t < 1.0f) {
    if (w.BoneB >= n) {
      KZ.Log_Print("*b1 %d  BoneNum %d", w.BoneB, n);
      w.BoneB = 0;
    }
    Blend(bones[w.BoneA], bones[w.BoneB], t, v, out);
    return;
  }
  w.Weight = WeightClamped(t);
  BoneMove(bones[w.BoneA], v, out);
}

// Every position into the skinned positions.
void SkinPositions(MODEL3_DATA* m, const BONE_MATRIX* bones, int nb, int np) {
  // EnsureSize runs before the data pointers are taken, since a resize could move the storage. The
  // weight records are written through as well, because SkinOne repairs them.
  EnsureSize(m->SkinnedPositions, static_cast<size_t>(np));
  EnsureSize(m->SkinWeights, static_cast<size_t>(np));
  const FLOAT3* in = m->Positions.data();
  FLOAT3* out = m->SkinnedPositions.data();
  SKIN_WEIGHT* weights = m->SkinWeights.data();
  for (int k = 0; k < np; ++k) SkinOne(bones, nb, weights[k], in[k].data(), out[k].data());
}

// Normal mode 0: face normals of the skinned faces, averaged per position.
void FaceNormals(MODEL3_DATA* m, int np) {
  // Only the first three corners give the face normal, which is also stored in the face. That
  // normal is then added to the sum of every corner's position, so a quad adds one normal to each
  // of its four positions. Faces with two or fewer corners add nothing.
  EnsureSize(m->AveragedNormals, static_cast<size_t>(np));
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  const std::vector<FLOAT3>& p = m->SkinnedPositions;
  FLOAT3* avg = m->AveragedNormals.data();
  std::fill(avg, avg + np, FLOAT3{});
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    if (face.CornerCount <= 2) continue;
    const FLOAT3 p0 = At(p, np, face.Corner[0][KZ_Lib::CORNER_POSITION]);
    const FLOAT3 p1 = At(p, np, face.Corner[1][KZ_Lib::CORNER_POSITION]);
    const FLOAT3 p2 = At(p, np, face.Corner[2][KZ_Lib::CORNER_POSITION]);
    const FLOAT3 n = KZ_Lib::Model3_TriangleNormal(p0, p1, p2);
    std::memcpy(face.Normal, n.data(), sizeof face.Normal);
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int c = 0; c < corners; ++c) {
      const int32_t pi = face.Corner[c][KZ_Lib::CORNER_POSITION];
      // A corner index outside the skinned positions adds nothing to the sums.
      if (pi < 0 || pi >= np) continue;
      avg[pi][0] += n[0];
      avg[pi][1] += n[1];
      avg[pi][2] += n[2];
    }
  }
  for (int k = 0; k < np; ++k) {
    FLOAT3& v = avg[k];
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A position that no face touches, or whose summed normals cancel out, gets the zero normal
    // instead of a division by a near-zero length.
    if (len < 1.0e-7f) {
      v = FLOAT3{};
    } else {
      v[0] /= len;
      v[1] /= len;
      v[2] /= len;
    }
  }
}

// Normal mode 1: normal list entry k turned by the pose of position k's bone a. Positions beyond
// the normal list take a zero normal.
void BoneNormals(MODEL3_DATA* m, const BONE_MATRIX* bones, int nb, int np) {
  EnsureSize(m->AveragedNormals, static_cast<size_t>(np));
  // Translation is cleared so the normals are only turned (and scaled) by each pose, not moved.
  D3DXMATRIX turn[KZ_Lib::MODEL3_BONE_MAX];
  for (int i = 0; i < nb; ++i) {
    turn[i] = bones[i].Pose;
    turn[i].m[3][0] = turn[i].m[3][1] = turn[i].m[3][2] = 0.0f;
  }
  const int nn = Clamped(m->NormalCount, m->Normals.size());
  for (int k = 0; k < np; ++k) {
    const FLOAT3 n = At(m->Normals, nn, k);
    // SkinWeights has np records here because SkinUpdate runs SkinPositions first. A bone a past
    // the matrices uses bone 0 without changing the record.
    const int a = m->SkinWeights[k].BoneA < nb ? m->SkinWeights[k].BoneA : 0;
    Transform(turn[a], n[0], n[1], n[2], m->AveragedNormals[k].data());
  }
}

// Draw mode 4: each material's own vertices skinned into its work array (the renderer writes
// them into the material's vertex buffer).
void MaterialPositionsSkin(MODEL3_DATA* m, const BONE_MATRIX* bones, int nb) {
  const int materials = Clamped(m->MaterialCount, m->Materials.size());
  for (int c = 0; c < materials; ++c) {
    MODEL3_MATERIAL& mat = m->Materials[c];
    // Each material is skinned from its own position and weight arrays, never from the model's
    // shared ones; a material with no vertices is skipped.
    const int nv = Clamped(mat.VertexCount, mat.Positions.size());
    if (nv <= 0) continue;
    EnsureSize(mat.SkinWeights, static_cast<size_t>(nv));
    EnsureSize(mat.WorkPositions, static_cast<size_t>(nv));
    for (int k = 0; k < nv; ++k)
      SkinOneLogged(bones, nb, mat.SkinWeights[k], mat.Positions[k].data(), mat.WorkPositions[k].data());
  }
}

// The shadow model: every shadow vertex follows the skin record of its nearest model position.
void ShadowSkin(MODEL3_DATA* m, const BONE_MATRIX* bones, int nb) {
  const int ns = Clamped(m->ShadowVertexCount, m->ShadowVertices.size());
  EnsureSize(m->ShadowWork, static_cast<size_t>(ns));
  // A negative PositionCount counts as 0, so every shadow vertex then takes the local unbound
  // record.
  const int nw = static_cast<int>(
      std::min<size_t>(m->SkinWeights.size(), static_cast<size_t>(std::max(m->PositionCount, 0))));
  for (int k = 0; k < ns; ++k) {
    const SHADOW_VERTEX& sv = m->ShadowVertices[k];
    SKIN_WEIGHT unbound;
    // A nearest index outside the model's records uses a local default record, so any repair
    // SkinOne makes to it is dropped. A valid index shares the model position's record, which may
    // be repaired in place.
    SKIN_WEIGHT& w = (sv.Nearest >= 0 && sv.Nearest < nw) ? m->SkinWeights[sv.Nearest] : unbound;
    SkinOne(bones, nb, w, sv.Position, m->ShadowWork[k].data());
  }
}

// Modes 1 and 9 send their uvs again only when this finds a scrolling material.
bool AnyScroll(const MODEL3_DATA* m) {
  const int materials = Clamped(m->MaterialCount, m->Materials.size());
  for (int c = 0; c < materials; ++c)
    if (m->Materials[c].UvScroll == 1) return true;
  return false;
}

// Every single-bone getter and setter goes through this. No state for the id, or a bone outside
// its matrices, gives null, and the getters then return zero, identity or kIdentity.
BONE_MATRIX* MatrixOf(int id, int bone) {
  MODEL3_STATE* s = Model3_StateGet(id);
  if (!s || bone < 0 || bone >= static_cast<int>(s->BoneMatrices.size())) return nullptr;
  return &s->BoneMatrices[bone];
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  KZ.Matrix_Identity(&m);
  return m;
}

// Returns a normalised copy; the bone's stored PoseRotation is left as it is.
D3DXQUATERNION PoseRotationOf(const MODEL3_BONE& b) {
  D3DXQUATERNION q = {b.PoseRotation[0], b.PoseRotation[1], b.PoseRotation[2], b.PoseRotation[3]};
  KZ.Quat_Normalize(&q);
  return q;
}

}  // namespace

// Without bones or a weight record, the point comes out unchanged. Otherwise the record may be
// repaired in place, as in SkinOne.
void Model3_SkinPoint(const BONE_MATRIX* bones, int boneCount, SKIN_WEIGHT* weight, const float v[3], float out[3]) {
  if (!bones || boneCount <= 0 || !weight) {
    std::memcpy(out, v, 3 * sizeof(float));
    return;
  }
  SkinOne(bones, boneCount, *weight, v, out);
}

// Bind matrices are pure translations: bone 0 sits at the origin whatever its pivot, each other
// bone at its pivot, and chaining adds the parent's translation. Example: bone 1 with pivot (0, 1,
// 0) under bone 0, and bone 2 with pivot (0, 0.5, 0) under bone 1, give bone 2 the rest position
// (0, 1.5, 0).
bool Model3_BindPoseBuild(MODEL3_DATA* m, int id) {
  if (!m) return false;
  MODEL3_STATE* s = Model3_StateGet(id);
  if (!s) return false;
  const int n = MatrixTotal(m, s);
  for (int i = 0; i < n; ++i) {
    const float* p = m->Bones[i].Pivot;
    if (i == 0)
      KZ.Quat_WorldMatrix(&s->BoneMatrices[i].Bind, 0.0f, 0.0f, 0.0f, kIdentity, 1.0f, 1.0f, 1.0f);
    else
      KZ.Quat_WorldMatrix(&s->BoneMatrices[i].Bind, p[0], p[1], p[2], kIdentity, 1.0f, 1.0f, 1.0f);
  }
  for (int j = 1; j < n; ++j) {
    const int p = m->Bones[j].Parent;
    if (p < 0 || p >= j) continue;
    KZ.Matrix_Multiply(&s->BoneMatrices[j].Bind, s->BoneMatrices[j].Bind, s->BoneMatrices[p].Bind);
  }
  return true;
}

// Pose matrices are not multiplied by their parents here; only the Rotation matrices and
// quaternions are chained. CrossFade calls this and then replaces each Pose matrix with its blend,
// leaving Rotation and Quaternion at the motion's own values.
bool Model3_PoseBuild(MODEL3_DATA* m, int id) {
  if (!m || !m->Animated) return false;
  MODEL3_STATE* s = Model3_StateGet(id);
  if (!s) return false;
  // Keys are found first, so each bone's CurrentKey and KeyFactor match the current frame before
  // interpolation.
  Model3_MotionKeyFind(m);
  const int nb = BoneTotal(m);
  const int n = MatrixTotal(m, s);
  for (int i = 0; i < nb; ++i) {
    MODEL3_BONE& b = m->Bones[i];
    // Every bone is interpolated, even past the matrices, so the pose values that CrossFade
    // captures exist for all bones.
    Model3_BoneInterpolate(m, i, b.CurrentKey, b.KeyFactor);
    if (i >= n) continue;
    if (i == 0) {
      // Bone 0's pose is always identity, whatever its keys.
      KZ.Quat_WorldMatrix(&s->BoneMatrices[0].Pose, 0.0f, 0.0f, 0.0f, kIdentity, 1.0f, 1.0f, 1.0f);
    } else {
      KZ.Quat_WorldMatrix(&s->BoneMatrices[i].Pose, b.PosePosition[0], b.PosePosition[1], b.PosePosition[2],
                          PoseRotationOf(b), b.PoseScale[0], b.PoseScale[1], b.PoseScale[2]);
    }
  }
  for (int i = 0; i < n; ++i) {
    const D3DXQUATERNION q = i == 0 ? kIdentity : PoseRotationOf(m->Bones[i]);
    KZ.Quat_WorldMatrix(&s->BoneMatrices[i].Rotation, 0.0f, 0.0f, 0.0f, q, 1.0f, 1.0f, 1.0f);
    s->BoneMatrices[i].Quaternion = q;
  }
  for (int j = 1; j < n; ++j) {
    const int p = m->Bones[j].Parent;
    if (p < 0 || p >= j) continue;
    BONE_MATRIX& bj = s->BoneMatrices[j];
    const BONE_MATRIX& bp = s->BoneMatrices[p];
    KZ.Matrix_Multiply(&bj.Rotation, bj.Rotation, bp.Rotation);
    KZ.Quat_Multiply(&bj.Quaternion, bp.Quaternion);
  }
  return true;
}

// Runs in Model3_PoseUpdate after this frame's bind and pose matrices are built. Shared skinned
// positions, and normals when SkinNormals is 1, are made for the draw modes that read them. The
// switch then hands the results to the mode's mesh, and the shadow is skinned last. Returns false
// when the model is not animated or has no bone matrices.
bool Model3_SkinUpdate(MODEL3_DATA* m, int id) {
  if (!m) return false;
  MODEL3_STATE* s = Model3_StateGet(id);
  if (!s || !m->Animated) return false;
  const int nb = MatrixTotal(m, s);
  if (nb <= 0) return false;
  const BONE_MATRIX* bones = s->BoneMatrices.data();
  const int np = Clamped(m->PositionCount, m->Positions.size());
  const int mode = m->DrawMode;

  if (mode == 0 || mode == 1 || mode == 2 || mode == 6 || mode == 9) {
    SkinPositions(m, bones, nb, np);
    // NormalMode 0 needs the skinned positions from the line above; any mode other than 0 and 1
    // leaves the normals as they were.
    if (m->SkinNormals == 1) {
      if (m->NormalMode == 0)
        FaceNormals(m, np);
      else if (m->NormalMode == 1)
        BoneNormals(m, bones, nb, np);
    }
  }

  switch (mode) {
    case 1:
      Model3_MeshSystemPositions(id);
      Model3_MeshSystemNormals(id);
      if (AnyScroll(m)) Model3_MeshSystemUVs(id);
      break;
    case 2: Model3_MeshListPositions(id); break;
    case 3: Model3_MeshIndexedPositions(id); break;
    // Mode 4 skips the shared skinning and skins each material's own vertices before they go to
    // its buffer.
    case 4:
      MaterialPositionsSkin(m, bones, nb);
      Model3_MeshMaterialPositions(id);
      break;
    case 9:
      Model3_MeshArraysPositions(id);
      Model3_MeshArraysNormals(id);
      if (AnyScroll(m)) Model3_MeshArraysUVs(id);
      break;
    default: break;  // 0 draws from the skinned positions, 5 skins on the GPU, 6 to 8 need nothing here
  }

  if (m->ShadowModel == 1) ShadowSkin(m, bones, nb);
  return true;
}

// Needs the bind matrices of the model's id already built, since rest positions come from them;
// without a state every rest position is the origin. A bone's centre is the average of its own
// rest position and those of its direct children. Example: bone 1 at (0, 1, 0) with children at
// (0, 2, 0) and (1, 1, 0) gets (1/3, 4/3, 0).
bool Model3_BoneCentreAssign(MODEL3_DATA* m) {
  if (!m) return false;
  const int n = BoneTotal(m);
  D3DXVECTOR3 rest[KZ_Lib::MODEL3_BONE_MAX];
  for (int i = 0; i < n; ++i) {
    rest[i] = Model3_BonePositionGet(m->ModelId, i);
    m->BoneCentres[i][0] = rest[i].x;
    m->BoneCentres[i][1] = rest[i].y;
    m->BoneCentres[i][2] = rest[i].z;
    m->BoneCentreCounts[i] = 1;
  }
  for (int i = 0; i < n; ++i) {
    const int p = m->Bones[i].Parent;
    // Children of bone 0, and parents outside the bones, are not counted, so bone 0's centre stays
    // its own rest position.
    if (p <= 0 || p >= n) continue;
    m->BoneCentres[p][0] += rest[i].x;
    m->BoneCentres[p][1] += rest[i].y;
    m->BoneCentres[p][2] += rest[i].z;
    m->BoneCentreCounts[p] += 1;
  }
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) m->BoneCentres[i][k] /= static_cast<float>(m->BoneCentreCounts[i]);

  const int np = std::min(Clamped(m->PositionCount, m->Positions.size()), static_cast<int>(m->SkinWeights.size()));
  for (int k = 0; k < np; ++k) {
    SKIN_WEIGHT& w = m->SkinWeights[k];
    // Only records marked for auto assignment are rewritten; the others keep their bones and
    // weight.
    if (w.AutoAssign != 1) continue;
    const FLOAT3& p = m->Positions[k];
    float best = 99999.9f;
    // Bone 0 is never chosen. The search starts at bone 1, which is also the result when no centre
    // is nearer than 99999.9, as with one bone or fewer. Distance is the sum of the axis
    // differences, and on a tie the lower index wins.
    int bone = 1;
    for (int i = 1; i < n; ++i) {
      const float d = std::fabs(p[0] - m->BoneCentres[i][0]) + std::fabs(p[1] - m->BoneCentres[i][1]) +
                      std::fabs(p[2] - m->BoneCentres[i][2]);
      if (d < best) {
        best = d;
        bone = i;
      }
    }
    w.BoneA = static_cast<uint8_t>(bone);
    w.BoneB = 0;
    // Weight 1 makes the position follow bone a alone.
    w.Weight = 1.0f;
  }
  return true;
}

D3DXVECTOR3 Model3_BonePositionGet(int id, int bone) {
  D3DXVECTOR3 out(0.0f, 0.0f, 0.0f);
  // The rest position: the origin through the bind matrix, or the zero vector for a missing bone.
  if (const BONE_MATRIX* b = MatrixOf(id, bone)) KZ.Vec3_TransformPoint(&out, 0.0f, 0.0f, 0.0f, b->Bind);
  return out;
}

D3DXVECTOR3 Model3_BonePosePositionGet(int id, int bone) {
  D3DXVECTOR3 out(0.0f, 0.0f, 0.0f);
  // The translation of the pose matrix, which for bone 0 is the origin.
  if (const BONE_MATRIX* b = MatrixOf(id, bone)) KZ.Vec3_TransformPoint(&out, 0.0f, 0.0f, 0.0f, b->Pose);
  return out;
}

D3DXMATRIX Model3_BonePoseMatrixGet(int id, int bone) {
  const BONE_MATRIX* b = MatrixOf(id, bone);
  return b ? b->Pose : Identity();
}

void Model3_BonePoseMatrixSet(int id, int bone, const D3DXMATRIX& matrix) {
  // Model3_PoseBuild and CrossFade rewrite every Pose matrix within the state's matrices, so a
  // matrix set here lasts only until the next pose build.
  if (BONE_MATRIX* b = MatrixOf(id, bone)) b->Pose = matrix;
}

D3DXMATRIX Model3_BoneRotationMatrixGet(int id, int bone) {
  const BONE_MATRIX* b = MatrixOf(id, bone);
  return b ? b->Rotation : Identity();
}

D3DXQUATERNION Model3_BoneQuaternionGet(int id, int bone) {
  const BONE_MATRIX* b = MatrixOf(id, bone);
  return b ? b->Quaternion : kIdentity;
}

bool Model3_BoneCopy(MODEL3_DATA* m, int source, int destination) {
  // Indices are checked against MODEL3_BONE_MAX, not against the model's bone count.
  if (!m || source < 0 || source >= KZ_Lib::MODEL3_BONE_MAX || destination < 0 ||
      destination >= KZ_Lib::MODEL3_BONE_MAX)
    return false;
  // Copying a bone onto itself changes nothing and counts as success.
  if (source == destination) return true;
  const MODEL3_BONE& s = m->Bones[source];
  MODEL3_BONE& d = m->Bones[destination];
  // Fields not copied here, such as the pose values, keep the destination's.
  d.Reserved0 = s.Reserved0;
  std::memcpy(d.Pivot, s.Pivot, sizeof d.Pivot);
  std::memcpy(d.Rotation, s.Rotation, sizeof d.Rotation);
  std::memcpy(d.Scale, s.Scale, sizeof d.Scale);
  std::memcpy(d.Name, s.Name, sizeof d.Name);
  d.Parent = s.Parent;
  // The destination gets one key list per motion, or none when MotionCount is negative. A motion
  // the source has no list for leaves an empty list. Each source list gives at most its KeyCount
  // keys, limited to its stored keys.
  const int motions = std::max(m->MotionCount, 0);
  Model3_BoneTrackResize(&d, motions);
  for (int k = 0; k < motions; ++k) {
    KEY_LIST& dl = d.KeyLists[k];
    if (k >= static_cast<int>(s.KeyLists.size())) {
      Model3_KeyListResize(&dl, 0);
      continue;
    }
    const KEY_LIST& sl = s.KeyLists[k];
    const int n = Clamped(sl.KeyCount, sl.Keys.size());
    Model3_KeyListResize(&dl, n);
    std::copy(sl.Keys.begin(), sl.Keys.begin() + n, dl.Keys.begin());
  }
  return true;
}

// Every bone above the deleted one moves down one slot. A parent that was the deleted bone becomes
// bone 0, and higher parents drop by one. Example: deleting bone 2 of 5 moves bones 3 and 4 to 2
// and 3, and a parent index of 4 becomes 3. Bones below the deleted one need no change, as their
// parents have lower indices.
bool Model3_BoneDelete(MODEL3_DATA* m, int bone) {
  if (!m) return false;
  const int n = BoneTotal(m);
  if (bone < 0 || bone >= n) return false;
  for (int i = bone + 1; i < n; ++i) {
    Model3_BoneCopy(m, i, i - 1);
    int32_t& parent = m->Bones[i - 1].Parent;
    if (parent == bone)
      parent = 0;
    else if (parent > bone)
      parent -= 1;
  }
  // Skin records of the moved bones follow them down by one.
  const int np = std::min(Clamped(m->PositionCount, m->Positions.size()), static_cast<int>(m->SkinWeights.size()));
  for (int k = 0; k < np; ++k) {
    SKIN_WEIGHT& w = m->SkinWeights[k];
    // Indices at or past the old bone count are left as they are.
    if (w.BoneA > bone && w.BoneA < n) w.BoneA -= 1;
    if (w.BoneB > bone && w.BoneB < n) w.BoneB -= 1;
  }
  // The count never goes below 1.
  if (m->BoneCount > 1) m->BoneCount -= 1;
  return true;
}

// Skinned normals are made only when the flag is 1; see Model3_SkinUpdate.
bool Model3_NormalCalcSet(MODEL3_DATA* m, uint8_t flag) {
  if (!m) return false;
  m->SkinNormals = flag;
  return true;
}

// Mode 0 gives face normals and 1 gives bone-turned normals; Model3_SkinUpdate makes none for any
// other value.
bool Model3_NormalModeSet(MODEL3_DATA* m, int32_t mode) {
  if (!m) return false;
  m->NormalMode = mode;
  return true;
}

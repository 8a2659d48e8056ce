// The model table: slot allocation, the defaults of a new model, copying, release and freeing.
#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"

namespace KZ_Lib {

// Takes the cross product of edges p0→p1 and p1→p2 and normalizes it. For example, (0,0,0),
// (1,0,0), (1,1,0) give a=(1,0,0), b=(0,1,0) and n=(0,0,1). A degenerate triangle yields +z
// instead of dividing by zero.
FLOAT3 Model3_TriangleNormal(const FLOAT3& p0, const FLOAT3& p1, const FLOAT3& p2) {
  const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const float b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  FLOAT3 n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len == 0.0f) return {0.0f, 0.0f, 1.0f};
  return {n[0] / len, n[1] / len, n[2] / len};
}

}  // namespace KZ_Lib

using KZ_Lib::Clamped;
using KZ_Lib::MODEL3_LOCK;

int Model3_Count() { return SysState.Model3Table.Count(); }

MODEL3_DATA* Model3_Get(int id) { return SysState.Model3Table.Get(id); }

// With full set, it preallocates VertexMax entries in every vertex list (skin weights marked
// AutoAssign), PolygonMax faces, one one-key track per bone and one motion. Otherwise the lists
// start empty. Either way, Model3_New sets the defaults and the record is marked in use.
MODEL3_DATA* Model3_Create(bool full) {
  MODEL3_DATA* m = new MODEL3_DATA();
  if (full) {
    const size_t nv = VertexMax > 0 ? static_cast<size_t>(VertexMax) : 0;
    const size_t nf = PolygonMax > 0 ? static_cast<size_t>(PolygonMax) : 0;
    m->Positions.assign(nv, FLOAT3{});
    m->Normals.assign(nv, FLOAT3{});
    m->Colors.assign(nv, FLOAT4{});
    m->Uvs.assign(nv, FLOAT2{});
    SKIN_WEIGHT w;
    w.AutoAssign = 1;
    m->SkinWeights.assign(nv, w);
    m->SkinnedPositions.assign(nv, FLOAT3{});
    m->AveragedNormals.assign(nv, FLOAT3{});
    m->Faces.assign(nf, MODEL3_FACE{});
    for (MODEL3_BONE& b : m->Bones) {
      b.KeyLists.assign(1, KEY_LIST{});
      b.KeyLists[0].Keys.assign(1, MOTION_KEY{});
    }
    m->Motions.assign(1, MODEL3_MOTION{});
  }
  Model3_New(m);
  m->InUse = 1;
  return m;
}

// Counts go to zero but vertex and face lists keep their size, so a full record keeps its
// preallocated room.
void Model3_New(MODEL3_DATA* m) {
  if (!m) return;
  m->Version = 2020000;
  Utf8_CopyBounded(m->Folder, sizeof m->Folder, KZ.DataFolder);
  Utf8_CopyBounded(m->File, sizeof m->File, "新規.KZP");
  std::snprintf(m->Path, sizeof m->Path, "%s/%s", m->Folder, m->File);
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 0;
  m->FaceCount = 0;
  m->Materials.assign(1, MODEL3_MATERIAL{});
  m->MaterialCount = 1;
  m->Textures.assign(1, MODEL3_TEXTURE{});
  m->TextureCount = 1;
  m->TextureExtra = 0;
  m->TextureScale = 1.0f;
  // BoneCount is 2, yet every one of the MODEL3_BONE_MAX bones gets defaults, each with Parent 0,
  // including bone 0.
  m->BoneCount = 2;
  m->SubdivLevel = 4;
  for (int i = 0; i < KZ_Lib::MODEL3_BONE_MAX; ++i) {
    MODEL3_BONE& b = m->Bones[i];
    if (i == 0)
      Utf8_CopyBounded(b.Name, sizeof b.Name, "親ボーン");
    else
      std::snprintf(b.Name, sizeof b.Name, "ボーン_%02d", i);
    b.Reserved0 = 0;
    b.Pivot[0] = b.Pivot[1] = b.Pivot[2] = 0.0f;
    b.Rotation[0] = b.Rotation[1] = b.Rotation[2] = 0.0f;
    b.Rotation[3] = 1.0f;
    b.Scale[0] = b.Scale[1] = b.Scale[2] = 1.0f;
    b.Parent = 0;
    b.Reserved1[0] = b.Reserved1[1] = b.Reserved1[2] = 0;
    b.KeyPosition[0] = b.KeyPosition[1] = b.KeyPosition[2] = 0.0f;
    b.PosePosition[0] = b.PosePosition[1] = b.PosePosition[2] = 0.0f;
    b.PoseRotation[0] = b.PoseRotation[1] = b.PoseRotation[2] = 0.0f;
    b.PoseRotation[3] = 1.0f;
    b.PoseScale[0] = b.PoseScale[1] = b.PoseScale[2] = 1.0f;
    b.CurrentKey = 0;
    b.KeyFactor = 0.0f;
    if (b.KeyLists.empty()) b.KeyLists.resize(1);
    // Each bone is cut to one track with one key, whatever motions it had.
    b.KeyLists.resize(1);
    b.KeyLists[0].Keys.assign(1, MOTION_KEY{});
    b.KeyLists[0].KeyCount = 1;
  }
  // Existing motion entries are kept while MotionCount becomes 1.
  if (m->Motions.empty()) m->Motions.assign(1, MODEL3_MOTION{});
  m->MotionCount = 1;
  m->KzmValues[0] = m->KzmValues[1] = m->KzmValues[2] = 1;
  m->ShadowKind = 0;
  m->ShadowSize = -0.01f;
  m->ShadowParams[0] = 1.0f;
  m->ShadowParams[1] = 0.0f;
  m->ShadowParams[2] = 1.0f;
  m->ShadowParams[3] = 0.0f;
  m->ShadowModel = 0;
  m->ShadowVertexCount = 0;
  m->ShadowVertices.clear();
  m->ShadowFaceCount = 0;
  m->ShadowFaces.clear();
  m->ShadowWork.clear();
  m->Loaded.store(0, std::memory_order_relaxed);
  m->LoadFailed.store(0, std::memory_order_relaxed);
  m->Visible = 1;
  m->ReleaseRequested.store(0, std::memory_order_relaxed);
  m->SkinNormals = 1;
  m->NormalMode = 0;
  // Going through Model3_DrawModeSet lets ToonFlag turn mode 3 into 2 and marks the buffers dirty.
  Model3_DrawModeSet(m, 3);
  m->Animated = 0;
  std::memset(m->BoneCentres, 0, sizeof m->BoneCentres);
  std::memset(m->BoneCentreCounts, 0, sizeof m->BoneCentreCounts);
  for (float& c : m->ColorMul) c = 255.0f;
  m->FillMode = 2;
  m->NameCount = 1;
  std::memset(m->NameList, 0, sizeof m->NameList);
  Utf8_CopyBounded(m->NameList[0], sizeof m->NameList[0], "なし");
  m->LightFlag = 1;
  m->ColorSource = 0;
  m->KzpInt = 0;
  m->KzpFloat = 1.0f;
  m->Frame = 0;
  m->TickAccum = 0.0f;
  m->Motion = 0;
  m->Looped = 0;
  for (int k = 0; k < 3; ++k) m->BoundsMin[k] = m->BoundsMax[k] = 0.0f;
  m->CollisionRadius = 3.5f;
  m->Billboard = 0;
}

// Under MODEL3_LOCK, reuses the first slot whose record is null, or neither in use nor marked for
// release; otherwise it appends. It returns -1 when the table is full or the two tables differ in
// length.
int Model3_Alloc(bool full) {
  MODEL3_LOCK lock;
  auto& models = SysState.Model3Table;
  auto& states = SysState.Model3StateTable;
  // Both tables grow together under the lock, so slot i of one matches slot i of the other.
  const int n = models.Count();
  for (int i = 0; i < n; ++i) {
    MODEL3_DATA* old = models.Get(i);
    if (old && (old->InUse || old->ReleaseRequested.load(std::memory_order_acquire))) continue;
    // A record that is neither in use nor marked is not reachable by anyone: free it.
    delete old;
    MODEL3_DATA* m = Model3_Create(full);
    m->ModelId = i;
    MODEL3_STATE* s = states.Get(i);
    if (!s) {
      s = Model3_StateCreate(i);
      states.Set(i, s);
    }
    // Resetting a reused state releases the GPU objects of the slot's previous model.
    Model3_StateReset(s);
    s->ModelId = i;
    models.Set(i, m);
    // Resize looks the model up by ModelId, so it must follow models.Set. Before that it would
    // find the old record or none, and Sized would stay 0.
    Model3_StateResize(s);
    return i;
  }
  if (n >= models.Capacity() || states.Count() != n) {
    KZ.Log_Print("*** Error *** Model3_Alloc モデル数が上限 %d に達しました", models.Capacity());
    return -1;
  }
  MODEL3_DATA* m = Model3_Create(full);
  m->ModelId = n;
  // The state is published before the model, so whoever sees the model finds its state.
  MODEL3_STATE* s = Model3_StateCreate(n);
  states.Append(s);
  models.Append(m);
  Model3_StateResize(s);
  return n;
}

bool Model3_IsLoaded(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  return m && m->InUse && m->Loaded.load(std::memory_order_acquire);
}

// Also true for an empty slot, so a wait on a freed id ends.
bool Model3_LoadEnded(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  return !m || Model3_IsLoaded(id) || m->LoadFailed.load(std::memory_order_acquire);
}

// Ready is set only by Model3_ReadyMark, so a model loaded on another thread is not ready until
// that main-loop step has run.
bool Model3_IsReady(const MODEL3_DATA* m) {
  if (!m || !m->InUse || !m->Loaded.load(std::memory_order_acquire)) return false;
  const MODEL3_STATE* s = Model3_StateGet(m->ModelId);
  return s && s->Sized.load(std::memory_order_acquire) && s->Ready.load(std::memory_order_acquire);
}

// Only marks the record; it stays in its slot and Model3_Alloc will not reuse the slot meanwhile.
MODEL3_DATA* Model3_Release(int id) {
  MODEL3_DATA* m = Model3_Get(id);
  if (m) m->ReleaseRequested.store(1, std::memory_order_release);
  return m;
}

void Model3_Free(MODEL3_DATA* m) { delete m; }

// Once the slot is null, Model3_Alloc can reuse it along with its state object.
void Model3_SlotReturn(int id) {
  MODEL3_LOCK lock;
  MODEL3_DATA* m = SysState.Model3Table.Get(id);
  if (!m) return;
  // The system-memory arrays too, so the slot's next model finds nothing of this one. The state
  // object stays for that model, as Model3_Alloc expects.
  Model3_MeshesFree(id);
  Model3_StateRelease(Model3_StateGet(id));
  SysState.Model3Table.Set(id, nullptr);
  Model3_Free(m);
}

// Deletes every record first, then frees each slot's meshes and destroys its state. Both tables
// end up empty.
void Model3_FreeAll() {
  MODEL3_LOCK lock;
  auto& models = SysState.Model3Table;
  auto& states = SysState.Model3StateTable;
  for (int i = 0; i < models.Count(); ++i) Model3_Free(models.Get(i));
  models.Clear();
  for (int i = 0; i < states.Count(); ++i) {
    MODEL3_STATE* s = states.Get(i);
    if (!s) continue;
    Model3_MeshesFree(i);
    Model3_StateDestroy(s);
    delete s;
  }
  states.Clear();
}

namespace {

// Makes list hold at least n entries; with reallocate set it gets fresh storage of n + 1.
template <class T>
void ListPrepare(std::vector<T>& list, size_t n, bool reallocate) {
  // With reallocate set, the old contents are dropped for n + 1 default entries. Otherwise the
  // list only grows.
  if (reallocate) {
    std::vector<T> fresh(n + 1);
    list.swap(fresh);
  } else if (list.size() < n) {
    list.resize(n);
  }
}

// Copies at most count entries and fills any beyond src's size with defaults. For example, count 5
// with 3 source entries gives 3 copies and 2 defaults. Entries of dst past count are untouched.
template <class T>
void ListCopy(const std::vector<T>& src, std::vector<T>& dst, int32_t count, bool reallocate) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  ListPrepare(dst, n, reallocate);
  const size_t have = std::min(n, src.size());
  std::copy(src.begin(), src.begin() + have, dst.begin());
  std::fill(dst.begin() + have, dst.begin() + n, T{});
}

}  // namespace

// Copies geometry, textures, materials, motions, bones and view settings. The name list,
// LightFlag, Visible, the shadow settings, SubdivLevel, ModelId and the load and use flags stay as
// they are in dst.
bool Model3_Copy(const MODEL3_DATA* src, MODEL3_DATA* dst, uint8_t reallocate) {
  if (!src || !dst) return false;
  // Without this early return, reallocating would swap out src's own storage before it is read.
  if (src == dst) return true;
  const bool re = reallocate != 0;
  dst->Version = src->Version;
  std::memcpy(dst->Folder, src->Folder, sizeof dst->Folder);
  std::memcpy(dst->File, src->File, sizeof dst->File);
  std::memcpy(dst->Path, src->Path, sizeof dst->Path);

  dst->PositionCount = src->PositionCount;
  dst->NormalCount = src->NormalCount;
  dst->ColorCount = src->ColorCount;
  dst->UvCount = src->UvCount;
  ListCopy(src->Positions, dst->Positions, src->PositionCount, re);
  ListCopy(src->SkinWeights, dst->SkinWeights, src->PositionCount, re);
  ListCopy(src->Normals, dst->Normals, src->NormalCount, re);
  ListCopy(src->Colors, dst->Colors, src->ColorCount, re);
  ListCopy(src->Uvs, dst->Uvs, src->UvCount, re);

  const size_t nf = src->FaceCount > 0 ? static_cast<size_t>(src->FaceCount) : 0;
  dst->FaceCount = src->FaceCount;
  if (dst->Faces.size() < nf) dst->Faces.resize(nf);
  for (size_t i = 0; i < nf; ++i) dst->Faces[i] = i < src->Faces.size() ? src->Faces[i] : MODEL3_FACE{};
  const size_t np = src->PositionCount > 0 ? static_cast<size_t>(src->PositionCount) : 0;
  // These two lists are only sized, not copied; with reallocate they start as defaults.
  ListPrepare(dst->SkinnedPositions, np, re);
  ListPrepare(dst->AveragedNormals, np, re);

  dst->TextureCount = src->TextureCount;
  const size_t nt = src->TextureCount > 0 ? static_cast<size_t>(src->TextureCount) : 0;
  if (dst->Textures.size() < nt) dst->Textures.resize(nt);
  for (size_t i = 0; i < nt && i < src->Textures.size(); ++i) dst->Textures[i] = src->Textures[i];
  dst->TextureExtra = src->TextureExtra;
  dst->TextureScale = src->TextureScale;

  const size_t nm = src->MaterialCount > 0 ? static_cast<size_t>(src->MaterialCount) : 0;
  // Materials are resized exactly and may shrink, while Textures only grows.
  dst->Materials.resize(nm);
  for (size_t i = 0; i < nm && i < src->Materials.size(); ++i) dst->Materials[i] = src->Materials[i];
  dst->MaterialCount = src->MaterialCount;

  std::memcpy(dst->ColorMul, src->ColorMul, sizeof dst->ColorMul);
  std::memcpy(dst->KzmValues, src->KzmValues, sizeof dst->KzmValues);
  Model3_MotionResize(dst, src->MotionCount);
  for (int i = 0; i < src->MotionCount && i < static_cast<int>(src->Motions.size()); ++i)
    dst->Motions[i] = src->Motions[i];

  dst->BoneCount = src->BoneCount;
  const int nb = std::min(std::max(src->BoneCount, 0), KZ_Lib::MODEL3_BONE_MAX);
  for (int i = 0; i < nb; ++i) {
    const MODEL3_BONE& sb = src->Bones[i];
    MODEL3_BONE& db = dst->Bones[i];
    std::memcpy(db.Name, sb.Name, sizeof db.Name);
    std::memcpy(db.Pivot, sb.Pivot, sizeof db.Pivot);
    std::memcpy(db.Rotation, sb.Rotation, sizeof db.Rotation);
    std::memcpy(db.Scale, sb.Scale, sizeof db.Scale);
    db.Parent = sb.Parent;
    // Source bones lacking a track for a motion get an empty key list in dst. Tracks of dst beyond
    // MotionCount are kept.
    Model3_BoneTrackResize(&db, src->MotionCount);
    for (int k = 0; k < src->MotionCount; ++k) {
      if (k >= static_cast<int>(sb.KeyLists.size())) {
        Model3_KeyListResize(&db.KeyLists[k], 0);
        continue;
      }
      const KEY_LIST& sl = sb.KeyLists[k];
      KEY_LIST& dl = db.KeyLists[k];
      const int n = Clamped(sl.KeyCount, sl.Keys.size());
      Model3_KeyListResize(&dl, n);
      std::copy(sl.Keys.begin(), sl.Keys.begin() + n, dl.Keys.begin());
    }
  }

  dst->SkinNormals = src->SkinNormals;
  dst->NormalMode = src->NormalMode;
  // Assigned directly, not through Model3_DrawModeSet, so BuffersDirty is not set.
  dst->DrawMode = src->DrawMode;
  dst->Animated = src->Animated;
  std::memcpy(dst->BoneCentres, src->BoneCentres, sizeof dst->BoneCentres);
  std::memcpy(dst->BoneCentreCounts, src->BoneCentreCounts, sizeof dst->BoneCentreCounts);
  dst->FillMode = src->FillMode;
  dst->Frame = src->Frame;
  dst->TickAccum = src->TickAccum;
  dst->Motion = src->Motion;
  dst->Looped = src->Looped;
  std::memcpy(dst->BoundsMin, src->BoundsMin, sizeof dst->BoundsMin);
  std::memcpy(dst->BoundsMax, src->BoundsMax, sizeof dst->BoundsMax);
  dst->CollisionRadius = src->CollisionRadius;
  dst->Billboard = src->Billboard;

  // dst gets no shadow data.
  dst->ShadowModel = 0;
  dst->ShadowVertexCount = 0;
  dst->ShadowVertices.clear();
  dst->ShadowFaceCount = 0;
  dst->ShadowFaces.clear();
  dst->ShadowWork.clear();
  return true;
}

bool Model3_CopyById(int srcId, int dstId, uint8_t reallocate) {
  const MODEL3_DATA* src = Model3_Get(srcId);
  MODEL3_DATA* dst = Model3_Get(dstId);
  if (!src || !dst) return false;
  return Model3_Copy(src, dst, reallocate);
}

bool Model3_MaterialCopy(int srcId, int srcMaterial, int dstId, int dstMaterial) {
  const MODEL3_DATA* src = Model3_Get(srcId);
  MODEL3_DATA* dst = Model3_Get(dstId);
  if (!src || !dst) return false;
  // Bounds are checked against the vectors' sizes, not MaterialCount.
  if (srcMaterial < 0 || srcMaterial >= static_cast<int>(src->Materials.size())) return false;
  if (dstMaterial < 0 || dstMaterial >= static_cast<int>(dst->Materials.size())) return false;
  if (src == dst && srcMaterial == dstMaterial) return true;
  dst->Materials[dstMaterial] = src->Materials[srcMaterial];
  return true;
}

// Sets the motion count exactly and may shrink the list; a negative n counts as 0.
void Model3_MotionResize(MODEL3_DATA* m, int n) {
  if (!m) return;
  if (n < 0) n = 0;
  m->Motions.resize(static_cast<size_t>(n));
  m->MotionCount = n;
}

// Only grows the track list and changes no count; n <= 0 does nothing.
void Model3_BoneTrackResize(MODEL3_BONE* bone, int n) {
  if (!bone || n <= 0) return;
  if (bone->KeyLists.size() < static_cast<size_t>(n)) bone->KeyLists.resize(static_cast<size_t>(n));
}

// Storage only grows, but KeyCount becomes n exactly, with a negative n counted as 0.
void Model3_KeyListResize(KEY_LIST* list, int n) {
  if (!list) return;
  if (n < 0) n = 0;
  if (list->Keys.size() < static_cast<size_t>(n)) list->Keys.resize(static_cast<size_t>(n));
  list->KeyCount = n;
}

bool Model3_LightFlagSet(MODEL3_DATA* m, uint8_t value) {
  if (!m) return false;
  m->LightFlag = value;
  return true;
}

int Model3_FillModeSet(int id, int mode) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m) return 0;
  m->FillMode = mode;
  return 1;
}

// These take two values and do nothing; Model3_Stub always returns 0.
void Model3_Reserved1(int32_t, int32_t) {}
void Model3_Reserved2(int32_t, int32_t) {}
void Model3_Reserved3(int32_t, int32_t) {}
void Model3_Reserved4(int32_t, int32_t) {}
void Model3_Reserved5(int32_t, int32_t) {}
void Model3_Reserved6(int32_t, int32_t) {}
void Model3_Reserved7(int32_t, int32_t) {}
void Model3_Reserved8(int32_t, int32_t) {}
int Model3_Stub() { return 0; }

namespace {

// Counts capacity, so reserved but unused room is included.
template <class T>
int64_t Held(const std::vector<T>& list) {
  return static_cast<int64_t>(list.capacity() * sizeof(T));
}

}  // namespace

// Returns 0 until a load has ended, whether it succeeded or failed. Otherwise it estimates the
// record, its lists, its materials, all bones' tracks and the slot's state.
int64_t Model3_Bytes(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m || !(m->Loaded.load(std::memory_order_acquire) || m->LoadFailed.load(std::memory_order_acquire))) return 0;
  int64_t n = sizeof *m + Held(m->Positions) + Held(m->Normals) + Held(m->Colors) + Held(m->Uvs) +
              Held(m->SkinWeights) + Held(m->Faces) + Held(m->Materials) + Held(m->Textures) + Held(m->Motions) +
              Held(m->ShadowVertices) + Held(m->ShadowFaces) + Held(m->ShadowWork) + Held(m->SkinnedPositions) +
              Held(m->AveragedNormals);
  for (const MODEL3_MATERIAL& mat : m->Materials) {
    // The renderer builds its buffers of about as many bytes from the material's vertices.
    const int64_t vertices = Held(mat.Positions) + Held(mat.Normals) + Held(mat.Colors) + Held(mat.Uvs) +
                             Held(mat.SkinWeights) + Held(mat.Faces);
    // For example, a material holding 1000 bytes of vertex and face lists adds 2000, plus its work
    // arrays.
    n += 2 * vertices + Held(mat.WorkPositions) + Held(mat.WorkNormals);
  }
  // Every one of the MODEL3_BONE_MAX bones is counted, not just BoneCount.
  for (const MODEL3_BONE& bone : m->Bones) {
    n += Held(bone.KeyLists);
    for (const KEY_LIST& keys : bone.KeyLists) n += Held(keys.Keys);
  }
  // Textures count as pointer bytes only, not the texture images.
  if (const MODEL3_STATE* s = Model3_StateGet(id))
    n += sizeof *s + Held(s->BoneMatrices) + Held(s->MeshBuffers) + Held(s->Textures) + Held(s->ImageInfos);
  return n;
}

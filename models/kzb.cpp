// KZB slots and objects: new objects (plain or with full capacities), release and the setters.
#include "models/kzb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/kz.h"

KZB_OBJECT* KZB_Table[KZB_SLOT_MAX] = {};
IDirect3DTexture9* KZB_Textures[KZB_SLOT_MAX][KZB_TEXTURE_MAX] = {};
D3DXMATRIX KZB_PoseMatrices[KZB_SLOT_MAX][KZB_BONE_MAX] = {};
D3DXMATRIX KZB_RestMatrices[KZB_SLOT_MAX][KZB_BONE_MAX] = {};

namespace {

void NameSet(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// Full capacities: arrays for the vertex limit and the polygon limit, 128 named bones with 100
// key lists of 16 keys, 256 named groups.
void BuildFull(KZB_OBJECT* o) {
  // A PolygonMax that is not positive falls back to 65000, giving 260000 vertices at four per
  // polygon.
  const int polygons = PolygonMax > 0 ? PolygonMax : 65000;
  const int vertices = polygons * 4;
  // The () on new[] value-initialises, so every array starts zeroed, like the calloc'd record.
  o->Vertices = new float[vertices][2]();
  o->Colors = new float[vertices][4]();
  o->TexCoords = new float[vertices][2]();
  o->Skins = new KZB_SKIN[vertices]();
  o->ScreenVertices = new float[vertices][2]();
  o->Polygons = new KZB_POLYGON[polygons]();
  o->VertexCapacity = vertices;
  o->PolygonCapacity = polygons;
  // Every vertex of the capacity gets Flag 1, not only those a later read fills.
  for (int v = 0; v < vertices; ++v) o->Skins[v].Flag = 1;
  for (int b = 0; b < KZB_BONE_MAX; ++b) {
    KZB_BONE& bone = o->Bones[b];
    if (b == 0)
      NameSet(bone.Name, sizeof bone.Name, "親ボーン");
    else
      std::snprintf(bone.Name, sizeof bone.Name, "ボーン_%02d", b);
    bone.RestScale[0] = bone.RestScale[1] = 1.0f;
    // Each of the 128 bones gets 100 lists of 16 keys, but KeyCount 1 makes only the first key
    // count. Unit scales make an untouched key a no-op.
    bone.KeyLists = new KZB_KEY_LIST[KZB_MOTION_MAX]();
    bone.KeyListCapacity = KZB_MOTION_MAX;
    for (int m = 0; m < KZB_MOTION_MAX; ++m) {
      KZB_KEY_LIST& list = bone.KeyLists[m];
      list.Keys = new KZB_KEY[KZB_FULL_KEYS]();
      list.Capacity = KZB_FULL_KEYS;
      list.KeyCount = 1;
      for (int k = 0; k < KZB_FULL_KEYS; ++k) list.Keys[k].Scale[0] = list.Keys[k].Scale[1] = 1.0f;
    }
  }
  // The counts stay at 1 although all 256 groups get names and defaults.
  o->TextureCount = 1;
  o->GroupCount = 1;
  for (int g = 0; g < KZB_GROUP_MAX; ++g) {
    KZB_GROUP& group = o->Groups[g];
    std::snprintf(group.Name, sizeof group.Name, "グループ %d", g);
    group.Color[0] = group.Color[1] = group.Color[2] = 200.0f;
    group.Color[3] = 255.0f;
    group.Visible = 4;
    group.UScale = group.VScale = 1.0f;
  }
}

}  // namespace

// The record is plain data of a few hundred kilobytes; calloc hands it over zeroed, and for a
// fresh mapping does so without touching the pages that no field set below or by a read uses.
static_assert(std::is_trivially_default_constructible_v<KZB_OBJECT> && std::is_trivially_destructible_v<KZB_OBJECT>);

KZB_OBJECT* KZB_New() {
  // calloc zeroes every pointer, so a plain object's arrays and key lists are null, which KZB_Free
  // and the animation code both accept. Failure throws, as new would.
  KZB_OBJECT* o = static_cast<KZB_OBJECT*>(std::calloc(1, sizeof(KZB_OBJECT)));
  if (!o) throw std::bad_alloc();
  if (KZ.Model3AllocFull) {
    // The flag is cleared first, so the full build applies to this one object only.
    KZ.Model3AllocFull = 0;
    BuildFull(o);
  }
  // These defaults run after BuildFull and apply to plain and full objects alike. Every motion
  // gets 60 frames, but only motion 0 is marked in use.
  o->BoneCount = 2;
  NameSet(o->Name, sizeof o->Name, "新規.KZB");
  for (KZB_MOTION& m : o->Motions) {
    m.InUse = 0;
    m.Name[0] = '\0';
    m.FrameCount = 60;
  }
  o->MotionCount = 1;
  o->Motions[0].InUse = 1;
  NameSet(o->Motions[0].Name, sizeof o->Motions[0].Name, "モーション名");
  o->NameCount = 1;
  NameSet(o->NameList[0], sizeof o->NameList[0], "なし");
  for (float& c : o->ColorMul) c = 255.0f;
  o->DrawMode = 2;
  o->KeyListCount = 0;
  o->FileValue1 = 1;
  o->CornerColorFlag = 0;
  o->FileValue3 = 0;
  o->FileValue4 = 1.0f;
  o->Frame = 0;
  o->Motion = 0;
  o->Position[0] = o->Position[1] = 0.0f;
  o->Rotation = 0.0f;
  o->Scale[0] = o->Scale[1] = 1.0f;
  return o;
}

void KZB_Free(KZB_OBJECT* o) {
  if (!o) return;
  delete[] o->Vertices;
  delete[] o->Colors;
  delete[] o->TexCoords;
  delete[] o->Skins;
  delete[] o->ScreenVertices;
  delete[] o->Polygons;
  for (KZB_BONE& bone : o->Bones) {
    if (!bone.KeyLists) continue;
    // Lists are freed up to KeyListCapacity, the allocated number, not KeyListCount. delete[] of a
    // null pointer does nothing, so a plain object frees cleanly.
    for (int m = 0; m < bone.KeyListCapacity; ++m) delete[] bone.KeyLists[m].Keys;
    delete[] bone.KeyLists;
  }
  // free matches the calloc in KZB_New.
  std::free(o);
}

KZB_OBJECT* KZB_Create(int slot) {
  if (slot < 0 || slot >= KZB_SLOT_MAX) return nullptr;
  // Release clears KZ.KZB_Loaded, so KZB_Update skips the new object until a load marks the slot.
  KZB_Release(slot);
  KZB_OBJECT* o = KZB_New();
  o->Slot = slot;
  KZB_Table[slot] = o;
  return o;
}

// Slots outside 0 to 31 are ignored.
void KZB_Release(int slot) {
  if (slot < 0 || slot >= KZB_SLOT_MAX) return;
  KZB_Free(KZB_Table[slot]);
  KZB_Table[slot] = nullptr;
  KZ.KZB_Loaded[slot] = 0;
}

void KZB_FreeAll() {
  for (int slot = 0; slot < KZB_SLOT_MAX; ++slot) KZB_Release(slot);
}

// The setters return 0 for a null object and 1 otherwise.
int KZB_PositionSet(KZB_OBJECT* o, float x, float y) {
  if (!o) return 0;
  o->Position[0] = x, o->Position[1] = y;
  return 1;
}

int KZB_RotationSet(KZB_OBJECT* o, float degrees) {
  if (!o) return 0;
  o->Rotation = degrees;
  return 1;
}

int KZB_RotationAdd(KZB_OBJECT* o, float degrees) {
  if (!o) return 0;
  o->Rotation += degrees;
  return 1;
}

int KZB_ScaleSet(KZB_OBJECT* o, float x, float y) {
  if (!o) return 0;
  o->Scale[0] = x, o->Scale[1] = y;
  return 1;
}

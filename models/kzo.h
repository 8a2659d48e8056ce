// KZO hierarchical objects.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>

// The hierarchical object of a slot.
struct KZO_OBJECT;

constexpr int KZO_SLOT_MAX = 16;
constexpr int KZO_PART_MAX = 32;
constexpr int KZO_PART_TEXTURE_MAX = 256;

// The slots; null until a slot is first initialised. KZ.KZO_PartLoaded[slot][0] marks a slot
// active.
extern KZO_OBJECT* KZO_Table[KZO_SLOT_MAX];

// The render block of a slot: the part matrices that KZO_Update rebuilds and the part texture
// table (texture n of part j) that the part draw binds.
struct KZO_DRAW {
  int32_t Reserved = 0;
  D3DXMATRIX PartMatrices[KZO_PART_MAX] = {};   // animated part matrices
  D3DXMATRIX PivotMatrices[KZO_PART_MAX] = {};
  D3DXMATRIX Unused[KZO_PART_MAX] = {};
  IDirect3DTexture9* SpareTextures[2][KZO_PART_MAX][KZO_PART_TEXTURE_MAX] = {};
  IDirect3DTexture9* PartTextures[KZO_PART_MAX][KZO_PART_TEXTURE_MAX] = {};
};
extern KZO_DRAW* KZO_DrawTable[KZO_SLOT_MAX];

// What the renderer reads of an active slot: the object's position, rotation angles (degrees) and
// scale, and its part count (parts 1 to count - 1 carry models).
struct KZO_PLACEMENT {
  float Position[3] = {};
  float Rotation[3] = {};
  float Scale[3] = {1.0f, 1.0f, 1.0f};
  int PartCount = 0;
};
// False for a slot without an object.
bool KZO_PlacementGet(int slot, KZO_PLACEMENT* out);

// Per frame, from the main loop: rebuilds the part matrices of every active slot.
void KZO_Update();
// Per tick, from the animation step: one frame of the slot's motion.
void KZO_FrameAdvance(int slot);

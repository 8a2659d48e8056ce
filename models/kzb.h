// KZB 2D bone models.
#pragma once

#include <d3d9.h>

#include <cstdint>

constexpr int KZB_SLOT_MAX = 32;
constexpr int KZB_TEXTURE_MAX = 256;
constexpr int KZB_GROUP_MAX = 256;
constexpr int KZB_CORNER_MAX = 4;

// The parts of a KZB object that the screen-space draw and the texture load use.
struct KZB_SKIN {
  uint16_t BoneA;
  uint16_t BoneB;
  float WeightA;
  int32_t Flag;
};

struct KZB_CORNER {
  uint16_t Vertex;
  uint16_t Color;
  uint16_t TexCoord;
};

struct KZB_POLYGON {
  int32_t Enabled;  // drawn only when 1
  uint8_t CornerCount;
  KZB_CORNER Corners[KZB_CORNER_MAX];
  int32_t Group;
};

struct KZB_TEXTURE {
  int32_t Used;
  char File[256];
  int32_t Width;
  int32_t Height;
};

struct KZB_GROUP {
  char Name[256];
  int32_t TextureNo;  // into the slot's row of KZB_Textures
  float Color[4];     // RGBA 0-255
  int32_t Visible;    // non-zero: drawn
};

struct KZB_OBJECT {
  uint16_t VertexCount;
  uint16_t ColorCount;
  uint16_t TexCoordCount;
  float (*Vertices)[2];
  float (*Colors)[4];  // RGBA 0-255
  float (*TexCoords)[2];
  KZB_SKIN* Skins;  // one per vertex
  int32_t PolygonCount;
  KZB_POLYGON* Polygons;
  int32_t TextureCount;
  KZB_TEXTURE Textures[KZB_TEXTURE_MAX];
  int32_t GroupCount;
  KZB_GROUP Groups[KZB_GROUP_MAX];
  float ColorMul[4];
  int32_t CornerColorFlag;  // 1: each corner takes its colour from the colour array
  float (*ScreenVertices)[2];  // one per vertex, written by KZB_Update
  int32_t DrawMode;            // 2 normal, 3 bone view
  float Position[2];
};

extern KZB_OBJECT* KZB_Table[KZB_SLOT_MAX];
extern IDirect3DTexture9* KZB_Textures[KZB_SLOT_MAX][KZB_TEXTURE_MAX];

// Per frame, from the main loop.
void KZB_Update();
// Per tick, from the animation step: one frame of the slot's motion.
void KZB_FrameAdvance(int slot);
// Frees all 32 slots (shutdown).
void KZB_FreeAll();

// Bump-mapping effects: models of draw mode 6 drawn with BumpMap.fx (tangent-space vertices built
// on the processor every frame, a normal-map texture per material) and the bump ground of draw
// mode 7, a fixed mesh with a decal and a normal map drawn with BumpGround.fx under an orbiting
// light. The effects live in effect slots 3 and 4 (render/shader_targets.h). Main thread only,
// inside the scene.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

#include "models/model3.h"
#include "models/model3_state.h"

// The vertex of the BumpMap draw (44 bytes): position, normal, tangent, u, v.
struct BUMP_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  float tx, ty, tz;
  float u, v;
};
static_assert(sizeof(BUMP_VERTEX) == 44);
// Vertices built per material before they are drawn (a multiple of 3); a larger material draws in
// several calls.
constexpr int BUMP_MAP_VERTEX_MAX = 9999;

struct BUMP_MAP_STATE {
  IDirect3DVertexDeclaration9* Declaration = nullptr;
  D3DXHANDLE Technique = nullptr;  // "BumpMapDraw"
  D3DXHANDLE WorldViewProj = nullptr;
  D3DXHANDLE LightDir = nullptr;
  D3DXHANDLE EyePos = nullptr;
  D3DXHANDLE DecalTex = nullptr;
  D3DXHANDLE NormalMap = nullptr;
};

constexpr int BUMP_GROUND_MESHES = 3;

struct BUMP_GROUND_MESH {
  ID3DXMesh* Mesh = nullptr;
  DWORD MaterialCount = 0;
  std::vector<D3DMATERIAL9> Materials;  // ambient set to diffuse
  std::vector<IDirect3DTexture9*> Textures;
};

struct BUMP_GROUND_STATE {
  unsigned char Initialised = 0;
  IDirect3DTexture9* Decal = nullptr;
  IDirect3DTexture9* NormalMap = nullptr;
  BUMP_GROUND_MESH Meshes[BUMP_GROUND_MESHES];
};

extern BUMP_MAP_STATE BumpMapState;
extern BUMP_GROUND_STATE BumpGroundState;
// Grows by 0.01 at every ground draw.
extern float BumpGroundTime;

// Loads BumpMap.fx (else BumpMap.fxo) into slot 3, creates the declaration and looks up the
// handles; clears slot 3's reload flag unless the declaration could not be made. An effect or
// declaration already held is released first, so a retry never leaks.
void BumpMap_Init();
// Draws the model's materials (only the given one when material >= 0) with slot 3's effect, at
// the device's current world transform; nothing while the slot holds no effect. Materials of
// shade mode 0 are skipped; shade mode 5 builds and counts its triangles but draws nothing.
void BumpMap_Draw(MODEL3_DATA* model, MODEL3_STATE* state, int material = -1);

// Loads the ground's decal, normal map and meshes and sets the initialised byte; on a failure
// logs it and leaves the byte clear, having released what this attempt loaded.
void BUMP_GROUND();
void BumpGround_Draw();
// The ground light at time t: (50 sin 5t, -50 cos 5t, -10, 0).
D3DXVECTOR4 BumpGround_Light(float t);

// The mode-6 and mode-7 draws of one material: the effect loads while their reload flags are
// set (that frame draws nothing), then the draws above.
void BumpMap_ModeDraw(MODEL3_DATA* model, MODEL3_STATE* state, int material);
void BumpGround_ModeDraw();

// Releases the declaration and the ground's textures and meshes (engine shutdown, tests).
void BumpMap_Release();

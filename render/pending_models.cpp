// Stand-ins for the render side of the model store until the per-model mesh builders exist.
// Each is replaced by its real body in the renderer.
#include "models/model_mesh.h"

// Replaced by the per-model GPU mesh builders (one per draw mode) of the renderer.
bool Model3_MeshBuildSystem(int) { return true; }
bool Model3_MeshBuildList(int) { return true; }
bool Model3_MeshBuildIndexed(int) { return true; }
bool Model3_MeshBuildMaterial(int) { return true; }
bool Model3_MeshBuildSkinned(int) { return true; }
bool Model3_MeshBuildDisplace(int) { return true; }
bool Model3_MeshBuildArrays(int) { return true; }

// Replaced by the renderer's releases of the per-model mesh data.
void Model3_MeshFreeSystem(int) {}
void Model3_MeshFreeIndexed(int) {}
void Model3_MeshFreeMaterial(int) {}
void Model3_MeshFreeSkinned(int) {}
void Model3_MeshFreeDisplace(int) {}
void Model3_MeshFreeArrays(int) {}

// Replaced by the renderer's per-frame refreshes of the mode-1, mode-3 and mode-9 data.
bool Model3_MeshSystemPositions(int) { return true; }
bool Model3_MeshSystemNormals(int) { return true; }
bool Model3_MeshSystemUVs(int) { return true; }
bool Model3_MeshIndexedPositions(int) { return true; }
bool Model3_MeshArraysPositions(int) { return true; }
bool Model3_MeshArraysNormals(int) { return true; }

// Replaced by the renderer's mode-8 table: until then no model has a displaced copy.
int Model3_MeshDisplaceId(int) { return -1; }

// The per-model render data that the model store asks for: the mesh builders and releases of
// each draw mode, the texture loads of models, KZB objects, KZO parts and part animations, and
// the toon flag. Declared here for the model store, defined by the renderer (render/).
#pragma once

#include <cstdint>

// Set once the toon ramp texture has loaded (Texture_ToonLoad, render/texture.h); draw mode 3
// then becomes 2.
extern uint8_t ToonFlag;

// The builders of each draw mode. Those of modes 1, 3, 8 and 9 give false, and the caller draws
// the model in mode 0, when its data cannot be built: more materials than the renderer's tables
// hold (a log line), or for mode 8 a missing displacement texture ("Displacement用Tex == NULL").
bool Model3_MeshBuildSystem(int id);    // draw mode 1
bool Model3_MeshBuildList(int id);      // draw mode 2
bool Model3_MeshBuildIndexed(int id);   // draw mode 3
bool Model3_MeshBuildMaterial(int id);  // draw mode 4
bool Model3_MeshBuildSkinned(int id);   // draw mode 5
bool Model3_MeshBuildDisplace(int id);  // draw mode 8
bool Model3_MeshBuildArrays(int id);    // draw mode 9

void Model3_MeshFreeSystem(int id);
void Model3_MeshFreeIndexed(int id);
void Model3_MeshFreeMaterial(int id);
void Model3_MeshFreeSkinned(int id);
void Model3_MeshFreeDisplace(int id);
void Model3_MeshFreeArrays(int id);

// Refreshes after CPU skinning (Model3_SkinUpdate), each for its draw mode. Mode 1: positions and
// normals from the skinned data while the model animates (the corner's own position, normal and
// uv entries otherwise); the uv refresh also adds the scroll offset of every scrolling material.
// Mode 3: the de-duplicated vertices of every material are skinned with their own skin records
// (Model3_SkinPoint) into their skinned positions, and the material's vertex buffer is rewritten
// with them (and with the scrolled uvs of a scrolling material). Mode 2: the fan triangles of
// every material rewritten into its vertex buffer from the skinned positions (and, with skin
// normals on, the averaged normals). Mode 4: each material's skinned work positions written into
// its vertex buffer. Mode 9: each de-duplicated
// vertex takes the skinned position (and, with skin normals on, the averaged normal) of the model
// position it was made from. False when the mode's data is not built.
bool Model3_MeshSystemPositions(int id);
bool Model3_MeshSystemNormals(int id);
bool Model3_MeshSystemUVs(int id);
bool Model3_MeshListPositions(int id);
bool Model3_MeshIndexedPositions(int id);
bool Model3_MeshMaterialPositions(int id);
bool Model3_MeshArraysPositions(int id);
bool Model3_MeshArraysNormals(int id);
// Mode 9: the uvs of every scrolling material's vertices := their own uvs + the scroll offset.
bool Model3_MeshArraysUVs(int id);

// The model id of the displaced copy that draw mode 8 built for model id, or -1.
int Model3_MeshDisplaceId(int id);

// Destroys the model's state, frees it and nulls its table entry; the indexed form also frees the
// mode-3 data.
void Model3_StateDelete(int id);
void Model3_StateDeleteIndexed(int id);

// ---- Texture loads ----
// Loads into entry textureNo of the model state's texture and image-info lists (grown as needed)
// and copies the size into the model's texture record; numbers outside 0..255 load nothing.
void Model3_TexLoad(int id, int textureNo, const char* path);
// Makes texture textureNo of the model's state its own before it is written into: a texture
// shared with other holders (one file's texture is shared by every load of it) is replaced by a
// copy. Numbers outside the state's list do nothing.
void Model3_TextureOwn(int id, int textureNo);
// Releases KZB_Textures[slot][number] and loads the file with the fixed colour key 0xFF000000;
// the size goes into the object's texture entry. Out-of-range slots and numbers load nothing.
void KZB_TexLoad(int slot, int number, const char* path);
// Loads texture n (0-31) of a part animation; without a device nothing is done.
void Obj2_PartTexLoad(int id, int number, const char* file);
// Releases texture number of a KZO slot's part and loads the file as KZB_TexLoad does; the size
// goes into the texture entry of the part's model. Without a device, a render block or a file,
// nothing is loaded; out-of-range slots, parts and numbers do nothing.
void KZO_PartTexLoad(int slot, int part, int number, const char* file);

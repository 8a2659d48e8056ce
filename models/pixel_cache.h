// Texture pixel caches: the texels of loaded textures copied into plain arrays of packed colours
// (alpha in the top byte, then blue, green, red in the lowest), one row per texture number, for
// picking colours or painting. Each row has the recorded image size W x H of its texture; a
// surface of another size is spread over the cells by nearest texel, except for a PSD image, which
// the texture loader places at the top left of its texture: its cells read the texels at their own
// column and row. Main thread only.
//
// Rows of SysState.TexturePixelCache are malloc'ed (the engine shutdown frees them); the KZB
// and the model builders share them, the last build replacing the rows it touches.
// Obj2PixelCache holds one Obj2 texture at a time.
#pragma once

#include <cstdint>

extern int32_t* Obj2PixelCache;

// Rebuilds the rows from the textures of a KZB slot (entries whose used flag is 1); every row
// of the 256 is freed first.
void KZB_TexturePixelMake(int slot);
// Rebuilds the rows from the textures of a model below its texture count; nothing is done when
// the model does not exist.
void Model3_TexturePixelMake(int id);
// The packed colour at index of a texture's row; 0 when the row is absent or index lies outside.
int32_t TexturePixelGet(int number, int index);
int32_t TexturePixelGet2(int number, int index);
// Rebuilds Obj2PixelCache from texture n (0-31) of an Obj2 object.
void Obj2_TexturePixelMake(int id, int number);
int32_t Obj2_TexturePixelGet(int index);
// Does nothing.
void TexturePixelHook(int);

// Texture coordinates from the geometry, by the mapping mode of a KZB group or a model material
// (0 planar XY, 1 planar XZ, 2 planar ZY, 3 spherical, 4 cylindrical, 5 quad corners). Modes
// without a rule of their own (1 to 4 for a KZB group, 6 and up for a material) leave the
// coordinates as they are.
void KZB_UVMake(int slot, int group);
void Model3_UVMake(int id, int material);

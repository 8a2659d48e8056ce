// Mesh editing and model services on loaded models: weld, uv unsharing, quad subdivision, face
// deletion, colour multipliers, the displacement bake, the shadow model and texture services.
// None of them keeps state between calls; each works on the records it is given.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "models/model3.h"

// Merges exactly equal positions (with their skin weights), colours and uvs over the corners of
// every face, then recalculates the normals. False for a null model.
bool Model3_VertexWeld(MODEL3_DATA* model);
// Gives every face corner its own uv entry, then recalculates the normals.
bool Model3_UvUnshare(MODEL3_DATA* model);
// Replaces every quad by four quads around its centre (new list entries for every corner);
// triangles and lines stay. With recalculate set the normals are recalculated after each quad.
// False, with nothing changed, when the new entries would take a list past VertexMax.
bool Model3_QuadSubdivide(MODEL3_DATA* model, uint8_t recalculate);
// Removes face index (0 to face count - 1); the later faces move down by one.
bool Model3_FaceDelete(MODEL3_DATA* model, int index);
// Colour multipliers from the four values, each clamped to 0..255.
bool Model3_ColorSet(MODEL3_DATA* model, int red, int green, int blue, int alpha);
// Bakes the displaced copy of draw mode 8 into the model when material 0 asks for displacement.
void Model3_DisplaceApply(int id);
// Loads the file at path as the model's shadow model (its vertices follow the skin records of
// the model's nearest positions). False, with the slot it took released, on every failure.
bool Model3_ShadowLoad(MODEL3_DATA* model, const char* path);
// Binds texture number of the model's state to stage 0 (none for a number outside 1 to texture
// count - 1). False for a null model.
bool Model3_TextureSet(MODEL3_DATA* model, int number);
// Paints a size x size square of (red, green, blue, 255) centred at (u, v), wrapped into 0..1,
// into level 0 of the texture. Non-finite coordinates paint nothing.
void Model3_TexturePaint(MODEL3_DATA* model, int number, int size, float u, float v, int red, int green, int blue);
// Writes texture number as a BMP file to "%s/%s" of the model's folder and the texture's file
// name. D3DERR_INVALIDCALL for a model, state or texture number that does not exist.
HRESULT Model3_TextureSave(int id, int number);

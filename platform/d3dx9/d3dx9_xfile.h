// The DirectX X file reader (d3dx9_xfile.cpp, with its mesh builder d3dx9_xfile_mesh.cpp) and
// writer (d3dx9_xfile_writer.cpp) behind D3DXLoadMeshFromXA and D3DXSaveMeshToX. Text, binary and
// MSZIP-compressed files; every count is checked against what remains of the file. Independent of
// the device: it runs on any thread.
#pragma once

#include <d3d9types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kzd3dx9 {

// The largest mesh the reader gives, set by what the engine's model importer takes: at most
// 260,000 vertices (four for each of its at most 65,000 polygons), which it refuses past, and at
// most 65,000 triangles, past which it cuts. A Mesh object's vertex count past kXVerticesMax, or
// its face count past kXFacesMax, is refused as soon as it is read, before anything is sized by
// it, and so is a count the rest of the file cannot hold (a number takes at least two bytes of
// text or four of binary); the merged mesh is held to the same limits (its faces counted as
// triangles). The faces are bounded at twice the vertices, what a closed surface over them has:
// a mesh the importer cuts still loads.
constexpr uint32_t kXVerticesMax = 260000;
constexpr uint32_t kXFacesMax = 2 * kXVerticesMax;

// A compressed file inflates to at most 32 MB (deflate packs up to about 1032 bytes into one, so
// a file of 64 KB could otherwise reach 64 MB), and the object tree of any file holds at most
// 48 MB (its lists counted at twice their size, as they grow by doubling): about three million
// numbers, with numbers and strings kept only of the objects the mesh is built from. Together
// they keep the load of any file within 128 MB.

struct XTexCoord {
  float u, v;
};

struct XMaterial {
  D3DCOLORVALUE diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  float power = 0.0f;
  D3DCOLORVALUE specular{0.0f, 0.0f, 0.0f, 1.0f};
  D3DCOLORVALUE emissive{0.0f, 0.0f, 0.0f, 1.0f};
  std::string texture;  // UTF-8; empty when the material names no texture file
};

// A triangle mesh: every mesh of every frame of a file merged, in world space. The per-vertex
// arrays all have positions.size() entries; the absent kinds hold defaults (zero normal, zero
// coordinates, white) and their flag is clear.
struct XMeshData {
  std::vector<D3DVECTOR> positions;
  std::vector<D3DVECTOR> normals;
  std::vector<XTexCoord> texCoords;
  std::vector<uint32_t> colors;  // D3DCOLOR
  bool hasNormals = false;
  bool hasTexCoords = false;
  bool hasColors = false;
  std::vector<uint32_t> indices;     // three per triangle
  std::vector<uint32_t> attributes;  // material index per triangle
  std::vector<XMaterial> materials;

  size_t VertexCount() const { return positions.size(); }
  size_t FaceCount() const { return attributes.size(); }
  // D3DFVF_XYZ with NORMAL, DIFFUSE and TEX1 as present.
  uint32_t Fvf() const;
};

// Parses an X file from memory. False with a reason when the file is not a readable X file or a
// count or index in it is out of range; *out is then empty.
bool ParseXFile(const uint8_t* data, size_t size, XMeshData* out, std::string* error = nullptr);

// Encodes a mesh as a binary X file (one Mesh object with normals, texture coordinates, vertex
// colours as present, and its material list). Strings are written as Shift-JIS.
std::vector<uint8_t> WriteXBinary(const XMeshData& mesh);

}  // namespace kzd3dx9

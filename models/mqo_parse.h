// The table-driven Metasequoia parser: checks the header of a "Format Text Ver 1.0" document and
// fills tables of its own (materials, objects with their vertices and triangles); it fills no
// model. The chunk, material and object keywords are looked up in tables that give each a kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MQO_PARSED_MATERIAL {
  std::string Name;
  double Color[4] = {1.0, 1.0, 1.0, 1.0};
  double Diffuse = 0.0, Ambient = 0.0, Emissive = 0.0, Specular = 0.0, Power = 0.0;
  std::string Texture, AlphaPlane, Bump;  // file names, empty when not given
};

struct MQO_PARSED_FACE {
  int32_t Vertex[3] = {};
  int32_t Material = 0;
  double Uv[6] = {};
};

struct MQO_PARSED_OBJECT {
  std::string Name;
  std::vector<std::array<double, 3>> Vertices;
  std::vector<MQO_PARSED_FACE> Faces;
};

struct MQO_DOCUMENT {
  std::vector<MQO_PARSED_MATERIAL> Materials;
  std::vector<MQO_PARSED_OBJECT> Objects;
};

// Keyword kinds. Chunks: TrialNoise 1, Scene 2, Material 3, Object 4, Blob 5, "//" 6, Eof 7;
// material attributes: col 1, dif 2, amb 3, emi 4, spc 5, power 6, tex 7, aplane 8, bump 9,
// "//" 10; object keywords: patch 1, segment 2, shading 3, facet 4, color 5, vertex 6, BVertex 7,
// face 8, "//" 9. 0 for a keyword not in the table.
int Mqo_ChunkKind(const std::string& keyword);
int Mqo_MaterialKind(const std::string& keyword);
int Mqo_ObjectKind(const std::string& keyword);

// Parses the document into the parser's tables (Mqo_Tables): 1 when it was read, 0 when the file
// cannot be read, the header is not the one above, or the document breaks the format (an unknown
// chunk, a TrialNoise chunk, a patch object, a face of other than three corners, a vertex number
// outside its object, a count past the end of the file, a chunk without its closing brace).
int Mqo_Parse(const char* path);
int Mqo_ParseMemory(const uint8_t* data, size_t size, MQO_DOCUMENT* out);
// The tables of the last Mqo_Parse (empty after a failure).
const MQO_DOCUMENT& Mqo_Tables();

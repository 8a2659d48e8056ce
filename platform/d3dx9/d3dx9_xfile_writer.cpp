// The binary X file writer behind D3DXSaveMeshToX: one Mesh object with the optional normal,
// texture-coordinate and vertex-colour children and its material list.
#include <text_convert.h>

#include <cstring>

#include "d3dx9/d3dx9_xfile.h"

namespace kzd3dx9 {
namespace {

// Appends binary X tokens to bytes. Each token starts with a 16-bit id; names, strings and lists
// follow it with a 32-bit count and then their payload, all little-endian.
class BinaryWriter {
 public:
  void Token(uint16_t id) { Put16(id); }
  void Name(const std::string& s) {
    Put16(1);
    Put32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // Unlike a name, a string is followed by one more token after its bytes.
  void String(const std::string& s) {
    Put16(2);
    Put32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    Put16(20);
  }
  void Ints(const std::vector<uint32_t>& v) {
    Put16(6);
    Put32(static_cast<uint32_t>(v.size()));
    for (uint32_t x : v) Put32(x);
  }
  void Floats(const std::vector<float>& v) {
    Put16(7);
    Put32(static_cast<uint32_t>(v.size()));
    for (float f : v) {
      uint32_t x;
      // Copies the float's bits into a 32-bit word, so each float is written as its exact bit
      // pattern.
      std::memcpy(&x, &f, 4);
      Put32(x);
    }
  }
  // An object is written as its type, as a name token, then an opening token; no object name
  // follows.
  void Open(const char* type) {
    Name(type);
    Token(10);
  }
  void Close() { Token(11); }

  std::vector<uint8_t> bytes;

 private:
  void Put16(uint16_t v) {
    bytes.push_back(v & 0xFF);
    bytes.push_back(v >> 8);
  }
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back((v >> (8 * i)) & 0xFF);
  }
};

}  // namespace

std::vector<uint8_t> WriteXBinary(const XMeshData& mesh) {
  BinaryWriter w;
  // Only the 16 characters are copied, without the terminating zero.
  const char header[] = "xof 0303bin 0032";
  w.bytes.assign(header, header + 16);
  const uint32_t nv = static_cast<uint32_t>(mesh.positions.size());
  const uint32_t nf = static_cast<uint32_t>(mesh.attributes.size());
  std::vector<uint32_t> faces;
  faces.reserve(1 + nf * 4);
  // Shared by Mesh and MeshNormals: the count, then 3 and three indices for each triangle. Normals
  // are stored per vertex, so their indices equal the vertex indices.
  faces.push_back(nf);
  for (uint32_t f = 0; f < nf; ++f) {
    faces.push_back(3);
    for (int k = 0; k < 3; ++k) faces.push_back(mesh.indices[f * 3 + k]);
  }
  std::vector<float> fl;

  w.Open("Mesh");
  w.Ints({nv});
  fl.clear();
  for (const D3DVECTOR& p : mesh.positions) fl.insert(fl.end(), {p.x, p.y, p.z});
  w.Floats(fl);
  w.Ints(faces);
  if (mesh.hasNormals) {
    w.Open("MeshNormals");
    w.Ints({nv});
    fl.clear();
    for (const D3DVECTOR& n : mesh.normals) fl.insert(fl.end(), {n.x, n.y, n.z});
    w.Floats(fl);
    w.Ints(faces);
    w.Close();
  }
  if (mesh.hasTexCoords) {
    w.Open("MeshTextureCoords");
    w.Ints({nv});
    fl.clear();
    for (const XTexCoord& t : mesh.texCoords) fl.insert(fl.end(), {t.u, t.v});
    w.Floats(fl);
    w.Close();
  }
  if (mesh.hasColors) {
    w.Open("MeshVertexColors");
    w.Ints({nv});
    for (uint32_t i = 0; i < nv; ++i) {
      uint32_t c = mesh.colors[i];
      // Each entry is its own integer list holding the vertex index, then r, g, b, a unpacked from
      // ARGB: 0xFF804020 gives about 0.502, 0.251, 0.125 and 1.
      w.Ints({i});
      w.Floats({((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f});
    }
    w.Close();
  }
  w.Open("MeshMaterialList");
  std::vector<uint32_t> list;
  list.push_back(static_cast<uint32_t>(mesh.materials.size()));
  list.push_back(nf);
  // The material count, the face count, then each face's material index.
  list.insert(list.end(), mesh.attributes.begin(), mesh.attributes.end());
  w.Ints(list);
  for (const XMaterial& m : mesh.materials) {
    w.Open("Material");
    // The eleven floats in the order ReadMaterial reads them, without the alpha of specular and
    // emissive.
    w.Floats({m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a, m.power, m.specular.r, m.specular.g, m.specular.b,
              m.emissive.r, m.emissive.g, m.emissive.b});
    if (!m.texture.empty()) {
      w.Open("TextureFilename");
      w.String(Utf8_ToSjis(m.texture));
      w.Close();
    }
    w.Close();
  }
  // The first Close ends the material list, the second ends the Mesh.
  w.Close();
  w.Close();
  return std::move(w.bytes);
}

}  // namespace kzd3dx9

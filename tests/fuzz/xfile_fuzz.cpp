// Fuzzes the X reader: any input either fails or gives a mesh within the reader's limits whose
// indices and attributes stay within its vertices and materials; the written form of a mesh reads
// back.
#include <cstdlib>

#include "d3dx9/d3dx9_mesh_adjacency.h"
#include "d3dx9/d3dx9_xfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kzd3dx9::XMeshData mesh;
  if (!kzd3dx9::ParseXFile(data, size, &mesh)) return 0;
  const size_t nv = mesh.VertexCount();
  if (nv > kzd3dx9::kXVerticesMax || mesh.FaceCount() > kzd3dx9::kXFacesMax) std::abort();
  if (mesh.indices.size() != mesh.FaceCount() * 3 || mesh.normals.size() != nv || mesh.texCoords.size() != nv ||
      mesh.colors.size() != nv)
    std::abort();
  for (uint32_t i : mesh.indices)
    if (i >= nv) std::abort();
  for (uint32_t a : mesh.attributes)
    if (a >= mesh.materials.size()) std::abort();
  std::vector<uint32_t> adjacency = kzd3dx9::ComputeAdjacency(mesh.positions, mesh.indices);
  for (uint32_t f : adjacency)
    if (f != 0xFFFFFFFFu && f >= mesh.FaceCount()) std::abort();
  std::vector<uint8_t> written = kzd3dx9::WriteXBinary(mesh);
  kzd3dx9::XMeshData back;
  if (!kzd3dx9::ParseXFile(written.data(), written.size(), &back) || back.FaceCount() != mesh.FaceCount()) std::abort();
  return 0;
}

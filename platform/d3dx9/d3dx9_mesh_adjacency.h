// Face adjacency of a triangle list, as the D3DX meshes give it.
#pragma once

#include <d3d9types.h>

#include <cstdint>
#include <vector>

namespace kzd3dx9 {

// Face adjacency: for each triangle three entries, the triangle across its edges (0,1), (1,2),
// (2,0), or 0xFFFFFFFF. Vertices at the same position count as one point.
std::vector<uint32_t> ComputeAdjacency(const std::vector<D3DVECTOR>& positions, const std::vector<uint32_t>& indices);

}  // namespace kzd3dx9

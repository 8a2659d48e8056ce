// Face adjacency of triangle meshes, for ID3DXMesh::GenerateAdjacency and the adjacency
// D3DXLoadMeshFromXA gives back.
#include "d3dx9/d3dx9_mesh_adjacency.h"

#include <cstring>
#include <unordered_map>

namespace kzd3dx9 {

std::vector<uint32_t> ComputeAdjacency(const std::vector<D3DVECTOR>& positions, const std::vector<uint32_t>& indices) {
  const size_t nf = indices.size() / 3;
  // Every entry starts as 0xFFFFFFFF, and only a matched pair of edges overwrites it, so skipped
  // and unmatched edges keep that value.
  std::vector<uint32_t> adjacency(nf * 3, 0xFFFFFFFFu);
  // Point representatives: the first vertex at each exact position.
  struct PosHash {
    size_t operator()(const D3DVECTOR& p) const {
      uint32_t a, b, c;
      std::memcpy(&a, &p.x, 4);
      std::memcpy(&b, &p.y, 4);
      std::memcpy(&c, &p.z, 4);
      return (static_cast<size_t>(a) * 73856093u) ^ (static_cast<size_t>(b) * 19349663u) ^
             (static_cast<size_t>(c) * 83492791u);
    }
  };
  struct PosEq {
    bool operator()(const D3DVECTOR& a, const D3DVECTOR& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
  };
  std::unordered_map<D3DVECTOR, uint32_t, PosHash, PosEq> firstAt;
  std::vector<uint32_t> rep(positions.size());
  for (size_t i = 0; i < positions.size(); ++i)
    rep[i] = firstAt.emplace(positions[i], static_cast<uint32_t>(i)).first->second;
  // Each undirected edge remembers the first face edge still waiting for a partner.
  std::unordered_map<uint64_t, uint32_t> open;
  open.reserve(nf * 3);
  for (size_t f = 0; f < nf; ++f)
    for (int e = 0; e < 3; ++e) {
      uint32_t a = indices[f * 3 + e], b = indices[f * 3 + (e + 1) % 3];
      if (a >= positions.size() || b >= positions.size()) continue;
      uint32_t ra = rep[a], rb = rep[b];
      if (ra == rb) continue;
      // The smaller representative goes in the high half, so both directions of an edge share one
      // key; representatives 5 and 2 give 2<<32|5.
      uint64_t key = ra < rb ? (static_cast<uint64_t>(ra) << 32 | rb) : (static_cast<uint64_t>(rb) << 32 | ra);
      auto it = open.find(key);
      // Values are face*3+edge, so /3 gives the face. A pair is erased once matched, so a third
      // face on that edge opens a new entry.
      if (it != open.end() && it->second / 3 != f) {
        adjacency[f * 3 + e] = it->second / 3;
        adjacency[it->second] = static_cast<uint32_t>(f);
        open.erase(it);
      } else if (it == open.end()) {
        open.emplace(key, static_cast<uint32_t>(f * 3 + e));
      }
    }
  return adjacency;
}

}  // namespace kzd3dx9

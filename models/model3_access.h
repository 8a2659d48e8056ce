// The model records' access rule, shared by the model store's sources: Model3Lock held for a
// scope, and bounded access to the tables and lists of a record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kz.h"
#include "models/model3.h"

namespace KZ_Lib {

// Holds Model3Lock for a scope; late in the shutdown, once the lock is retired (no other thread
// is left), it holds nothing.
class MODEL3_LOCK {
 public:
  MODEL3_LOCK() : held_(!SysState.Model3LockRetired) {
    if (held_) EnterCriticalSection(&KZ.Model3Lock);
  }
  ~MODEL3_LOCK() {
    if (held_) LeaveCriticalSection(&KZ.Model3Lock);
  }
  MODEL3_LOCK(const MODEL3_LOCK&) = delete;
  MODEL3_LOCK& operator=(const MODEL3_LOCK&) = delete;

 private:
  bool held_;
};

// Unit normal of the triangle p0, p1, p2 (cross product of p1 - p0 and p2 - p1); a degenerate
// triangle gets (0, 0, 1).
FLOAT3 Model3_TriangleNormal(const FLOAT3& p0, const FLOAT3& p1, const FLOAT3& p2);

// A count of a record kept inside 0 and the length of the list it counts.
inline int Clamped(int32_t count, size_t size) {
  return std::min<int>(std::max(count, 0), static_cast<int>(std::min<size_t>(size, 0x7fffffff)));
}

// Entry i of a list of count entries, or a zero entry when i is outside the count or the list.
template <class T>
T At(const std::vector<T>& list, int32_t count, int32_t i) {
  if (i < 0 || i >= count || static_cast<size_t>(i) >= list.size()) return T{};
  return list[static_cast<size_t>(i)];
}

// Grows list to at least n entries (new ones zero); never shrinks it.
template <class T>
void EnsureSize(std::vector<T>& list, size_t n) {
  if (list.size() < n) list.resize(n);
}

// The bones and motions of a model that its record really holds.
inline int BoneTotal(const MODEL3_DATA* m) { return std::clamp(m->BoneCount, 0, MODEL3_BONE_MAX); }
inline int MotionTotal(const MODEL3_DATA* m) { return Clamped(m->MotionCount, m->Motions.size()); }

}  // namespace KZ_Lib

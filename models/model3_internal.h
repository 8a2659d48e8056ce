// Helpers shared by the model store's sources.
#pragma once

#include "core/kz.h"
#include "models/model3.h"

namespace KZ_Lib {

// Holds Model3Lock for a scope.
class MODEL3_LOCK {
 public:
  MODEL3_LOCK() { EnterCriticalSection(&KZ.Model3Lock); }
  ~MODEL3_LOCK() { LeaveCriticalSection(&KZ.Model3Lock); }
  MODEL3_LOCK(const MODEL3_LOCK&) = delete;
  MODEL3_LOCK& operator=(const MODEL3_LOCK&) = delete;
};

// Unit normal of the triangle p0, p1, p2 (cross product of p1 - p0 and p2 - p1); a degenerate
// triangle gets (0, 0, 1).
FLOAT3 Model3_TriangleNormal(const FLOAT3& p0, const FLOAT3& p1, const FLOAT3& p2);

}  // namespace KZ_Lib

// Comparisons of vectors, quaternions and matrices for the math tests.
#pragma once

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>

// Compares vectors, quaternions and matrices with expected numbers for gtest checks. Each Near
// helper passes only when every component lies within tol (absolute difference, default 1e-5) of
// its expected value, and otherwise returns a failure message showing actual and expected values.
// MatrixOf and IdentityMatrix build expected matrices in row order to hand to MatrixNear, and
// AllFinite rejects any NaN or infinite element.
inline ::testing::AssertionResult Vec3Near(const D3DXVECTOR3& a, float x, float y, float z, float tol = 1e-5f) {
  if (std::fabs(a.x - x) <= tol && std::fabs(a.y - y) <= tol && std::fabs(a.z - z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << x << ", " << y
                                       << ", " << z << ")";
}

inline ::testing::AssertionResult QuatNear(const D3DXQUATERNION& a, float x, float y, float z, float w,
                                           float tol = 1e-5f) {
  if (std::fabs(a.x - x) <= tol && std::fabs(a.y - y) <= tol && std::fabs(a.z - z) <= tol && std::fabs(a.w - w) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") is not (" << x
                                       << ", " << y << ", " << z << ", " << w << ")";
}

inline ::testing::AssertionResult MatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = 1e-5f) {
  // The negated test makes a NaN element fail, since any comparison with NaN is false; only the
  // first element out of tolerance is reported, scanning row by row.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol))
        return ::testing::AssertionFailure()
               << "element [" << i << "][" << j << "] is " << a.m[i][j] << ", expected " << b.m[i][j];
  return ::testing::AssertionSuccess();
}

inline D3DXMATRIX MatrixOf(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                           float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
  D3DXMATRIX r;
  const float v[16] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33};
  // i / 4 picks the row and i % 4 the column, so the sixth argument (index 5, m11) lands in
  // m[1][1].
  for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = v[i];
  return r;
}

inline D3DXMATRIX IdentityMatrix() { return MatrixOf(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

inline bool AllFinite(const D3DXMATRIX& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

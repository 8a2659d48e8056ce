// D3DX9 math: vectors, matrices and quaternions in the left-handed, row-vector convention.
#pragma once

#include "d3d9types.h"

struct D3DXVECTOR2 {
  float x, y;
};

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
};

struct D3DXVECTOR4 {
  float x, y, z, w;
};

// Default construction leaves the values unset, as the engine's code expects.
struct D3DXMATRIX : D3DMATRIX {
  D3DXMATRIX() = default;
  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
};

struct D3DXQUATERNION {
  float x, y, z, w;
};

// Where a world point shows on the frame drawn next: the camera the last tick left (SysState's
// eye, target and up) and the projection set on the device, for tests that look at a point of the
// game's world in its picture.
#pragma once

#include <d3dx9.h>

#include "core/d3dapp.h"
#include "core/kz.h"

// The point at fractions of the frame's width and height (top row first); false when it lies
// behind the eye or too near it to stand on the frame.
inline bool CameraPointOnFrame(float x, float y, float z, float* u, float* v) {
  const D3DXVECTOR3 eye(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
  const D3DXVECTOR3 at(SysState.CameraTarget[0], SysState.CameraTarget[1], SysState.CameraTarget[2]);
  const D3DXVECTOR3 up(SysState.CameraUp[0], SysState.CameraUp[1], SysState.CameraUp[2]);
  D3DXMATRIX view, projection, both;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DDevice->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&both, &view, &projection);
  const D3DXVECTOR4 in(x, y, z, 1.0f);
  D3DXVECTOR4 c;
  D3DXVec4Transform(&c, &in, &both);
  if (c.w <= 0.1f) return false;
  *u = c.x / c.w * 0.5f + 0.5f;
  *v = 0.5f - c.y / c.w * 0.5f;
  return true;
}

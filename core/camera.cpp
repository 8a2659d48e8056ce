// The camera, the device transforms, screen projection and the screen and polygon limits.
#include <algorithm>

#include "core/d3dapp.h"
#include "core/kz.h"

namespace {

// PolygonMaxSet clamps requests to this range: 5000 becomes 10000, and 70000 becomes 65000.
constexpr int kPolygonMin = 10000;
constexpr int kPolygonMax = 65000;

// The matrix starts as identity, so without a device every getter answers identity rather than
// unset memory.
D3DXMATRIX TransformGet(D3DTRANSFORMSTATETYPE state) {
  D3DXMATRIX m;
  KZ.Matrix_Identity(&m);
  if (D3DDevice) D3DDevice->GetTransform(state, &m);
  return m;
}

}  // namespace

namespace KZ_Lib {

void LIBRARY::Camera_EyeSet(float x, float y, float z) {
  SysState.CameraEye[0] = x;
  SysState.CameraEye[1] = y;
  SysState.CameraEye[2] = z;
  // Each setter rebuilds the view from all three stored vectors, so eye and target can be set in
  // either order.
  Camera_Apply();
}

void LIBRARY::Camera_TargetSet(float x, float y, float z) {
  SysState.CameraTarget[0] = x;
  SysState.CameraTarget[1] = y;
  SysState.CameraTarget[2] = z;
  Camera_Apply();
}

void LIBRARY::Camera_EyeGet(D3DXVECTOR3* out) {
  if (out) *out = D3DXVECTOR3(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
}

void LIBRARY::Camera_TargetGet(D3DXVECTOR3* out) {
  if (out) *out = D3DXVECTOR3(SysState.CameraTarget[0], SysState.CameraTarget[1], SysState.CameraTarget[2]);
}

void LIBRARY::Camera_Apply() {
  // Without a device, the stored vectors are kept, and the next Camera_Apply that finds a device
  // uses them.
  if (!D3DDevice) return;
  const D3DXVECTOR3 eye(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
  const D3DXVECTOR3 at(SysState.CameraTarget[0], SysState.CameraTarget[1], SysState.CameraTarget[2]);
  const D3DXVECTOR3 up(SysState.CameraUp[0], SysState.CameraUp[1], SysState.CameraUp[2]);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DDevice->SetTransform(D3DTS_VIEW, &view);
}

D3DXVECTOR3* LIBRARY::Camera_WorldToScreen(D3DXVECTOR3* out, float x, float y, float z) {
  if (!out) return out;
  *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  if (!D3DDevice) return out;
  D3DXMATRIX world;
  Matrix_Identity(&world);
  // As a side effect, this leaves identity in the device's world transform for later draws too,
  // and it makes the product below view times projection alone.
  D3DDevice->SetTransform(D3DTS_WORLD, &world);
  D3DVIEWPORT9 viewport{};
  D3DDevice->GetViewport(&viewport);
  const float hw = static_cast<float>(viewport.Width) * 0.5f;
  const float hh = static_cast<float>(viewport.Height) * 0.5f;
  D3DXMATRIX m;
  WorldViewProj_MatrixGet(&m);
  // The point is treated as a row vector times the matrix, so w comes from the fourth column.
  const float w = x * m._14 + y * m._24 + z * m._34 + m._44;
  const float r = 1.0f / w;
  // The perspective divide by w is followed by a mapping into the viewport. On a 640x480 viewport,
  // clip (0,0) lands at (320,240) and clip x of 1 lands at 640. y is flipped because screen rows
  // grow downwards.
  float sx = (r * (x * m._11 + y * m._21 + z * m._31 + m._41) + 1.0f) * hw;
  float sy = (1.0f - r * (x * m._12 + y * m._22 + z * m._32 + m._42)) * hh;
  // With ScreenScaling set to 1, pixels are converted to base coordinates: with a base width of
  // 640 and a screen width of 1280, an sx of 1280 becomes 640.
  if (ScreenScaling == 1 && ScreenWidth > 0 && ScreenHeight > 0) {
    sx *= static_cast<float>(BaseWidth) / static_cast<float>(ScreenWidth);
    sy *= static_cast<float>(BaseHeight) / static_cast<float>(ScreenHeight);
  }
  out->x = sx;
  out->y = sy;
  // z is the clip-space z before the divide by w.
  out->z = x * m._13 + y * m._23 + z * m._33 + m._43;
  return out;
}

D3DXVECTOR3* LIBRARY::Camera_ScreenToWorld(D3DXVECTOR3* out, float screenX, float screenY) {
  if (!out) return out;
  *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  if (!D3DDevice) return out;
  D3DVIEWPORT9 viewport{};
  D3DDevice->GetViewport(&viewport);
  const D3DXMATRIX world = TransformGet(D3DTS_WORLD);
  const D3DXMATRIX view = TransformGet(D3DTS_VIEW);
  const D3DXMATRIX projection = TransformGet(D3DTS_PROJECTION);
  // A screen depth of 0 asks for the point at the viewport's minimum depth.
  const D3DXVECTOR3 screen(screenX, screenY, 0.0f);
  D3DXVec3Unproject(out, &screen, &viewport, &projection, &view, &world);
  return out;
}

void LIBRARY::World_MatrixGet(D3DXMATRIX* out) {
  if (out) *out = TransformGet(D3DTS_WORLD);
}

void LIBRARY::View_MatrixGet(D3DXMATRIX* out) {
  if (out) *out = TransformGet(D3DTS_VIEW);
}

void LIBRARY::Projection_MatrixGet(D3DXMATRIX* out) {
  if (out) *out = TransformGet(D3DTS_PROJECTION);
}

void LIBRARY::WorldViewProj_MatrixGet(D3DXMATRIX* out) {
  if (!out) return;
  const D3DXMATRIX world = TransformGet(D3DTS_WORLD);
  const D3DXMATRIX view = TransformGet(D3DTS_VIEW);
  const D3DXMATRIX projection = TransformGet(D3DTS_PROJECTION);
  D3DXMATRIX worldView;
  // The order is world, then view, then projection, which is the row-vector order that
  // Camera_WorldToScreen applies by hand.
  D3DXMatrixMultiply(&worldView, &world, &view);
  D3DXMatrixMultiply(out, &worldView, &projection);
}

int LIBRARY::Screen_WidthGet() { return ScreenWidth; }
int LIBRARY::Screen_HeightGet() { return ScreenHeight; }

int LIBRARY::PolygonMaxSet(int polygons) {
  int n = std::clamp(polygons, kPolygonMin, kPolygonMax);
  // The work and staging buffers keep the size LibInit gave them.
  if (D3DApp.BufferPolygonMax > 0) n = std::min(n, D3DApp.BufferPolygonMax);
  // Each polygon is given four vertices, so 20000 polygons give a VertexMax of 80000. The vertex
  // count, not the polygon count, is returned.
  PolygonMax = n;
  VertexMax = 4 * n;
  return VertexMax;
}

void LIBRARY::CPU_PossessionSet(bool possess) {
  SysState.CpuPossession = possess;
  Log_Print(possess ? "CPU占有する KZ.CPU_PossessionSet()" : "CPU占有しない KZ.CPU_PossessionSet()");
}

bool LIBRARY::CPU_PossessionGet() { return SysState.CpuPossession; }

void LIBRARY::Device_WorldSet(float x, float y, float z, float angle1, float angle2, float angle3, float sx, float sy,
                              float sz) {
  if (!D3DDevice) return;
  D3DXMATRIX world;
  Matrix_World(&world, x, y, z, angle1, angle2, -angle3, sx, sy, sz);
  // D3DTS_WORLDMATRIX(0) is the same transform slot as D3DTS_WORLD.
  D3DDevice->SetTransform(D3DTS_WORLDMATRIX(0), &world);
}

}  // namespace KZ_Lib

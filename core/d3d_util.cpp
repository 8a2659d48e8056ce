// Helpers around Direct3D 9 shared by the application frame, the renderer and the tools.
#include "core/d3d_util.h"

#include <win32_dialog.h>
#include <win32_messages.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/util.h"

namespace {

// Each FormatName pairs a format value with its enumerator's spelled name.
struct FormatName {
  D3DFORMAT format;
  const char* name;
};

// The macro writes each name once, pasting D3DFMT_ onto it for the value and stringising the
// result for the text.
#define KZ_FORMAT(f) \
  { D3DFMT_##f, "D3DFMT_" #f }
constexpr FormatName kFormatNames[] = {
    KZ_FORMAT(UNKNOWN),      KZ_FORMAT(R8G8B8),       KZ_FORMAT(A8R8G8B8),      KZ_FORMAT(X8R8G8B8),
    KZ_FORMAT(R5G6B5),       KZ_FORMAT(X1R5G5B5),     KZ_FORMAT(A1R5G5B5),      KZ_FORMAT(A4R4G4B4),
    KZ_FORMAT(R3G3B2),       KZ_FORMAT(A8),           KZ_FORMAT(A8R3G3B2),      KZ_FORMAT(X4R4G4B4),
    KZ_FORMAT(A2B10G10R10),  KZ_FORMAT(A8B8G8R8),     KZ_FORMAT(X8B8G8R8),      KZ_FORMAT(G16R16),
    KZ_FORMAT(A2R10G10B10),  KZ_FORMAT(A16B16G16R16), KZ_FORMAT(A8P8),          KZ_FORMAT(P8),
    KZ_FORMAT(L8),           KZ_FORMAT(A8L8),         KZ_FORMAT(A4L4),          KZ_FORMAT(V8U8),
    KZ_FORMAT(L6V5U5),       KZ_FORMAT(X8L8V8U8),     KZ_FORMAT(Q8W8V8U8),      KZ_FORMAT(V16U16),
    KZ_FORMAT(A2W10V10U10),  KZ_FORMAT(D16_LOCKABLE), KZ_FORMAT(D32),           KZ_FORMAT(D15S1),
    KZ_FORMAT(D24S8),        KZ_FORMAT(D24X8),        KZ_FORMAT(D24X4S4),       KZ_FORMAT(D16),
    KZ_FORMAT(L16),          KZ_FORMAT(VERTEXDATA),   KZ_FORMAT(INDEX16),       KZ_FORMAT(INDEX32),
    KZ_FORMAT(Q16W16V16U16), KZ_FORMAT(R16F),         KZ_FORMAT(G16R16F),       KZ_FORMAT(A16B16G16R16F),
    KZ_FORMAT(R32F),         KZ_FORMAT(G32R32F),      KZ_FORMAT(A32B32G32R32F), KZ_FORMAT(CxV8U8),
    KZ_FORMAT(MULTI2_ARGB8), KZ_FORMAT(DXT1),         KZ_FORMAT(DXT2),          KZ_FORMAT(YUY2),
    KZ_FORMAT(DXT3),         KZ_FORMAT(DXT4),         KZ_FORMAT(DXT5),          KZ_FORMAT(UYVY),
};
#undef KZ_FORMAT

// This is the length of "D3DFMT_" without its terminator. Util_FormatName skips that many
// characters to give bare names such as "A8R8G8B8".
constexpr size_t kPrefixLength = sizeof "D3DFMT_" - 1;

// Identity fills a matrix without a D3DX call.
void Identity(D3DXMATRIX* out) {
  std::memset(out, 0, sizeof *out);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
}

// The arcball's drag start on the sphere and the last mouse position of a right or middle drag,
// shared by every arcball.
D3DXVECTOR3 g_dragStart(0.0f, 0.0f, 0.0f);
int g_lastX = 0;
int g_lastY = 0;

}  // namespace

// The lookup is a linear search. A format missing from the table gives "Unknown format", whether
// or not the prefix was asked for.
const char* Util_FormatName(D3DFORMAT format, bool withPrefix) {
  for (const FormatName& f : kFormatNames) {
    if (f.format == format) return withPrefix ? f.name : f.name + kPrefixLength;
  }
  return "Unknown format";
}

bool Util_CursorPixelsConvert(DWORD* out, int width, int height, const DWORD* mask, const DWORD* color,
                              bool watermark) {
  if (width <= 0 || height <= 0 || !mask || !out) return false;
  // Rows of a device-independent bitmap run bottom-up. A monochrome icon keeps its mask in the
  // upper half of a double-height bitmap (the last rows stored) and its colour in the lower half.
  const int maskRows = color ? height : 2 * height;
  const DWORD* colorBits = color ? color : mask;
  for (int y = 0; y < height; ++y) {
    const DWORD* maskRow = mask + static_cast<size_t>(maskRows - 1 - y) * width;
    const DWORD* colorRow = colorBits + static_cast<size_t>(height - 1 - y) * width;
    DWORD* outRow = out + static_cast<size_t>(y) * width;
    // A set mask pixel becomes fully transparent black. Every other pixel keeps its colour, with
    // alpha forced to 255.
    for (int x = 0; x < width; ++x) outRow[x] = maskRow[x] != 0 ? 0u : (colorRow[x] | 0xFF000000u);
  }
  if (watermark) {
    // Each WORD is one row of the mark, with bit 15 as its leftmost column. A set bit ORs in
    // 0xFF808080, which makes that pixel opaque and raises each channel to at least 0x80.
    static constexpr WORD kMark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};
    // Icons smaller than the mark get only the part of it that fits.
    const int rows = height < 5 ? height : 5;
    // Only the top 12 bits of each row are tested.
    const int cols = width < 12 ? width : 12;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        if (kMark[y] & (1u << (15 - x))) out[static_cast<size_t>(y) * width + x] |= 0xFF808080u;
  }
  return true;
}

void Util_LightInit(D3DLIGHT9* light, D3DLIGHTTYPE type, float x, float y, float z) {
  std::memset(light, 0, sizeof *light);
  light->Type = type;
  // The diffuse is white with alpha 0, and memset leaves specular, ambient and attenuation at
  // zero. The direction is the position normalised, so the light points along the position vector.
  light->Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light->Position = {x, y, z};
  D3DXVECTOR3 dir(x, y, z);
  D3DXVec3Normalize(&dir, &dir);
  light->Direction = dir;
  light->Range = 1000.0f;
}

void Util_MaterialInit(D3DMATERIAL9* material, float r, float g, float b, float a) {
  std::memset(material, 0, sizeof *material);
  material->Diffuse = {r, g, b, a};
  // Ambient matches diffuse, so ambient light tints with the same colour. Specular, emissive and
  // power stay zero.
  material->Ambient = {r, g, b, a};
}

void Util_CubeMapViewMatrix(D3DXMATRIX* out, DWORD face) {
  // The faces run in the order +X, -X, +Y, -Y, +Z, -Z, the order of D3DCUBEMAP_FACES. The ±Y faces
  // take an up along Z, because up must not be parallel to the look direction.
  static const D3DXVECTOR3 kLook[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const D3DXVECTOR3 kUp[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  // A face number of 6 or more gives identity.
  if (face >= 6) {
    Identity(out);
    return;
  }
  const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
  D3DXMatrixLookAtLH(out, &eye, &kLook[face], &kUp[face]);
}

void Util_TrackballQuatAt(D3DXQUATERNION* out, int x, int y, int width, int height, float radius) {
  // The pixel is mapped to the range -1 to 1: with a width of 640, x of 0 gives -1 and x of 320
  // gives 0.
  const float sx = static_cast<float>(x) * 2.0f / static_cast<float>(width) - 1.0f;
  const float sy = static_cast<float>(y) * 2.0f / static_cast<float>(height) - 1.0f;
  // The exact centre gives no rotation, which also keeps d at 0 out of the hyperbola's division.
  if (sx == 0.0f && sy == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  const float r = radius;
  const float d = std::sqrt(sx * sx + sy * sy);
  // On the sphere near the centre, on a hyperbolic sheet farther out.
  const float z = r * 0.7071067811865476f > d ? std::sqrt(r * r - d * d) : (r * r) / (2.0f * d);
  // The axis lies in the screen plane, perpendicular to the offset from the centre.
  const D3DXVECTOR3 axis(sy * r, -sx * r, 0.0f);
  const float dz = r - z;
  // t is the chord from the pole to the point, over 2r. It is clamped because asin is undefined
  // outside -1 to 1. With r 1, sx 1 and sy 0, z is 0.5, t is about 0.559 and the angle is about
  // 1.19 radians.
  float t = std::sqrt(sx * sx + sy * sy + dz * dz) / (2.0f * r);
  if (t > 1.0f) t = 1.0f;
  if (t < -1.0f) t = -1.0f;
  D3DXQuaternionRotationAxis(out, &axis, 2.0f * std::asin(t));
}

// ---- ARCBALL ----

ARCBALL::ARCBALL() { Arcball_Reset(); }

// Reset leaves Width, Height and Radius alone. Arcball_WindowSet must have set them before any
// mouse message, because Arcball_PointToSphere divides by them.
void ARCBALL::Arcball_Reset() {
  TranslationRadius = 1.0f;
  QuatDown = {0.0f, 0.0f, 0.0f, 1.0f};
  QuatNow = {0.0f, 0.0f, 0.0f, 1.0f};
  Identity(&Rotation);
  Identity(&RotationDelta);
  Identity(&Translation);
  Identity(&TranslationDelta);
  Drag = false;
  RightHanded = false;
}

void ARCBALL::Arcball_WindowSet(int width, int height, float radius) {
  Width = width;
  Height = height;
  Radius = radius;
}

void ARCBALL::Arcball_TranslationRadiusSet(float radius) { TranslationRadius = radius; }

D3DXVECTOR3 ARCBALL::Arcball_PointToSphere(int x, int y) const {
  // Width/2 uses integer division. x is taken from the centre minus the pixel, so with Width 640
  // and Radius 1, x of 0 gives 1 and x of 640 gives -1.
  float sx = (static_cast<float>(Width / 2) - static_cast<float>(x)) / (Radius * static_cast<float>(Width) / 2.0f);
  float sy = (static_cast<float>(y) - static_cast<float>(Height / 2)) / (Radius * static_cast<float>(Height) / 2.0f);
  if (RightHanded) {
    sx = -sx;
    sy = -sy;
  }
  const float mag = sx * sx + sy * sy;
  // A point outside the unit circle is pulled to the rim at z 0. A point inside it is lifted onto
  // the sphere.
  if (mag > 1.0f) {
    const float scale = 1.0f / std::sqrt(mag);
    return {sx * scale, sy * scale, 0.0f};
  }
  return {sx, sy, std::sqrt(1.0f - mag)};
}

LRESULT ARCBALL::Arcball_MouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The casts to SHORT keep coordinates negative when a captured mouse is left of or above the
  // window.
  const int x = static_cast<SHORT>(LOWORD(lParam));
  const int y = static_cast<SHORT>(HIWORD(lParam));

  switch (message) {
    case WM_LBUTTONDOWN:
      Drag = true;
      g_dragStart = Arcball_PointToSphere(x, y);
      // QuatDown keeps the orientation at the press, and each move composes onto it rather than
      // onto the previous move.
      QuatDown = QuatNow;
      return 1;

    case WM_LBUTTONUP: Drag = false; return 1;

    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      g_lastX = x;
      g_lastY = y;
      return 1;

    case WM_MOUSEMOVE:
      if (wParam & MK_LBUTTON) {
        if (Drag) {
          const D3DXVECTOR3 s = g_dragStart;
          const D3DXVECTOR3 sum = s + Arcball_PointToSphere(x, y);
          D3DXVECTOR3 h;
          D3DXVec3Normalize(&h, &sum);
          // h is halfway between the start point and the current one. The quaternion (s×h, s·h)
          // rotates through twice the angle between s and h, which is the full arc from the press
          // to the cursor.
          const D3DXQUATERNION q = {s.y * h.z - s.z * h.y, s.z * h.x - s.x * h.z, s.x * h.y - s.y * h.x,
                                    s.x * h.x + s.y * h.y + s.z * h.z};
          D3DXQuaternionMultiply(&QuatNow, &QuatDown, &q);
          D3DXMatrixRotationQuaternion(&RotationDelta, &q);
        } else {
          Identity(&RotationDelta);
        }
        D3DXMatrixRotationQuaternion(&Rotation, &QuatNow);
        // Drag is set even on a move whose press was not seen, so the following moves rotate from
        // the last stored start point.
        Drag = true;
        return 1;
      }
      if (wParam & (MK_RBUTTON | MK_MBUTTON)) {
        // dy is the vertical move over Height, scaled by TranslationRadius. A full-height move
        // with a radius of 1 gives 1, which the right button turns into 2 units of pan and the
        // middle button into 5 units of depth.
        const float dy = static_cast<float>(g_lastY - y) * TranslationRadius / static_cast<float>(Height);
        if (wParam & MK_RBUTTON) {
          const float dx = static_cast<float>(g_lastX - x) * TranslationRadius / static_cast<float>(Width);
          D3DXMatrixTranslation(&TranslationDelta, -2.0f * dx, 2.0f * dy, 0.0f);
        } else {
          D3DXMatrixTranslation(&TranslationDelta, 0.0f, 0.0f, 5.0f * dy);
        }
        // Each delta is multiplied onto Translation, so moves accumulate.
        D3DXMatrixMultiply(&Translation, &Translation, &TranslationDelta);
        g_lastX = x;
        g_lastY = y;
        return 1;
      }
      return 0;
  }
  return 0;
}

// ---- VIEW_CAMERA ----

VIEW_CAMERA::VIEW_CAMERA() {
  // The default looks from the origin down +Z with Y up, through a 45-degree field of view with
  // aspect 1 and planes at 1 and 1000.
  const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f), lookAt(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  ViewCamera_ViewSet(&eye, &lookAt, &up);
  ViewCamera_ProjectionSet(3.14159265f / 4.0f, 1.0f, 1.0f, 1000.0f);
}

void VIEW_CAMERA::ViewCamera_ViewSet(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt, const D3DXVECTOR3* up) {
  Eye = *eye;
  LookAt = *lookAt;
  Up = *up;
  const D3DXVECTOR3 dir = LookAt - Eye;
  D3DXVec3Normalize(&ViewDirection, &dir);
  const D3DXVECTOR3& d = ViewDirection;
  // Cross is ViewDirection crossed with Up, left unnormalised.
  Cross = D3DXVECTOR3(d.y * Up.z - d.z * Up.y, d.z * Up.x - d.x * Up.z, d.x * Up.y - d.y * Up.x);
  D3DXMatrixLookAtLH(&View, &Eye, &LookAt, &Up);
  // Billboard is the inverse view with its translation zeroed, so it only rotates. A view that
  // cannot be inverted falls back to identity.
  if (!D3DXMatrixInverse(&Billboard, nullptr, &View)) Identity(&Billboard);
  Billboard._41 = 0.0f;
  Billboard._42 = 0.0f;
  Billboard._43 = 0.0f;
}

void VIEW_CAMERA::ViewCamera_ProjectionSet(float fov, float aspect, float nearPlane, float farPlane) {
  Fov = fov;
  Aspect = aspect;
  NearPlane = nearPlane;
  FarPlane = farPlane;
  D3DXMatrixPerspectiveFovLH(&Projection, fov, aspect, nearPlane, farPlane);
}

namespace {

// Reads rows of a bitmap as a 32-bit bottom-up DIB of width x rows; false when it cannot.
bool BitmapRowsRead(HDC dc, HBITMAP bitmap, int width, int rows, std::vector<DWORD>* out) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = width;
  // A positive biHeight asks for bottom-up rows, the order Util_CursorPixelsConvert expects.
  // GetDIBits answers the number of rows copied, so only a full read counts.
  bmi.bmiHeader.biHeight = rows;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  out->assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(rows), out->data(), &bmi, DIB_RGB_COLORS) == rows;
}

}  // namespace

HRESULT Util_DeviceCursorSet(IDirect3DDevice9* device, HICON icon, bool watermark) {
  if (!device) return E_INVALIDARG;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return E_FAIL;
  HRESULT hr = E_FAIL;
  BITMAP bm{};
  // GetObjectA answers the bytes it wrote, so only a complete BITMAP goes on.
  if (GetObjectA(info.hbmMask, sizeof bm, &bm) == static_cast<int>(sizeof bm)) {
    // Without a colour bitmap the mask holds the colour too, below the mask itself.
    const int width = bm.bmWidth;
    // A 32x64 monochrome mask gives a height of 32 and 64 mask rows.
    const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    const int maskRows = info.hbmColor ? height : 2 * height;
    if (width > 0 && height > 0) {
      HDC dc = CreateCompatibleDC(nullptr);
      std::vector<DWORD> mask, color;
      const bool read = BitmapRowsRead(dc, info.hbmMask, width, maskRows, &mask) &&
                        (!info.hbmColor || BitmapRowsRead(dc, info.hbmColor, width, height, &color));
      if (read)
        hr = Util_DeviceCursorFromBits(device, width, height, mask.data(), info.hbmColor ? color.data() : nullptr,
                                       info.xHotspot, info.yHotspot, watermark);
      DeleteDC(dc);
    }
  }
  // GetIconInfo gives the caller its bitmaps, so both are deleted on every path after it succeeds.
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return hr;
}

HRESULT Util_DeviceCursorFromBits(IDirect3DDevice9* device, int width, int height, const DWORD* mask,
                                  const DWORD* color, UINT hotX, UINT hotY, bool watermark) {
  if (!device || width <= 0 || height <= 0 || !mask) return E_INVALIDARG;
  std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (!Util_CursorPixelsConvert(pixels.data(), width, height, mask, color, watermark)) return E_FAIL;
  IDirect3DSurface9* surface = nullptr;
  // SetCursorProperties takes an A8R8G8B8 surface. The scratch pool gives lockable memory without
  // a device resource.
  HRESULT hr = device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SCRATCH, &surface, nullptr);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT locked{};
  hr = surface->LockRect(&locked, nullptr, 0);
  if (SUCCEEDED(hr)) {
    // The rows are copied one at a time because Pitch may be larger than width times 4.
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                  pixels.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    surface->UnlockRect();
    hr = device->SetCursorProperties(hotX, hotY, surface);
  }
  // The surface is released whether the lock succeeded or not.
  surface->Release();
  return hr;
}

HRESULT Util_TextureCreate(IDirect3DDevice9* device, const char* name, D3DFORMAT format, IDirect3DTexture9** texture) {
  char path[MAX_PATH];
  const HRESULT hr = Util_MediaPathFind(path, sizeof path, name);
  // A media path that cannot be found returns that call's code unchanged.
  if (FAILED(hr)) return hr;
  // Size and mip count are left at D3DX_DEFAULT. The managed pool keeps the texture across a
  // device reset, and both filters are triangle with mirroring.
  return D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, format,
                                      D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR,
                                      D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, 0, nullptr, nullptr, texture);
}

void Util_TrackballQuat(D3DXQUATERNION* out, HWND window, float radius) {
  if (!out) return;
  POINT cursor{};
  RECT client{};
  GetCursorPos(&cursor);
  // After this the cursor is in client coordinates and may lie outside the client area.
  ScreenToClient(window, &cursor);
  GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // A minimised or empty client area gives no rotation and avoids dividing by a zero size.
  if (width <= 0 || height <= 0) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  Util_TrackballQuatAt(out, cursor.x, cursor.y, width, height, radius);
}

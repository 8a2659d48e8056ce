// Helpers around Direct3D 9 shared by the application frame, the renderer and viewer tools:
// surface-format names, cursor pixels, light and material records, cube-map view matrices, a
// trackball, an arcball and a first-person camera record.
#pragma once

#include <d3dx9.h>
#include <windows.h>

// "D3DFMT_X8R8G8B8" or, without the prefix, "X8R8G8B8"; "Unknown format" for values not listed.
const char* Util_FormatName(D3DFORMAT format, bool withPrefix);

// The pixels of a device cursor made from an icon, A8R8G8B8 and top row first (width × height).
// mask and color are the icon's bitmaps read as 32-bit device-independent rows, bottom row first;
// a non-zero mask pixel is transparent (0), every other pixel takes its colour with alpha 0xFF.
// Without a colour bitmap (color null) mask is twice the icon's height: its lower half is the
// colour and its upper half the mask. The watermark marks the top-left 12 by 5 pixels, cut to the
// icon's size. False (and nothing written) for a size of 0 or less or a null mask.
bool Util_CursorPixelsConvert(DWORD* out, int width, int height, const DWORD* mask, const DWORD* color, bool watermark);
// Makes the device cursor from an icon's bitmaps (GetIconInfo, read with GetDIBits): the colour
// bitmap under the mask, or for a monochrome cursor the two halves of its mask, through
// Util_DeviceCursorFromBits with the icon's hot spot. E_INVALIDARG without a device, E_FAIL for an
// icon without bitmaps (the device keeps the cursor it has), else SetCursorProperties' result.
HRESULT Util_DeviceCursorSet(IDirect3DDevice9* device, HICON icon, bool watermark);
// Makes the device cursor from an icon's bitmaps as Util_CursorPixelsConvert reads them: an
// A8R8G8B8 surface of the scratch pool handed to SetCursorProperties with the hot spot.
HRESULT Util_DeviceCursorFromBits(IDirect3DDevice9* device, int width, int height, const DWORD* mask,
                                  const DWORD* color, UINT hotX, UINT hotY, bool watermark);
// Finds the file with Util_MediaPathFind (its error is returned) and loads it as a managed texture
// of the format, full size and mip chain, triangle filters with mirroring, no colour key.
HRESULT Util_TextureCreate(IDirect3DDevice9* device, const char* name, D3DFORMAT format, IDirect3DTexture9** texture);

// Zeroes the record; diffuse (1, 1, 1, 0), position (x, y, z), direction (x, y, z) normalised,
// range 1000.
void Util_LightInit(D3DLIGHT9* light, D3DLIGHTTYPE type, float x, float y, float z);
// Zeroes the record; diffuse and ambient (r, g, b, a).
void Util_MaterialInit(D3DMATERIAL9* material, float r, float g, float b, float a);

// Left-handed view from the origin through cube-map face 0 to 5 (+X, -X, +Y, -Y, +Z, -Z); any
// other face gives the identity.
void Util_CubeMapViewMatrix(D3DXMATRIX* out, DWORD face);

// The trackball rotation for the cursor at client position (x, y) of a width × height window.
void Util_TrackballQuatAt(D3DXQUATERNION* out, int x, int y, int width, int height, float radius);
// The trackball rotation for the current cursor position over the window's client area (the
// identity quaternion for a window without a client area).
void Util_TrackballQuat(D3DXQUATERNION* out, HWND window, float radius);

// Turns left-button drags into rotations and right- and middle-button drags into translations.
struct ARCBALL {
  ARCBALL();

  void Arcball_Reset();
  void Arcball_WindowSet(int width, int height, float radius);
  void Arcball_TranslationRadiusSet(float radius);
  D3DXVECTOR3 Arcball_PointToSphere(int x, int y) const;
  // 1 when the message was handled, else 0.
  LRESULT Arcball_MouseMessage(UINT message, WPARAM wParam, LPARAM lParam);

  int Width = 0;
  int Height = 0;
  float Radius = 0.0f;
  float TranslationRadius = 1.0f;
  D3DXQUATERNION QuatDown;
  D3DXQUATERNION QuatNow;
  D3DXMATRIX Rotation;
  D3DXMATRIX RotationDelta;
  D3DXMATRIX Translation;
  D3DXMATRIX TranslationDelta;
  bool Drag = false;
  bool RightHanded = false;
};

// A first-person camera record with its view, billboard and projection matrices.
struct VIEW_CAMERA {
  VIEW_CAMERA();

  void ViewCamera_ViewSet(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt, const D3DXVECTOR3* up);
  void ViewCamera_ProjectionSet(float fov, float aspect, float nearPlane, float farPlane);

  D3DXVECTOR3 Eye;
  D3DXVECTOR3 LookAt;
  D3DXVECTOR3 Up;
  D3DXVECTOR3 ViewDirection;
  D3DXVECTOR3 Cross;
  D3DXMATRIX View;
  D3DXMATRIX Billboard;
  float Fov;
  float Aspect;
  float NearPlane;
  float FarPlane;
  D3DXMATRIX Projection;
};

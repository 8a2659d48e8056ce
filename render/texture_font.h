// The texture font of the application frame (ASCII text drawn from a texture alphabet): its
// construction, the device-object steps and its deletion. The body is a stand-in for now
// (render/texture_font.cpp).
#pragma once

#include <d3d9.h>

class CTextureFont {
 public:
  CTextureFont(const char* face, int height, unsigned flags);
  ~CTextureFont();

  HRESULT CreateDeviceObjects(IDirect3DDevice9* device);
  HRESULT OnDeviceReset();
  HRESULT OnDeviceLost();
  HRESULT ReleaseDeviceObjects();

  char Face[80] = {};
  int Height = 0;
  unsigned Flags = 0;
  IDirect3DDevice9* Device = nullptr;
};

// Deletes the texture font of D3DApp (at WM_CLOSE and at shutdown); the pointer is null after, so
// a second call does nothing.
void App_FontDelete();

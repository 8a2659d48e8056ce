// D3DX buffers and the font drawn through the device.
#pragma once

#include "d3d9.h"
#include "win32_gdi.h"

// ---- Result codes of D3DX ----
#define D3DXERR_CANNOTMODIFYINDEXBUFFER ((HRESULT)0x88760B54u)
#define D3DXERR_INVALIDMESH ((HRESULT)0x88760B55u)
#define D3DXERR_CANNOTATTRSORT ((HRESULT)0x88760B56u)
#define D3DXERR_SKINNINGNOTSUPPORTED ((HRESULT)0x88760B57u)
#define D3DXERR_TOOMANYINFLUENCES ((HRESULT)0x88760B58u)
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#define D3DXERR_LOADEDMESHASNODATA ((HRESULT)0x88760B5Au)

// A block of bytes handed out by D3DX (materials, adjacency, compiler messages).
struct ID3DXBuffer : IUnknown {
  virtual LPVOID GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;

 protected:
  ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);

// DrawText formats.
#ifndef DT_TOP
#define DT_TOP 0x00000000
#endif
#ifndef DT_LEFT
#define DT_LEFT 0x00000000
#endif
#ifndef DT_CENTER
#define DT_CENTER 0x00000001
#endif
#ifndef DT_RIGHT
#define DT_RIGHT 0x00000002
#endif
#ifndef DT_VCENTER
#define DT_VCENTER 0x00000004
#endif
#ifndef DT_BOTTOM
#define DT_BOTTOM 0x00000008
#endif
#ifndef DT_SINGLELINE
#define DT_SINGLELINE 0x00000020
#endif
#ifndef DT_NOCLIP
#define DT_NOCLIP 0x00000100
#endif
#ifndef DT_CALCRECT
#define DT_CALCRECT 0x00000400
#endif
#ifndef DT_NOPREFIX
#define DT_NOPREFIX 0x00000800
#endif

struct ID3DXSprite;
typedef ID3DXSprite* LPD3DXSPRITE;

// A font made from a GDI font. Text is UTF-8. DrawText draws the whole string (count -1) or the
// first count bytes at the rectangle's top-left corner, in the ARGB colour, through the device's
// pre-transformed textured quads; it returns the height of the text drawn, or 0 when the device
// refused a draw. Between Begin and End the device states the font needs are set once; outside them
// each DrawText sets and restores them.
struct ID3DXFont : IUnknown {
  virtual HRESULT GetDevice(LPDIRECT3DDEVICE9* device) = 0;
  virtual HRESULT GetLogFont(LOGFONTA* logFont) = 0;
  virtual HRESULT Begin() = 0;
  virtual INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) = 0;
  virtual INT DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

 protected:
  ~ID3DXFont() = default;
};
typedef ID3DXFont* LPD3DXFONT;

HRESULT D3DXCreateFont(LPDIRECT3DDEVICE9 device, HFONT font, LPD3DXFONT* out);

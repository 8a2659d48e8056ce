// The texture font of the application frame: the printable ASCII characters 32 to 126 painted
// once into an A4R4G4B4 texture (white, the glyph coverage in alpha), drawn as textured quads:
// 2D text in pixels or in viewport-normalised coordinates, its extent, and text as 3D triangles.
//
// Life cycle, driven by the application frame: constructed (no device objects) ->
// CreateDeviceObjects (the texture, managed) -> OnDeviceReset (the dynamic vertex buffer and the
// two state blocks, default pool) -> draws -> OnDeviceLost (before a reset or at the end) ->
// ReleaseDeviceObjects -> destruction. Every call returns a result code; drawing before
// OnDeviceReset fails. Characters outside 32..126 draw nothing and take no room. Main thread
// only.
#pragma once

#include <d3d9.h>
#include <windows.h>

// Flags of the font.
constexpr DWORD TEXTURE_FONT_BOLD = 1;
constexpr DWORD TEXTURE_FONT_ITALIC = 2;
constexpr DWORD TEXTURE_FONT_ZENABLE = 4;
// Flags of the draws.
constexpr DWORD TEXTURE_FONT_CENTERED_X = 1;
constexpr DWORD TEXTURE_FONT_CENTERED_Y = 2;
constexpr DWORD TEXTURE_FONT_TWOSIDED = 4;
constexpr DWORD TEXTURE_FONT_FILTERED = 8;

// The vertex buffer holds 300 vertices of either kind; a batch is drawn every 100 triangles.
constexpr UINT TEXTURE_FONT_VERTICES = 300;
constexpr UINT TEXTURE_FONT_BUFFER_BYTES = 9600;
constexpr UINT TEXTURE_FONT_BATCH_TRIANGLES = 100;

struct FONT3D_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(FONT3D_VERTEX) == 32);
constexpr DWORD FONT3D_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112

class CTextureFont {
 public:
  CTextureFont(const char* face, DWORD height, DWORD flags);
  ~CTextureFont();

  HRESULT CreateDeviceObjects(IDirect3DDevice9* device);
  HRESULT OnDeviceReset();
  HRESULT OnDeviceLost();
  HRESULT ReleaseDeviceObjects();

  HRESULT TextDraw(float x, float y, D3DCOLOR color, const char* text, DWORD flags = 0);
  HRESULT TextDrawScaled(float x, float y, float z, float scaleX, float scaleY, D3DCOLOR color, const char* text,
                         DWORD flags = 0);
  // Width of the widest line and line height x lines, in pixels.
  HRESULT TextExtentGet(const char* text, SIZE* size);
  HRESULT Text3DRender(const char* text, DWORD flags = 0);

  char Face[80] = {};
  DWORD Height = 0;
  DWORD Flags = 0;
  IDirect3DDevice9* Device = nullptr;
  IDirect3DTexture9* Texture = nullptr;
  IDirect3DVertexBuffer9* VertexBuffer = nullptr;
  DWORD TexWidth = 0;
  DWORD TexHeight = 0;
  float TextScale = 1.0f;
  float TexCoords[128 - 32][4] = {};  // left, top, right, bottom of characters 32..126
  DWORD Spacing = 0;
  IDirect3DStateBlock9* SavedState = nullptr;
  IDirect3DStateBlock9* DrawState = nullptr;

 private:
  HFONT GdiFontCreate(HDC dc) const;
  // Lays the alphabet out in the texture size; paints it and records the coordinates when paint
  // is set. False when it does not fit.
  bool AlphabetPaint(HDC dc, bool paint);
  // Paints the alphabet into a bitmap made and selected here (*made, deleted by the caller after
  // the context) and converts it into the texture.
  HRESULT Paint(HDC dc, HBITMAP* made);
  // The cell of a character 32..126, in texels.
  float CellWidth(unsigned char c) const;
  float CellHeight(unsigned char c) const;
  float LineHeight() const { return CellHeight(' '); }
  HRESULT DrawBegin(DWORD flags, DWORD fvf, UINT stride);
};

// Deletes the texture font of D3DApp (at WM_CLOSE and at shutdown); the pointer is null after, so
// a second call does nothing.
void App_FontDelete();

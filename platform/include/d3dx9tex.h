// D3DX textures and image files: PNG, JPEG, BMP, TGA and DDS (uncompressed, DXT1/3/5) are read;
// BMP is written.
#pragma once

#include "d3dx9core.h"

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_DEFAULT_FLOAT FLT_MAX
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

// The most pixels an image file decodes to, and a texture made from one holds in its first level:
// 4096 x 4096, 64 MB as A8R8G8B8. The engine's own image readers (kzi, PSD) share the budget.
constexpr int64_t D3DX_TEXTURE_PIXELS_MAX = int64_t{4096} * 4096;

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)

enum D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_HDR = 7,
  D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
  UINT Width;  // the file's own size
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;  // the file's pixel format
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Loads an image file into a new texture. Width and height: D3DX_DEFAULT (or 0) rounds the
// file's size up to powers of two, D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE keep it; a size past
// the device's largest sides is cut to them, and one past D3DX_TEXTURE_PIXELS_MAX is halved,
// longer side first, until it is within. So is one whose first level, beside what the decoder
// keeps while it makes it (a progressive JPEG's coefficients), passes 112 MB, where that is more
// than 256 times the file's size: a small file costs less than 128 MB whatever its header says,
// and a real one keeps its whole texture. Mip levels 0 or D3DX_DEFAULT make the full chain. The
// image is stretched with the filter (point sampling for D3DX_FILTER_POINT and NONE, box
// averaging otherwise) as its rows are decoded, and each level made from the one above with the
// mip filter. A colour key other than 0 turns the pixels equal to it (as A8R8G8B8) into
// transparent black. D3DXERR_INVALIDDATA for a file that does not decode.
HRESULT D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 device, LPCSTR file, UINT width, UINT height, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     LPDIRECT3DTEXTURE9* texture);
// Default size and mip chain, A8R8G8B8, managed pool, box filters, no colour key.
HRESULT D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR file, LPDIRECT3DTEXTURE9* texture);
// An empty texture; width or height 0 or D3DX_DEFAULT give 256, mip levels 0 the full chain.
HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE9* texture);

// Writes level 0 of a 2D texture, or a surface (optionally a rectangle of it), as a BMP file:
// 32 bits per pixel keeping alpha for formats with alpha, 24 bits otherwise. Only D3DXIFF_BMP
// is written.
HRESULT D3DXSaveTextureToFileA(LPCSTR file, D3DXIMAGE_FILEFORMAT format, LPDIRECT3DBASETEXTURE9 texture,
                               const PALETTEENTRY* palette);
HRESULT D3DXSaveSurfaceToFileA(LPCSTR file, D3DXIMAGE_FILEFORMAT format, LPDIRECT3DSURFACE9 surface,
                               const PALETTEENTRY* palette, const RECT* rect);

#define D3DXCreateTextureFromFileEx D3DXCreateTextureFromFileExA
#define D3DXCreateTextureFromFile D3DXCreateTextureFromFileA
#define D3DXSaveTextureToFile D3DXSaveTextureToFileA
#define D3DXSaveSurfaceToFile D3DXSaveSurfaceToFileA

// The two image tables, their loads and their screen-space draws (authored 1280 x 720
// coordinates, through Draw_Quad2D), and the texture loads of models and KZB objects.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>
#include <d3dx9tex.h>

#include <cstdint>

// One image of the image tables: its names, its texture and the image info of its load.
struct IMAGE_SLOT {
  uint8_t Used;    // 1 while the slot holds an image
  char Name[256];  // the path or file name given at load
  char Folder[256];
  char File[256];
  char Path[256];  // "%s\\%s" of folder and file
  IDirect3DTexture9* Texture;
  D3DXIMAGE_INFO Info;  // Width and Height are the image's own size
};

constexpr int IMAGE_HANDLE_COUNT = 1024;

// Entry i is -1 until an image is loaded into slot i of SysState.ImageTable, then i; indices of
// 1024 or more are not recorded. A caller that names an image by its slot number draws through the
// address of that entry.
struct IMAGE_HANDLE_TABLE {
  IMAGE_HANDLE_TABLE();  // every entry -1
  int& operator[](int index) { return Handles[index]; }
  int Handles[IMAGE_HANDLE_COUNT];
};
extern IMAGE_HANDLE_TABLE ImageHandles;

// ---- Table 1 (SysState.ImageTable, addressed by handles) ----
void ImageHandle_Init(int* handle);
void ImageSlot_Clear(IMAGE_SLOT* slot);
// The first free slot, or a new one at the end; marked used.
int Image_SlotAlloc();
// The index, or -1 (the slot then stays used and reports 32 × 32).
int Image_LoadFolder(const char* folder, const char* file);
int Image_Load(const char* path);
// Stores the slot's index in *handle (-1 on failure); ImageHandles is not touched.
int Image_LoadHandle(int* handle, const char* path);
void Image_Release(int* handle);
// (0, 0) for a free slot or an invalid handle.
void Image_SizeGet(const int* handle, D3DXVECTOR2* out);
// Binds the slot's texture to stage 0; -1 (or any invalid index) binds none.
void Image_TextureSet(int index);
// Empties both tables, releasing every texture.
void Image_ReleaseAll();

// ---- Table 2 (SysState.ImageTable2) ----
int Image2_Count();
int Image2_SlotAlloc();
int Image2_LoadFolder(const char* folder, const char* file);
int Image2_Load(const char* path);

// ---- Draws: false without drawing for a null handle pointer, an invalid handle or a free slot ----
bool Image_Draw(const int* handle, int x, int y);
// Colour clamped to 0..255.
bool Image_DrawColor(const int* handle, int x, int y, int r, int g, int b, int a);
// Centred on (x, y), scaled and turned clockwise by degrees.
bool Image_DrawEx(const int* handle, int x, int y, float degrees, float scaleX, float scaleY, int r, int g, int b,
                  int a);
bool Image_DrawRot(const int* handle, int x, int y, double degrees, int r, int g, int b, int a);
bool Image_DrawQuad(const int* handle, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int r, int g,
                    int b, int a);
// Corners truncated to int; u, v are texel positions of the image. Does not test the used byte.
bool Image_DrawUV(const int* handle, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                  double y3, double u0, double v0, double u1, double v1, double u2, double v2, double u3, double v3,
                  int r, int g, int b, int a);
bool Image2_Draw(int index, int x, int y);
// Clamp addressing in U and V stays set afterwards.
bool Image2_DrawFlip(int index, int x, int y, uint8_t flipHorizontal, uint8_t flipVertical);

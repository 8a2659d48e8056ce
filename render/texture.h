// Texture loading: the engine's raw kzi images, Photoshop PSD images (RGB, 8 bits, raw or
// PackBits) and every other format through D3DX with the colour key of SysState; the null
// texture, the toon ramp and the height-map to normal-map tool.
#pragma once

#include "render/image_table.h"

#include <d3d9.h>
#include <d3dx9tex.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Width and height of kzi and PSD images are refused beyond these.
constexpr int TEXTURE_SIDE_MAX = 8192;
constexpr int64_t TEXTURE_PIXELS_MAX = 4096 * 4096;

// The PSD reader's result: four planes of Width × Height samples (0..255) in the order red,
// green, blue, alpha; planes of channels the file lacks are 0.
struct PSD_IMAGE {
  std::vector<int32_t> Samples;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 0;  // channel count of the file
};

// Releases what *texture holds, then loads file into it (A8R8G8B8, managed pool); *texture stays
// null on failure. info receives the image's own width and height (kzi and PSD fill only these).
// The folder is not part of the path: file is opened as passed.
void Texture_Load(IDirect3DTexture9** texture, const char* folder, const char* file, D3DXIMAGE_INFO* info);
void Texture_LoadHere(IDirect3DTexture9** texture, const char* file, D3DXIMAGE_INFO* info);
// The null texture of SysState from "%s\\System\\tex_null.bmp" of the data folder, and the vertex
// work buffer. True in every case.
bool Texture_NullLoad();
// The toon ramp "%s\\System\\Toon.JPG" into ToonTexture; sets ToonFlag on success.
bool Texture_ToonLoad();
// The colour key of SysState (red, green, blue, alpha) that D3DX loads make transparent.
void Texture_ColorKeySet(int r, int g, int b, int a);

// Null when the file does not open or its header is refused; delete the result.
PSD_IMAGE* PSD_Load(const char* path);
// Walks byteCount bytes of a PSD file's image resources from the file's position; at the
// resolution block (id 1005) it stores both resolutions × 0.0006011963 and stops. Outputs stay
// unchanged when the block is missing, the file ends or a block claims more than remains.
void PSD_ResolutionRead(float* horizontal, float* vertical, FILE* file, int byteCount);

// "%s/KZ_Heightmap.jpg" of the program folder to the normal map "%s/KZ_Normalmap.BMP".
void NormalMap_Create();

extern IMAGE_SLOT ToonTexture;
// Set once the toon ramp has loaded.
extern uint8_t ToonFlag;

// An image for the 2D benchmarks: drawn pixel by pixel into a texture, written as a BMP through
// D3DX to a temporary file and loaded from there into the first image table, as a game's image is.
#pragma once

#include <d3d9.h>

#include <cstdint>

// The image table index, or -1 when the texture, the file or the load fails. pixel(x, y) gives
// the A8R8G8B8 colour of each pixel.
int Bench_ImageLoad(IDirect3DDevice9* device, int width, int height, uint32_t (*pixel)(int x, int y));

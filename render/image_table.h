// Image tables. Stand-in until the image tables' issue: the slot record, the handle table and the
// release the shutdown calls.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

struct IMAGE_SLOT {
  uint8_t Used;
  IDirect3DTexture9* Texture;
  int Width;
  int Height;
};

// 1024 handle entries, each -1 until an image is loaded into that slot.
struct IMAGE_HANDLE_TABLE {
  IMAGE_HANDLE_TABLE();
  int& operator[](int index) { return Handles[index]; }
  int Handles[1024];
};

extern IMAGE_HANDLE_TABLE ImageHandles;

// Releases every image of both tables (stage set-up, room change, shutdown).
void Image_ReleaseAll();

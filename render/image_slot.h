// One image of the image tables: its names, its texture and the image info of its load.
#pragma once

#include <d3d9.h>
#include <d3dx9tex.h>

#include <cstdint>

struct IMAGE_SLOT {
  uint8_t Used;        // 1 while the slot holds an image
  char Name[256];      // the path or file name given at load
  char Folder[256];
  char File[256];
  char Path[256];      // "%s\\%s" of folder and file
  IDirect3DTexture9* Texture;
  D3DXIMAGE_INFO Info;  // Width and Height are the image's own size
};

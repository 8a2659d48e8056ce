// Textures filled by the tests themselves on the engine's current device.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "core/d3dapp.h"

// An A8R8G8B8 texture of one level whose texel (x, y) is texel(x, y) (0xAARRGGBB).
inline IDirect3DTexture9* FilledTexture(UINT width, UINT height, const std::function<uint32_t(UINT, UINT)>& texel) {
  IDirect3DTexture9* t = nullptr;
  if (FAILED(D3DDevice->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
    return nullptr;
  D3DLOCKED_RECT r{};
  if (FAILED(t->LockRect(0, &r, nullptr, 0))) {
    t->Release();
    return nullptr;
  }
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      const uint32_t v = texel(x, y);
      std::memcpy(static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(r.Pitch) * y + 4 * x, &v, 4);
    }
  t->UnlockRect(0);
  return t;
}

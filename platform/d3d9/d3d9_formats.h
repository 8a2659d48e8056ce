// The surface and index formats the stand-in stores, and what it knows of each.
#pragma once

#include <d3d9.h>

namespace kzd3d9 {

UINT FormatBytesPerPixel(D3DFORMAT format);  // 0 for formats the stand-in does not store
bool IsDepthFormat(D3DFORMAT format);
bool IsColorFormat(D3DFORMAT format);  // colour formats textures and targets may have
const char* FormatName(D3DFORMAT format);

}  // namespace kzd3d9

// Sizes, kinds and names of the formats the stand-in stores.
#include "d3d9/d3d9_formats.h"

namespace kzd3d9 {

// Index formats share the sizes of the colour and depth formats: 4 for 32-bit texels, 24-bit depth
// (with padding or stencil) and INDEX32, 2 for the 16-bit ones. For example, a 64-pixel R5G6B5 row
// takes 128 bytes.
UINT FormatBytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R32F:
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_INDEX32: return 4;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R5G6B5:
    case D3DFMT_R16F:
    case D3DFMT_D16:
    case D3DFMT_INDEX16: return 2;
    // Any format not listed gives 0, so a size computed from it comes out 0 as well.
    default: return 0;
  }
}

bool IsDepthFormat(D3DFORMAT format) {
  return format == D3DFMT_D24X8 || format == D3DFMT_D24S8 || format == D3DFMT_D16;
}

// Depth and index formats are left out, though they have sizes above.
bool IsColorFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R5G6B5:
    case D3DFMT_R32F:
    case D3DFMT_R16F: return true;
    default: return false;
  }
}

// Returns string literals, never null; any format not listed maps to "unknown".
const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_A4R4G4B4: return "A4R4G4B4";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_R32F: return "R32F";
    case D3DFMT_R16F: return "R16F";
    case D3DFMT_D24X8: return "D24X8";
    case D3DFMT_D24S8: return "D24S8";
    case D3DFMT_D16: return "D16";
    case D3DFMT_INDEX16: return "INDEX16";
    case D3DFMT_INDEX32: return "INDEX32";
    default: return "unknown";
  }
}

}  // namespace kzd3d9

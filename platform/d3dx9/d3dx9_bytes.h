// The platform's little-endian readers (common/little_endian.h) under the D3DX layer's names: the
// fields of the files it reads (X files, BMP, TGA, DDS).
#pragma once

#include "common/little_endian.h"

namespace kzd3dx9 {

using kzplatform::Le16;
using kzplatform::Le32;

}  // namespace kzd3dx9

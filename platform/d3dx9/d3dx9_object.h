// Reference counting shared by the D3DX objects: the platform's one rule (common/ref_counted.h).
#pragma once

#include <d3d9.h>

#include "common/ref_counted.h"

namespace kzd3dx9 {

template <class I>
using RefCounted = kzplatform::RefCounted<I>;

}  // namespace kzd3dx9

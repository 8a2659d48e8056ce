// The D3DX9 utility library as the engine uses it.
#pragma once

#include "d3dx9math.h"

// Win32 windows and messages over SDL2.
#pragma once

#include "win32_types.h"

// The Win32 interface the engine was written against, stood in for on Linux.
#pragma once

#include "win32_gdi.h"
#include "win32_sys.h"
#include "win32_types.h"
#include "win32_ui.h"

// Utilities of the Direct3D application frame, one header a job: the growable array, bounded
// string copies, wide conversions and GUID text, the application timer, media search and the
// readme opener, and registry readers and writers.
#pragma once

#include "core/grow_array.h"
#include "core/registry_values.h"
#include "core/sdk_media.h"
#include "core/str_convert.h"
#include "core/util_timer.h"

// The faces of a KZP file's new layout (a corner count, that many corners of four int32, the
// material) copied straight out of the file's bytes, which on a little-endian machine are the
// numbers' bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/kzp.h"
#include "models/model3.h"

// What the copied faces showed of the limits the reader holds their indices to, found while each
// face is at hand. A face breaking a limit, or one not looked at so, sends the reader's check
// through its own loop, which gives the reason.
struct KZP_FACE_CHECK {
  bool Whole = false;        // every face was copied and looked at
  bool Bad = false;          // an index of a used corner broke its limit, or a face has fewer
                             // than the least corners asked for
  uint32_t MaterialMax = 0;  // the largest material number, taken as unsigned
};

// Copies up to count faces from data[0, size) into list, as far as each is whole and its corner
// count in range, each written once: faces up to the list's size in place, the others appended.
// The number of faces copied; *used, the bytes they took. limits: per corner slot (position,
// normal, colour, uv) the first index out of range, the indices taken as unsigned. A face of fewer
// than minCorners corners counts as breaking a limit. bounds, when given, has each material's box
// grown by the copied faces over positions[0, positionCount) (see Model3_MaterialBoxesGrow).
size_t KZP_FacesCopy(const uint8_t* data, size_t size, size_t count, const uint32_t (&limits)[4], uint8_t minCorners,
                     std::vector<MODEL3_FACE>* list, KZP_FACE_CHECK* check, size_t* used, const FLOAT3* positions,
                     int positionCount, KZP_FACE_BOUNDS* bounds);

// Vertex layouts: where each attribute of a vertex lies, read from an FVF code or from a vertex
// declaration, so one draw path and one set of attribute locations serve both.
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace kzd3d9 {

// Attribute locations by semantic, shared by the fixed-function programs and effect programs.
enum AttribLocation : uint8_t {
  kAttribPosition = 0,
  kAttribBlendWeight = 1,
  kAttribBlendIndices = 2,
  kAttribNormal = 3,
  kAttribColor0 = 4,
  kAttribColor1 = 5,
  kAttribTexCoord0 = 6,  // 6..13
  kAttribTangent = 14,
  kAttribBinormal = 15,
  kAttribCount = 16,
};

struct VertexAttrib {
  uint8_t location;
  uint8_t stream;
  uint16_t offset;
  uint8_t type;  // D3DDECLTYPE
};

struct VertexLayout {
  VertexAttrib attribs[kAttribCount];
  uint8_t count = 0;
  uint8_t positionT = 0;  // pre-transformed positions (XYZRHW, POSITIONT)
  uint8_t hasPosition = 0;
  uint8_t hasNormal = 0;
  uint8_t hasColor0 = 0;
  uint8_t hasColor1 = 0;
  uint8_t weights = 0;      // blend weights present (components)
  uint8_t hasIndices = 0;   // blend indices present
  uint8_t texSize[8] = {};  // components of texture coordinate set i, 0 when absent
  UINT fvfStride = 0;       // vertex size of an FVF layout
};

// False for formats that cannot be drawn (no position, or bits the stand-in does not know).
bool LayoutFromFvf(DWORD fvf, VertexLayout* layout);
bool LayoutFromElements(const D3DVERTEXELEMENT9* elements, VertexLayout* layout);
UINT DeclTypeSize(BYTE type);
UINT FvfVertexSize(DWORD fvf);

}  // namespace kzd3d9

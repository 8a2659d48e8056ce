// Vertex layouts from FVF codes and from vertex declarations, and the sizes of their parts.
#include "d3d9/d3d9_vertex_layout.h"

namespace kzd3d9 {

// Bytes one element of a declaration type takes. 0 marks a type not listed here, and
// LayoutFromElements refuses a declaration that uses one.
UINT DeclTypeSize(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
  }
}

// Components the type gives the shader. Every type not listed, the packed colour and
// four-component types among them, counts as 4.
static uint8_t DeclTypeComponents(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 2;
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: return 3;
    default: return 4;
  }
}

// Records one attribute. An attribute at a location already taken is ignored but still reports
// success, so the first one wins. It fails only when the table is full, the stream is 16 or more,
// or the offset does not fit in 16 bits.
static bool AddAttrib(VertexLayout* layout, uint8_t location, uint8_t stream, UINT offset, BYTE type) {
  for (int i = 0; i < layout->count; ++i)
    if (layout->attribs[i].location == location) return true;  // the first one wins
  if (layout->count >= kAttribCount || stream >= 16 || offset > 0xffff) return false;
  layout->attribs[layout->count++] = {location, stream, static_cast<uint16_t>(offset), type};
  return true;
}

bool LayoutFromFvf(DWORD fvf, VertexLayout* out) {
  VertexLayout layout;
  if (fvf & (D3DFVF_RESERVED0 | 0x2000)) return false;
  // offset is the byte position of the next field, taken in the FVF's fixed order: position, blend
  // weights, blend indices, normal, point size, diffuse, specular, then texture coordinates.
  UINT offset = 0;
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  int betas = 0;
  switch (position) {
    case D3DFVF_XYZ:
      AddAttrib(&layout, kAttribPosition, 0, offset, D3DDECLTYPE_FLOAT3);
      offset += 12;
      break;
    case D3DFVF_XYZRHW:
      AddAttrib(&layout, kAttribPosition, 0, offset, D3DDECLTYPE_FLOAT4);
      layout.positionT = 1;
      offset += 16;
      break;
    case D3DFVF_XYZW:
      AddAttrib(&layout, kAttribPosition, 0, offset, D3DDECLTYPE_FLOAT4);
      offset += 16;
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      AddAttrib(&layout, kAttribPosition, 0, offset, D3DDECLTYPE_FLOAT3);
      offset += 12;
      // Each XYZBn code lies two above the one before it, starting two above XYZRHW, so XYZB1
      // gives one beta and XYZB5 gives five.
      betas = static_cast<int>((position - D3DFVF_XYZRHW) / 2);
      break;
    default: return false;
  }
  layout.hasPosition = 1;
  if (betas > 0) {
    // With LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR, the last beta holds packed blend indices instead
    // of a weight. XYZB3 with one of these flags gives two float weights and one index DWORD.
    bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
    int weights = lastIsIndices ? betas - 1 : betas;
    if (weights > 0) {
      // At most four weights go into the attribute, but the offset still steps over all of them:
      // XYZB5 without indices reads four floats and skips 20 bytes.
      int used = weights > 4 ? 4 : weights;
      AddAttrib(&layout, kAttribBlendWeight, 0, offset, static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + used - 1));
      layout.weights = static_cast<uint8_t>(used);
      offset += 4 * weights;
    }
    if (lastIsIndices) {
      AddAttrib(&layout, kAttribBlendIndices, 0, offset,
                (fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR);
      layout.hasIndices = 1;
      offset += 4;
    }
  }
  if (fvf & D3DFVF_NORMAL) {
    AddAttrib(&layout, kAttribNormal, 0, offset, D3DDECLTYPE_FLOAT3);
    layout.hasNormal = 1;
    offset += 12;
  }
  // Point size takes room in the vertex but gets no attribute.
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    AddAttrib(&layout, kAttribColor0, 0, offset, D3DDECLTYPE_D3DCOLOR);
    layout.hasColor0 = 1;
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    AddAttrib(&layout, kAttribColor1, 0, offset, D3DDECLTYPE_D3DCOLOR);
    layout.hasColor1 = 1;
    offset += 4;
  }
  DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field can hold up to 15, which is more than the eight sets texSize has room for.
  if (texCount > 8) return false;
  static const uint8_t kSizes[4] = {2, 3, 4, 1};
  for (DWORD i = 0; i < texCount; ++i) {
    // The two format bits of set i sit at bit 16 + 2i: 0 means two floats, 1 three, 2 four and 3
    // one. Set 0 with format bits 1 adds a FLOAT3 attribute and 12 bytes.
    uint8_t size = kSizes[(fvf >> (16 + 2 * i)) & 3];
    AddAttrib(&layout, static_cast<uint8_t>(kAttribTexCoord0 + i), 0, offset,
              static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + size - 1));
    layout.texSize[i] = size;
    offset += 4u * size;
  }
  // Worked example: XYZ | NORMAL | DIFFUSE | TEX1 with two-float coordinates gives 12 + 12 + 4 + 8
  // = 32 bytes.
  layout.fvfStride = offset;
  *out = layout;
  return true;
}

UINT FvfVertexSize(DWORD fvf) {
  VertexLayout layout;
  // 0 for any code that LayoutFromFvf refuses.
  return LayoutFromFvf(fvf, &layout) ? layout.fvfStride : 0;
}

bool LayoutFromElements(const D3DVERTEXELEMENT9* elements, VertexLayout* out) {
  if (!elements) return false;
  VertexLayout layout;
  for (int i = 0; i < MAXD3DDECLLENGTH; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    // Stream 0xFF ends the declaration. A declaration without a usage-index-0 position is refused
    // there.
    if (e.Stream == 0xFF) {
      if (!layout.hasPosition) return false;
      *out = layout;
      return true;
    }
    // An unknown type or a stream of 16 or more fails the whole declaration, even for a usage that
    // is not read.
    if (DeclTypeSize(e.Type) == 0 || e.Stream >= 16) return false;
    int location = -1;
    // Most usages are read only at index 0; colour takes indices 0 and 1, and texture coordinates
    // take 0 to 7. Other indices are passed over without an error.
    switch (e.Usage) {
      case D3DDECLUSAGE_POSITION:
      case D3DDECLUSAGE_POSITIONT:
        if (e.UsageIndex == 0) {
          location = kAttribPosition;
          layout.hasPosition = 1;
          if (e.Usage == D3DDECLUSAGE_POSITIONT) layout.positionT = 1;
        }
        break;
      case D3DDECLUSAGE_BLENDWEIGHT:
        if (e.UsageIndex == 0) {
          location = kAttribBlendWeight;
          layout.weights = DeclTypeComponents(e.Type);
        }
        break;
      case D3DDECLUSAGE_BLENDINDICES:
        if (e.UsageIndex == 0) {
          location = kAttribBlendIndices;
          layout.hasIndices = 1;
        }
        break;
      case D3DDECLUSAGE_NORMAL:
        if (e.UsageIndex == 0) {
          location = kAttribNormal;
          layout.hasNormal = 1;
        }
        break;
      case D3DDECLUSAGE_COLOR:
        if (e.UsageIndex == 0) {
          location = kAttribColor0;
          layout.hasColor0 = 1;
        } else if (e.UsageIndex == 1) {
          location = kAttribColor1;
          layout.hasColor1 = 1;
        }
        break;
      case D3DDECLUSAGE_TEXCOORD:
        if (e.UsageIndex < 8) {
          location = kAttribTexCoord0 + e.UsageIndex;
          layout.texSize[e.UsageIndex] = DeclTypeComponents(e.Type);
        }
        break;
      case D3DDECLUSAGE_TANGENT:
        if (e.UsageIndex == 0) location = kAttribTangent;
        break;
      case D3DDECLUSAGE_BINORMAL:
        if (e.UsageIndex == 0) location = kAttribBinormal;
        break;
      default: break;  // sizes, fog and the like are not read
    }
    if (location >= 0 &&
        !AddAttrib(&layout, static_cast<uint8_t>(location), static_cast<uint8_t>(e.Stream), e.Offset, e.Type))
      return false;
  }
  return false;  // no end marker within the longest declaration
}

}  // namespace kzd3d9

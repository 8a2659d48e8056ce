// The GL device's draw path: Direct3D state into GL state, vertex input by semantic, program
// selection and uniforms, texture stages, and the four draw calls.
//
// Every step compares against the GL state last sent, so a draw whose state did not change costs
// a few comparisons and the draw call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3d9/d3d9_gl.h"

namespace kzd3d9 {

namespace {

// Unknown values, D3DCMP_ALWAYS among them, map to GL_ALWAYS.
GLenum CmpGl(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Anything unlisted, D3DBLEND_ONE included, becomes GL_ONE.
GLenum BlendGl(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// The two BOTH modes set both factors from the source value alone and ignore dst. For example,
// BOTHINVSRCALPHA gives (1-As, As).
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
  if (src == D3DBLEND_BOTHSRCALPHA) {
    *s = GL_SRC_ALPHA;
    *d = GL_ONE_MINUS_SRC_ALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    *s = GL_ONE_MINUS_SRC_ALPHA;
    *d = GL_SRC_ALPHA;
  } else {
    *s = BlendGl(src);
    *d = BlendGl(dst);
  }
}

GLenum BlendOpGl(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Direct3D's SAT operations clamp, as GL_INCR/GL_DECR do. Its plain INCR/DECR wrap, which are GL's
// _WRAP forms.
GLenum StencilOpGl(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PrimitiveGl(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Vertices a primitive count needs. For example, 10 strip triangles need 12 vertices and 10 listed
// lines need 20. An unknown type gives 0, which every draw call treats as invalid.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}

// The size, type and normalized arguments that glVertexAttribPointer receives for one declaration
// type.
struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

// D3DCOLOR passes GL_BGRA as the size, so GL reads the stored B,G,R,A bytes in RGBA order and
// normalizes them. Any type not listed, FLOAT16_4 among them, reads as four half floats.
AttribFormat AttribGl(uint8_t t) {
  switch (t) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_UDEC3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    default: return {4, GL_HALF_FLOAT, GL_FALSE};
  }
}

// out = a * b, row-major 4x4: each row of out is the rows of b weighted by a row of a, four lanes
// at a time (the same sums in the same order as one element at a time).
void Multiply(const float* a, const float* b, float* out) {
  // A GCC/Clang vector extension. A float times a Row scales all four lanes.
  typedef float Row __attribute__((vector_size(16)));
  Row rows[4];
  // b is copied once, so each output row is four scalar-times-row products. For example, with a as
  // the identity, row r of out is row r of b.
  std::memcpy(rows, b, sizeof rows);
  for (int r = 0; r < 4; ++r) {
    const float* w = a + r * 4;
    const Row o = w[0] * rows[0] + w[1] * rows[1] + w[2] * rows[2] + w[3] * rows[3];
    std::memcpy(out + r * 4, &o, sizeof o);
  }
}

// The inverse transpose of the upper 3x3 of a row-major 4x4: the cofactors over the determinant.
void NormalMatrix(const float* m, float* out) {
  // The upper-left 3x3 of the row-major input: a b c / d e f / g h i.
  float a = m[0], b = m[1], c = m[2];
  float d = m[4], e = m[5], f = m[6];
  float g = m[8], h = m[9], i = m[10];
  float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
  float c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
  float c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
  // The determinant, expanded along the first row with the cofactors just computed.
  float det = a * c00 + b * c01 + c * c02;
  // A near-zero determinant leaves the cofactors unscaled rather than producing infinities.
  float s = std::fabs(det) > 1e-30f ? 1.0f / det : 1.0f;
  const float r[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
  // The output stays row-major, and callers upload it with transpose set to GL_TRUE.
  for (int k = 0; k < 9; ++k) out[k] = r[k] * s;
}

// Converts a D3DCOLOR in ARGB order to RGBA floats. For example, 0x80FF0000 gives (1, 0, 0,
// 0.502).
void ColorOf(DWORD c, float* out) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// 0.5 - 1/128 = 0.4921875 of a pixel.
constexpr float kPixelShift = 0.5f - 1.0f / 128.0f;  // see ApplyDeviceUniforms

// A float render state (stored as its bits); one that is not finite reads 0.
float FloatState(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return std::isfinite(f) ? f : 0.0f;
}

// The inverse of a row-major 4x4 by Gauss-Jordan elimination; false when it is singular.
bool Invert(const float* m, float* out) {
  // Each row is augmented as [m | I] and worked in double. After elimination the right half holds
  // the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    // Partial pivoting picks the row with the largest magnitude in this column.
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < 1e-30) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    const double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      // Rows already zero in the pivot column need no elimination step.
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = static_cast<float>(a[r][c + 4]);
  return true;
}

}  // namespace

// ---- GL state cache ----

void GlDevice::ResetCache() {
  // Puts GL into a known state and resets every shadow to a sentinel that real values do not hold.
  // As a result, the first apply of each state after this issues its GL calls.
  glBindVertexArray(vao_);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex
  // With an upper-left origin and [0, 1] depth, GL's clip space matches Direct3D's. That flips y,
  // so the winding flips too, which is why glFrontFace depends on clipControl_.
  if (clipControl_) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Direct3D's clockwise front faces, as they land in GL window coordinates.
  glFrontFace(clipControl_ ? GL_CW : GL_CCW);
  // Alignment 1 lets tightly packed rows of any width upload and read back.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_SCISSOR_TEST);
  // A disabled attribute reads its current generic value. Colour 0 defaults to opaque white,
  // colour 1 to zero, and every other attribute to (0,0,0,1).
  for (int i = 0; i < kAttribCount; ++i) {
    glDisableVertexAttribArray(i);
    if (i == kAttribColor0)
      glVertexAttrib4f(i, 1.0f, 1.0f, 1.0f, 1.0f);
    else if (i == kAttribColor1)
      glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 0.0f);
    else
      glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 1.0f);
    attribs_[i] = AttribBinding{};
  }
  enabledAttribs_ = 0;
  inputSteady_ = texturesSteady_ = false;
  // ~0u marks a binding as unknown, so the next bind always reaches GL.
  boundProgram_ = boundArray_ = boundElement_ = boundDrawFbo_ = ~0u;
  for (auto& unit : boundTex_) unit[0] = unit[1] = ~0u;
  for (GLuint& s : boundSampler_) s = ~0u;
  activeUnit_ = -1;
  rasterKnown_ = false;
  viewport_[0] = viewport_[1] = viewport_[2] = viewport_[3] = -1;
  depthRange_[0] = depthRange_[1] = -1.0f;
  scissorOn_ = 0;  // disabled above
  // The x of a real scissor box is clamped to at least 0, so -1 never matches it.
  scissorBox_[0] = -1;
  // ~0u means the clip-distance enables are unknown, and ApplyClipping then writes every plane.
  clipDistances_ = ~0u;
  dirty_ = kDirtyAll;
  cacheValid_ = true;
}

void GlDevice::UseProgramObject(GLuint program) {
  if (boundProgram_ != program) {
    glUseProgram(program);
    boundProgram_ = program;
  }
}

// GL keeps one binding per target on each unit, so the 2D and cube bindings are shadowed
// separately. The active unit is switched only when a bind needs it.
void GlDevice::BindUnit(int unit, bool cube, GLuint name) {
  int slot = cube ? 1 : 0;
  if (boundTex_[unit][slot] == name) return;
  if (activeUnit_ != unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    activeUnit_ = unit;
  }
  glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
  boundTex_[unit][slot] = name;
}

// Targets are rebound when their dirty bit is set, when the cached draw framebuffer differs from
// currentFbo_, or on every draw to framebuffer 0. A failed BindTargets fails the draw before the
// viewport is touched.
bool GlDevice::PrepareTargets() {
  if (!cacheValid_) ResetCache();
  if ((dirty_ & kDirtyTargets) || boundDrawFbo_ != currentFbo_ || currentFbo_ == 0) {
    if (!BindTargets()) return false;
    dirty_ &= ~kDirtyTargets;
  }
  ApplyViewport();
  return true;
}

void GlDevice::ApplyViewport() {
  const D3DVIEWPORT9& vp = state_.viewport;
  GLint v[4] = {static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLint>(vp.Width),
                static_cast<GLint>(vp.Height)};
  // glViewport and glDepthRange are called only when the state differs from what was last sent.
  if (std::memcmp(v, viewport_, sizeof v) != 0) {
    glViewport(v[0], v[1], v[2], v[3]);
    std::memcpy(viewport_, v, sizeof v);
  }
  if (depthRange_[0] != vp.MinZ || depthRange_[1] != vp.MaxZ) {
    glDepthRange(vp.MinZ, vp.MaxZ);
    depthRange_[0] = vp.MinZ;
    depthRange_[1] = vp.MaxZ;
  }
}

// Builds a complete RasterState from the render states, then issues GL calls only for fields that
// differ from raster_. After ResetCache, rasterKnown_ is false and every call is made.
void GlDevice::ApplyRaster() {
  const DWORD* rs = state_.rs;
  RasterState r;
  // D3DCULL_CW culls clockwise faces, which are GL's front faces here. A cullFace of 0 means
  // culling is off.
  r.cullFace = rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_BACK : 0;
  r.polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                  : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                            : GL_FILL;
  r.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  r.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
  r.depthFunc = CmpGl(rs[D3DRS_ZFUNC]);
  r.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &r.srcRGB, &r.dstRGB);
  r.eqRGB = BlendOpGl(rs[D3DRS_BLENDOP]);
  if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
    BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &r.srcA, &r.dstA);
    r.eqA = BlendOpGl(rs[D3DRS_BLENDOPALPHA]);
  } else {
    r.srcA = r.srcRGB;
    r.dstA = r.dstRGB;
    r.eqA = r.eqRGB;
  }
  r.blendColor = rs[D3DRS_BLENDFACTOR];
  r.stencil = rs[D3DRS_STENCILENABLE] != 0;
  r.stencilFunc = CmpGl(rs[D3DRS_STENCILFUNC]);
  // The stencil reference and both masks keep only their low 8 bits.
  r.stencilRef = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
  r.stencilMask = rs[D3DRS_STENCILMASK] & 0xFF;
  r.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK] & 0xFF;
  r.stencilFail = StencilOpGl(rs[D3DRS_STENCILFAIL]);
  r.stencilZFail = StencilOpGl(rs[D3DRS_STENCILZFAIL]);
  r.stencilPass = StencilOpGl(rs[D3DRS_STENCILPASS]);
  // Direct3D's clockwise faces are GL's front faces (ResetCache), so the CCW states go to GL's back.
  const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
  r.backFunc = twoSided ? CmpGl(rs[D3DRS_CCW_STENCILFUNC]) : r.stencilFunc;
  r.backFail = twoSided ? StencilOpGl(rs[D3DRS_CCW_STENCILFAIL]) : r.stencilFail;
  r.backZFail = twoSided ? StencilOpGl(rs[D3DRS_CCW_STENCILZFAIL]) : r.stencilZFail;
  r.backPass = twoSided ? StencilOpGl(rs[D3DRS_CCW_STENCILPASS]) : r.stencilPass;
  // Direct3D's depth bias is in depth-buffer units ([0, 1]); GL's units are steps of the format.
  Surface* depth = DepthStencil();
  // D16 gives 16 bits. Any other depth surface, or none, is treated as 24 bits.
  r.depthBits = depth && depth->desc.Format == D3DFMT_D16 ? 16 : 24;
  r.slopeBias = FloatState(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  // For example, a depth bias of 0.0001 on a 24-bit buffer becomes 0.0001 × 16777215 ≈ 1677.7 GL
  // units.
  r.depthBias = FloatState(rs[D3DRS_DEPTHBIAS]) * static_cast<float>((1u << r.depthBits) - 1);
  // Bit 1 is red, 2 green, 4 blue and 8 alpha, matching glColorMask's order below.
  r.colorMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  r.multisample = rs[D3DRS_MULTISAMPLEANTIALIAS] != 0;

  RasterState& c = raster_;
  bool all = !rasterKnown_;
  auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  // GL_CULL_FACE toggles only when culling turns on or off. glCullFace is sent only while culling
  // is on.
  if (all || (r.cullFace != 0) != (c.cullFace != 0)) enable(GL_CULL_FACE, r.cullFace != 0);
  if (r.cullFace && (all || r.cullFace != c.cullFace)) glCullFace(r.cullFace);
  if (all || r.polygonMode != c.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
  if (all || r.depthTest != c.depthTest) enable(GL_DEPTH_TEST, r.depthTest);
  if (all || r.depthWrite != c.depthWrite) glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
  if (all || r.depthFunc != c.depthFunc) glDepthFunc(r.depthFunc);
  if (all || r.blend != c.blend) enable(GL_BLEND, r.blend);
  if (all || r.srcRGB != c.srcRGB || r.dstRGB != c.dstRGB || r.srcA != c.srcA || r.dstA != c.dstA)
    glBlendFuncSeparate(r.srcRGB, r.dstRGB, r.srcA, r.dstA);
  if (all || r.eqRGB != c.eqRGB || r.eqA != c.eqA) glBlendEquationSeparate(r.eqRGB, r.eqA);
  if (all || r.blendColor != c.blendColor) {
    float f[4];
    ColorOf(r.blendColor, f);
    glBlendColor(f[0], f[1], f[2], f[3]);
  }
  if (all || r.stencil != c.stencil) enable(GL_STENCIL_TEST, r.stencil);
  // Both faces share the reference and read mask, so a change to either reissues the function for
  // both faces.
  const bool refChanged = r.stencilRef != c.stencilRef || r.stencilMask != c.stencilMask;
  if (all || refChanged || r.stencilFunc != c.stencilFunc)
    glStencilFuncSeparate(GL_FRONT, r.stencilFunc, r.stencilRef, r.stencilMask);
  if (all || refChanged || r.backFunc != c.backFunc)
    glStencilFuncSeparate(GL_BACK, r.backFunc, r.stencilRef, r.stencilMask);
  if (all || r.stencilWriteMask != c.stencilWriteMask) glStencilMask(r.stencilWriteMask);
  if (all || r.stencilFail != c.stencilFail || r.stencilZFail != c.stencilZFail || r.stencilPass != c.stencilPass)
    glStencilOpSeparate(GL_FRONT, r.stencilFail, r.stencilZFail, r.stencilPass);
  if (all || r.backFail != c.backFail || r.backZFail != c.backZFail || r.backPass != c.backPass)
    glStencilOpSeparate(GL_BACK, r.backFail, r.backZFail, r.backPass);
  // Polygon offset is enabled for fill, line and point modes together whenever either bias is
  // non-zero. The offset values are sent only while it is on.
  const bool offset = r.slopeBias != 0.0f || r.depthBias != 0.0f;
  if (all || offset != (c.slopeBias != 0.0f || c.depthBias != 0.0f)) {
    enable(GL_POLYGON_OFFSET_FILL, offset);
    enable(GL_POLYGON_OFFSET_LINE, offset);
    enable(GL_POLYGON_OFFSET_POINT, offset);
  }
  if (offset && (all || r.slopeBias != c.slopeBias || r.depthBias != c.depthBias))
    glPolygonOffset(r.slopeBias, r.depthBias);
  if (all || r.colorMask != c.colorMask)
    glColorMask((r.colorMask & 1) ? GL_TRUE : GL_FALSE, (r.colorMask & 2) ? GL_TRUE : GL_FALSE,
                (r.colorMask & 4) ? GL_TRUE : GL_FALSE, (r.colorMask & 8) ? GL_TRUE : GL_FALSE);
  if (all || r.multisample != c.multisample) enable(GL_MULTISAMPLE, r.multisample);
  // The new state becomes the shadow. Even unchanged fields are copied, so the next diff compares
  // against what GL now holds.
  raster_ = r;
  rasterKnown_ = true;
}

void GlDevice::ScissorOff() {
  if (scissorOn_ != 0) {
    glDisable(GL_SCISSOR_TEST);
    scissorOn_ = 0;
  }
}

// The scissor test follows D3DRS_SCISSORTESTENABLE. Clip distances are enabled only when
// clipPlanes says the chosen program writes them; otherwise all are turned off.
void GlDevice::ApplyClipping(bool clipPlanes) {
  const int on = state_.rs[D3DRS_SCISSORTESTENABLE] ? 1 : 0;
  if (on != scissorOn_) {
    on ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    scissorOn_ = on;
  }
  if (on) {
    // Clamped to the target; an inside-out rectangle passes nothing. Surfaces keep their top row
    // first in GL too (as the viewport), so the rectangle needs no flip.
    const Surface* target = RenderTarget();
    // With no render target, both bounds are 0 and the box is empty.
    const LONG w = target ? static_cast<LONG>(target->desc.Width) : 0;
    const LONG h = target ? static_cast<LONG>(target->desc.Height) : 0;
    const RECT& r = state_.scissor;
    // For example, on a 640x480 target, (-10, 20, 700, 10) gives x0 0, y0 20, x1 640, and y1
    // clamped up to 20: a box of height 0.
    const LONG x0 = std::clamp<LONG>(r.left, 0, w), y0 = std::clamp<LONG>(r.top, 0, h);
    const LONG x1 = std::clamp<LONG>(r.right, x0, w), y1 = std::clamp<LONG>(r.bottom, y0, h);
    const GLint box[4] = {static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLint>(x1 - x0),
                          static_cast<GLint>(y1 - y0)};
    if (std::memcmp(box, scissorBox_, sizeof box) != 0) {
      glScissor(box[0], box[1], box[2], box[3]);
      std::memcpy(scissorBox_, box, sizeof box);
    }
  }
  // Only the low kMaxClipPlanes bits of the enable mask count.
  const uint32_t planes = clipPlanes ? state_.rs[D3DRS_CLIPPLANEENABLE] & ((1u << kMaxClipPlanes) - 1) : 0;
  if (planes != clipDistances_) {
    for (int i = 0; i < kMaxClipPlanes; ++i) {
      const uint32_t bit = 1u << i;
      // When the previous mask is unknown (~0u), every plane is written. Otherwise only the planes
      // whose bit changed are.
      if (clipDistances_ != ~0u && !((planes ^ clipDistances_) & bit)) continue;
      (planes & bit) ? glEnable(GL_CLIP_DISTANCE0 + i) : glDisable(GL_CLIP_DISTANCE0 + i);
    }
    clipDistances_ = planes;
  }
}

// ---- Vertex input ----

bool GlDevice::ApplyVertexInput(bool userVertices, UINT userStride) {
  // The fast path applies when the last draw left the input steady, the format and streams are
  // unchanged, and each vertex buffer store it used is in GL at its latest content generation. In
  // that case GL already holds every pointer.
  if (!userVertices && inputSteady_ && !(dirty_ & (kDirtyVertexFormat | kDirtyStreams))) {
    bool uploaded = true;
    for (int i = 0; i < inputStoreCount_ && uploaded; ++i) {
      const BufferStore* store = inputStores_[i];
      uploaded = store->glName && store->contentGen.load(std::memory_order_acquire) == store->uploadedGen;
    }
    if (uploaded) return true;
  }
  inputSteady_ = false;
  inputStoreCount_ = 0;
  // The layout comes from the declaration if one is set. Otherwise it comes from fvfLayouts_,
  // which builds each FVF's layout once and keeps it for later draws.
  if ((dirty_ & kDirtyVertexFormat) || !layout_) {
    layout_ = nullptr;
    if (state_.decl) {
      layout_ = &static_cast<VertexDeclaration*>(state_.decl)->layout;
    } else {
      auto it = fvfLayouts_.find(state_.fvf);
      if (it == fvfLayouts_.end()) {
        VertexLayout layout;
        // An FVF that LayoutFromFvf cannot express fails the draw.
        if (!LayoutFromFvf(state_.fvf, &layout)) return false;
        it = fvfLayouts_.emplace(state_.fvf, layout).first;
      }
      layout_ = &it->second;
    }
  }
  const VertexLayout& layout = *layout_;
  uint32_t wanted = 0;
  for (int i = 0; i < layout.count; ++i) {
    const VertexAttrib& a = layout.attribs[i];
    GLuint buffer;
    uintptr_t base;
    GLsizei stride;
    if (userVertices) {
      // User-memory draws read only stream 0, from streamVbo_ at base 0. The data's position in
      // that buffer is reached through the first-vertex argument of the draw, not the pointer.
      if (a.stream != 0) return false;
      buffer = streamVbo_;
      base = 0;
      stride = static_cast<GLsizei>(userStride);
    } else {
      const StreamBinding& s = state_.streams[a.stream];
      // A declaration that reads an unbound stream fails the draw.
      if (!s.buffer) return false;
      BufferStore* store = &static_cast<VertexBuffer*>(s.buffer)->store;
      buffer = PrepareBuffer(store, GL_ARRAY_BUFFER);
      // Each distinct store is recorded once, so the fast path above can check all of them next
      // time.
      if (std::find(inputStores_, inputStores_ + inputStoreCount_, store) == inputStores_ + inputStoreCount_)
        inputStores_[inputStoreCount_++] = store;
      base = s.offset;
      stride = static_cast<GLsizei>(s.stride);
    }
    uintptr_t offset = base + a.offset;
    AttribBinding& b = attribs_[a.location];
    // The pointer is respecified only when buffer, offset, stride or type differ from what this
    // location last received.
    if (b.buffer != buffer || b.offset != offset || b.stride != stride || b.type != a.type) {
      BindArrayBuffer(buffer);
      AttribFormat f = AttribGl(a.type);
      glVertexAttribPointer(a.location, f.size, f.type, f.normalized, stride, reinterpret_cast<const void*>(offset));
      b = {buffer, offset, stride, a.type};
    }
    wanted |= 1u << a.location;
  }
  // change holds the locations whose enable must flip. For example, enabled 0b0111 and wanted
  // 0b1011 give 0b1100: location 3 is enabled and location 2 disabled.
  uint32_t change = wanted ^ enabledAttribs_;
  for (int i = 0; change; ++i, change >>= 1) {
    if (!(change & 1)) continue;
    if (wanted & (1u << i))
      glEnableVertexAttribArray(i);
    else
      glDisableVertexAttribArray(i);
  }
  enabledAttribs_ = wanted;
  // A user-vertex draw is never steady, because streamVbo_'s contents move with every such draw.
  inputSteady_ = !userVertices;
  return true;
}

// Appends data to a streaming buffer and returns the byte offset where it landed. *cursor and
// *capacity are the caller's per-buffer bookkeeping.
UINT GlDevice::StreamWrite(GLenum target, GLuint buffer, size_t* cursor, size_t* capacity, const void* data,
                           size_t size, size_t align) {
  if (target == GL_ARRAY_BUFFER)
    BindArrayBuffer(buffer);
  else
    BindElementBuffer(buffer);
  // Rounds the cursor up to the alignment. For example, cursor 100 with align 32 gives 128.
  size_t offset = (*cursor + align - 1) / align * align;
  if (offset + size > *capacity) {
    // Orphan the storage: draws still reading the old one keep it.
    size_t grow = *capacity ? *capacity : (size_t{4} << 20);
    while (grow < size) grow *= 2;
    glBufferData(target, static_cast<GLsizeiptr>(grow), nullptr, GL_STREAM_DRAW);
    *capacity = grow;
    offset = 0;
  }
  // Writing unsynchronized relies on the range lying beyond the cursor, or in freshly orphaned
  // storage, which earlier draws have not read.
  void* p = glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                             GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
  if (p) {
    std::memcpy(p, data, size);
    glUnmapBuffer(target);
  } else {
    // If mapping fails, the same bytes are uploaded with glBufferSubData.
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
  }
  *cursor = offset + size;
  return static_cast<UINT>(offset);
}

// ---- Programs and uniforms ----

void GlDevice::UpdateLights() {
  // The enabled list is rebuilt only when lights are dirty, in the iteration order of
  // state_.lights, and stops at kMaxLights. Eye-space positions and directions are recomputed only
  // when the lights or the view generation change.
  if (dirty_ & kDirtyLights) {
    enabledLights_.clear();
    enabledLightTypes_.clear();
    for (const auto& entry : state_.lights) {
      if (!entry.second.enabled) continue;
      if (enabledLights_.size() == static_cast<size_t>(kMaxLights)) break;
      enabledLights_.push_back(&entry.second);
      enabledLightTypes_.push_back(entry.second.light.Type);
    }
  }
  if (derivedLights_ == genLights_ && derivedLightsView_ == genView_) return;
  const float* v = &state_.transforms[kTransView]._11;
  for (size_t i = 0; i < enabledLights_.size(); ++i) {
    const D3DLIGHT9& l = enabledLights_[i]->light;
    const D3DVECTOR& p = l.Position;
    const D3DVECTOR& d = l.Direction;
    for (int c = 0; c < 3; ++c) {
      // Uses the row-vector convention, p × V. The position takes the translation row (w = 1); the
      // direction does not (w = 0).
      lightPos_[i][c] = p.x * v[0 * 4 + c] + p.y * v[1 * 4 + c] + p.z * v[2 * 4 + c] + v[3 * 4 + c];
      lightDir_[i][c] = d.x * v[0 * 4 + c] + d.y * v[1 * 4 + c] + d.z * v[2 * 4 + c];
    }
    float len = std::sqrt(lightDir_[i][0] * lightDir_[i][0] + lightDir_[i][1] * lightDir_[i][1] +
                          lightDir_[i][2] * lightDir_[i][2]);
    // A zero-length direction stays zero instead of dividing by zero.
    if (len > 0)
      for (float& c : lightDir_[i]) c /= len;
  }
  derivedLights_ = genLights_;
  derivedLightsView_ = genView_;
}

// Direct3D's fixed-function clip planes are in world space; the programs clip in eye space, so
// each plane moves by the inverse view: a point x kept by p (x . p >= 0) is kept in eye space
// by V^-1 p.
void GlDevice::UpdateClipPlanes() {
  if (derivedClip_ == genClipPlanes_ && derivedClipView_ == genView_) return;
  float inverse[16];
  // A singular view falls back to the identity, leaving the planes as they were set.
  if (!Invert(&state_.transforms[kTransView]._11, inverse)) SetIdentity(reinterpret_cast<D3DMATRIX*>(inverse));
  for (int p = 0; p < kMaxClipPlanes; ++p)
    for (int j = 0; j < 4; ++j) {
      const float* w = state_.clipPlanes[p].data();
      // Eye-space plane component j is row j of the inverse dotted with the world plane. With an
      // identity view the planes come out unchanged.
      eyeClipPlanes_[p][j] = inverse[j * 4 + 0] * w[0] + inverse[j * 4 + 1] * w[1] + inverse[j * 4 + 2] * w[2] +
                             inverse[j * 4 + 3] * w[3];
    }
  derivedClip_ = genClipPlanes_;
  derivedClipView_ = genView_;
}

void GlDevice::UpdateWorldView(int count) {
  // Results are reused while the world and view generations match and at least count matrices were
  // built, so a smaller blend count needs no recomputation.
  if (derivedWorld_ == genWorld_ && derivedView_ == genView_ && derivedWorldCount_ >= count) return;
  const float* view = &state_.transforms[kTransView]._11;
  for (int i = 0; i < count; ++i) {
    // World_i × View, row-major, so a row vector goes through world space and then view space.
    Multiply(&state_.transforms[kTransWorld0 + i]._11, view, worldView_[i]);
    NormalMatrix(worldView_[i], normalMatrix_[i]);
  }
  derivedWorld_ = genWorld_;
  derivedView_ = genView_;
  derivedWorldCount_ = count;
}

GlProgram* GlDevice::SelectProgram() {
  // An effect that supplies its own vertex stage uses its whole program, ignoring the
  // fixed-function key. An effect with no GL program yields null and the draw fails.
  if (program_ && program_->hasVertex) return program_->gl ? EffectWhole(program_, PlainPixels(state_.rs)) : nullptr;
  const uint32_t keyed = kDirtyRenderStates | kDirtyStageStates | kDirtyTextures | kDirtyVertexFormat | kDirtyLights |
                         kDirtyProgram;
  // The last program is reused while no state that feeds the key has changed.
  if (haveKey_ && !(dirty_ & keyed)) return current_;
  bool cube[kMaxStages];
  for (int s = 0; s < kMaxStages; ++s)
    cube[s] = state_.textures[s] && state_.textures[s]->GetType() == D3DRTYPE_CUBETEXTURE;
  UpdateLights();
  BuildFfKey(state_, *layout_, cube, enabledLightTypes_.data(), static_cast<int>(enabledLightTypes_.size()),
             program_ != nullptr, &currentKey_);
  // The key records clip control because the generated programs differ with it.
  currentKey_.clipControl = clipControl_ ? 1 : 0;
  haveKey_ = true;
  // An effect with only a pixel stage gets a variant that pairs it with fixed-function vertex work
  // from the key. Without an effect, the fixed-function program for the key is used.
  current_ = program_ ? (program_->gl ? EffectVariant(program_, currentKey_, nullptr, PlainPixels(state_.rs)) : nullptr)
                      : FfProgram(currentKey_);
  return current_;
}

// Each program remembers the generation of every state group it last received, such as gView and
// gRs. Switching programs therefore re-uploads only what changed since that program last ran. GL
// ignores uniform calls at location -1, so groups a program lacks cost only the call.
void GlDevice::ApplyDeviceUniforms(GlProgram* p) {
  bool viewChanged = p->gView != genView_;
  // Fog reads the render states and, for its per-pixel depth, the kind of projection.
  if ((p->fog >= 0 || p->fogColor >= 0 || p->fogMode >= 0) && (p->gRs != genRenderStates_ || p->gProj != genProj_)) {
    const DWORD* rs = state_.rs;
    const D3DMATRIX& proj = state_.transforms[kTransProj];
    // A perspective projection fogs by the eye distance w, an affine one by the buffer's z.
    const bool useW = !(proj._14 == 0.0f && proj._24 == 0.0f && proj._34 == 0.0f && proj._44 == 1.0f);
    glUniform4f(p->fog, FloatState(rs[D3DRS_FOGSTART]), FloatState(rs[D3DRS_FOGEND]), FloatState(rs[D3DRS_FOGDENSITY]),
                useW ? 1.0f : 0.0f);
    float c[4];
    ColorOf(rs[D3DRS_FOGCOLOR], c);
    glUniform4fv(p->fogColor, 1, c);
    glUniform1i(p->fogMode, FogModeOf(rs));
  }
  // Programs with their own vertex stage get the world-space planes as set. Fixed-function
  // programs get eye-space planes, which also depend on the view.
  if (p->clipPlane >= 0 && (p->gClip != genClipPlanes_ || (!p->ownVertex && viewChanged))) {
    if (p->ownVertex) {
      static_assert(sizeof state_.clipPlanes == kMaxClipPlanes * 4 * sizeof(float), "planes are packed");
      glUniform4fv(p->clipPlane, kMaxClipPlanes, state_.clipPlanes[0].data());
    } else {
      UpdateClipPlanes();
      glUniform4fv(p->clipPlane, kMaxClipPlanes, eyeClipPlanes_[0]);
    }
    p->gClip = genClipPlanes_;
  }
  if (p->worldView >= 0 && (viewChanged || p->gWorld != genWorld_)) {
    UpdateWorldView(p->worldMatrices);
    glUniformMatrix4fv(p->worldView, p->worldMatrices, GL_TRUE, worldView_[0]);
    glUniformMatrix3fv(p->normalMatrix, p->worldMatrices, GL_TRUE, normalMatrix_[0]);
  }
  // The world generation is recorded even for programs without world matrices, so they do not
  // recheck it.
  p->gWorld = genWorld_;
  if (p->numLights && (viewChanged || p->gLights != genLights_)) {
    UpdateLights();
    float diffuse[kMaxLights][4], specular[kMaxLights][4], ambient[kMaxLights][4];
    float att[kMaxLights][4], spot[kMaxLights][4];
    int n = p->numLights;
    for (int i = 0; i < n && i < static_cast<int>(enabledLights_.size()); ++i) {
      const D3DLIGHT9& l = enabledLights_[i]->light;
      std::memcpy(diffuse[i], &l.Diffuse, sizeof diffuse[i]);
      std::memcpy(specular[i], &l.Specular, sizeof specular[i]);
      std::memcpy(ambient[i], &l.Ambient, sizeof ambient[i]);
      att[i][0] = l.Attenuation0;
      att[i][1] = l.Attenuation1;
      att[i][2] = l.Attenuation2;
      att[i][3] = l.Range;
      // The spot cone is stored as cosines of the half angles. For example, Phi of π/2 gives
      // cos(π/4) ≈ 0.707 for the outer cone.
      spot[i][0] = std::cos(l.Theta * 0.5f);
      spot[i][1] = std::cos(l.Phi * 0.5f);
      spot[i][2] = l.Falloff;
      spot[i][3] = 0.0f;
    }
    glUniform3fv(p->lightPos, n, lightPos_[0]);
    glUniform3fv(p->lightDir, n, lightDir_[0]);
    glUniform4fv(p->lightDiffuse, n, diffuse[0]);
    glUniform4fv(p->lightSpecular, n, specular[0]);
    glUniform4fv(p->lightAmbient, n, ambient[0]);
    glUniform4fv(p->lightAtt, n, att[0]);
    glUniform4fv(p->lightSpot, n, spot[0]);
  }
  p->gLights = genLights_;
  p->gView = genView_;
  if (p->gProj != genProj_) {
    glUniformMatrix4fv(p->proj, 1, GL_TRUE, &state_.transforms[kTransProj]._11);
    p->gProj = genProj_;
  }
  if (p->gTex != genTexMatrices_) {
    // The eight texture matrices are contiguous from kTransTex0 and go up as one array.
    if (p->texMatrix >= 0) glUniformMatrix4fv(p->texMatrix, 8, GL_TRUE, &state_.transforms[kTransTex0]._11);
    p->gTex = genTexMatrices_;
  }
  if (p->gViewport != genViewport_) {
    const D3DVIEWPORT9& vp = state_.viewport;
    float w = static_cast<float>(vp.Width), h = static_cast<float>(vp.Height);
    // The viewport origin and a 2/size scale. For example, 800x600 gives 0.0025 and about 0.00333.
    glUniform4f(p->viewport, static_cast<float>(vp.X), static_cast<float>(vp.Y), 2.0f / w, 2.0f / h);
    // Direct3D samples pixels at their integer coordinates, GL at the half: move everything by
    // half a pixel right and down, a hair less so edges on whole pixels never touch a pixel
    // centre and fall the way Direct3D's top-left rule puts them.
    glUniform4f(p->clipAdjust, 2.0f * kPixelShift / w, -2.0f * kPixelShift / h, 0.0f, 0.0f);
    p->gViewport = genViewport_;
  }
  if (p->gMaterial != genMaterial_) {
    const D3DMATERIAL9& m = state_.material;
    glUniform4fv(p->matDiffuse, 1, &m.Diffuse.r);
    glUniform4fv(p->matAmbient, 1, &m.Ambient.r);
    glUniform4fv(p->matSpecular, 1, &m.Specular.r);
    glUniform4fv(p->matEmissive, 1, &m.Emissive.r);
    glUniform1f(p->matPower, m.Power);
    p->gMaterial = genMaterial_;
  }
  if (p->gRs != genRenderStates_) {
    const DWORD* rs = state_.rs;
    float c[4];
    ColorOf(rs[D3DRS_AMBIENT], c);
    glUniform4fv(p->globalAmbient, 1, c);
    ColorOf(rs[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(p->tfactor, 1, c);
    // With alpha testing off, the program receives a fixed 8 instead of the stored function. The
    // reference is its low byte as a float from 0 to 255.
    glUniform1i(p->alphaFunc, rs[D3DRS_ALPHATESTENABLE] ? static_cast<GLint>(rs[D3DRS_ALPHAFUNC]) : 8);
    glUniform1f(p->alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
    glUniform1i(p->flatShade, rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0);
    p->gRs = genRenderStates_;
  }
}

// Each ProgramUniform carries a generation, and userApplied remembers the last one uploaded to
// this variant, so only changed values go to GL. A generation of 0 is skipped. A uniform the
// variant lacks (location -1) still records its generation so it is not rechecked.
void GlDevice::ApplyProgramUniforms(GlProgram* p) {
  D3D9Program* prog = program_;
  for (size_t i = 0; i < prog->uniforms.size() && i < p->userLocations.size(); ++i) {
    const ProgramUniform& u = prog->uniforms[i];
    if (u.gen == 0 || p->userApplied[i] == u.gen) continue;
    p->userApplied[i] = u.gen;
    GLint loc = p->userLocations[i];
    if (loc < 0) continue;
    if (u.kind == ProgramUniform::Sampler) {
      // A sampler uniform holds its stage number, and BindTextures binds that stage's texture on
      // the unit of the same number.
      glUniform1i(loc, static_cast<GLint>(u.stage));
      continue;
    }
    int per = u.components;
    if (u.kind == ProgramUniform::Int) {
      // A partly given last element is filled with zeros (in a scratch buffer, kept between draws).
      const int* data = u.ints.data();
      // Elements round up. For example, 6 ints with 4 per element give n = 2, padded to 8 with
      // zeros.
      int n = static_cast<int>((u.ints.size() + per - 1) / per);
      if (u.ints.size() % per) {
        scratchInts_.assign(u.ints.begin(), u.ints.end());
        scratchInts_.resize(static_cast<size_t>(n * per), 0);
        data = scratchInts_.data();
      }
      if (per == 1)
        glUniform1iv(loc, n, data);
      else if (per == 2)
        glUniform2iv(loc, n, data);
      else if (per == 3)
        glUniform3iv(loc, n, data);
      else
        glUniform4iv(loc, n, data);
      continue;
    }
    const float* data = u.floats.data();
    int n = static_cast<int>((u.floats.size() + per - 1) / per);
    if (u.floats.size() % per) {
      scratchFloats_.assign(u.floats.begin(), u.floats.end());
      scratchFloats_.resize(static_cast<size_t>(n * per), 0.0f);
      data = scratchFloats_.data();
    }
    // Matrices are row-major and uploaded with transpose. 16 components make a 4x4; any other
    // count is sent as 3x3.
    if (u.kind == ProgramUniform::Matrix) {
      if (per == 16)
        glUniformMatrix4fv(loc, n, GL_TRUE, data);
      else
        glUniformMatrix3fv(loc, n, GL_TRUE, data);
    } else if (per == 1) {
      glUniform1fv(loc, n, data);
    } else if (per == 2) {
      glUniform2fv(loc, n, data);
    } else if (per == 3) {
      glUniform3fv(loc, n, data);
    } else {
      glUniform4fv(loc, n, data);
    }
  }
}

// ---- Texture stages ----

GLuint GlDevice::SamplerFor(DWORD stage) {
  // A per-stage bit in samplersValid_ caches the stage's sampler until PrepareDraw clears the bits
  // when samplers are dirty. Stages with equal state share one GL sampler through samplers_.
  if (samplersValid_ & (1u << stage)) return stageSampler_[stage];
  const DWORD* s = state_.samp[stage];
  // Bits 0–5 hold the three filters (2 bits each), 6–14 the three address modes (3 bits each),
  // 15–22 the max mip level, and 32–63 the border colour. Only the masked bits reach the key.
  uint64_t key = (s[D3DSAMP_MINFILTER] & 3) | (s[D3DSAMP_MAGFILTER] & 3) << 2 | (s[D3DSAMP_MIPFILTER] & 3) << 4 |
                 (uint64_t(s[D3DSAMP_ADDRESSU] & 7) << 6) | (uint64_t(s[D3DSAMP_ADDRESSV] & 7) << 9) |
                 (uint64_t(s[D3DSAMP_ADDRESSW] & 7) << 12) | (uint64_t(s[D3DSAMP_MAXMIPLEVEL] & 0xFF) << 15) |
                 (uint64_t(s[D3DSAMP_BORDERCOLOR]) << 32);
  samplersValid_ |= 1u << stage;
  auto it = samplers_.find(key);
  if (it != samplers_.end()) return stageSampler_[stage] = it->second;
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  // LINEAR or any higher filter samples linearly.
  bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  GLenum minFilter;
  switch (s[D3DSAMP_MIPFILTER]) {
    case D3DTEXF_POINT: minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    // Without a mip filter, minification uses only the base level.
    case D3DTEXF_NONE: minFilter = minLinear ? GL_LINEAR : GL_NEAREST; break;
    default: minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
  }
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  auto address = [&](DWORD a) -> GLint {
    switch (a) {
      case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
      case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
      case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
      case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;  // draws without it are refused
      default: return GL_REPEAT;
    }
  };
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address(s[D3DSAMP_ADDRESSU]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address(s[D3DSAMP_ADDRESSV]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, address(s[D3DSAMP_ADDRESSW]));
  float border[4];
  ColorOf(s[D3DSAMP_BORDERCOLOR], border);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  // D3DSAMP_MAXMIPLEVEL becomes GL's minimum LOD. For example, 2 keeps sampling away from levels 0
  // and 1.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
  samplers_.emplace(key, sampler);
  return stageSampler_[stage] = sampler;
}

bool GlDevice::BindTextures() {
  // A fixed-function draw after one that bound its stages, with nothing those bindings read
  // changed since: the units hold them already unless a texture's contents or LOD moved.
  // PrepareTargets has taken the targets' bit already: the target is compared instead.
  Surface* color = RenderTarget();
  // A texture target's container is recorded; any other target leaves null, which no texture's
  // store equals.
  const TextureStore* target = color && color->kind == SurfaceKind::TextureLevel ? color->container : nullptr;
  const uint32_t bindingReads = kDirtyTextures | kDirtySamplers | kDirtyStageStates | kDirtyRenderStates |
                                kDirtyVertexFormat | kDirtyLights | kDirtyProgram;
  if (!program_ && texturesSteady_ && target == texturesTarget_ && !(dirty_ & bindingReads)) {
    bool current = true;
    for (int i = 0; i < boundStoreCount_ && current; ++i) {
      const TextureStore* t = boundStores_[i];
      current = t->glName && t->contentGen.load(std::memory_order_acquire) == t->uploadedGen &&
                t->lod.load(std::memory_order_relaxed) == t->glBaseLevel;
    }
    if (current) return true;
  }
  texturesSteady_ = false;
  boundStoreCount_ = 0;
  texturesTarget_ = target;
  // The stages the program samples: the fixed-function stages that read a texture, or the
  // stages of an effect program's samplers.
  bool built = true;
  auto bindStage = [&](int stage, bool wantCube) {
    IDirect3DBaseTexture9* t = state_.textures[stage];
    // Sampling the texture being drawn into is undefined on Direct3D 9 and a feedback loop in GL:
    // the stage reads as having no texture.
    if (t && target && StoreOf(t) == target) {
      // The message is printed once per texture serial, and again only after another texture has
      // triggered it.
      if (feedbackLogged_ != SerialOf(t)) {
        feedbackLogged_ = SerialOf(t);
        std::fprintf(stderr, "kz d3d9: stage %d samples the render target it draws into; read as no texture\n", stage);
      }
      t = nullptr;
    }
    // Without the GL driver's mirror-clamp addressing (the caps leave MIRRORONCE out) a stage that
    // asks for it is not drawn.
    const DWORD* samp = state_.samp[stage];
    if (!mirrorClamp_ &&
        (samp[D3DSAMP_ADDRESSU] == D3DTADDRESS_MIRRORONCE || samp[D3DSAMP_ADDRESSV] == D3DTADDRESS_MIRRORONCE ||
         samp[D3DSAMP_ADDRESSW] == D3DTADDRESS_MIRRORONCE))
      built = false;
    // A stage without a texture samples a 1-pixel white 2D or cube texture, whichever type the
    // program expects there.
    bool cube = t ? t->GetType() == D3DRTYPE_CUBETEXTURE : wantCube;
    TextureStore* store = t ? StoreOf(t) : nullptr;
    if (store && boundStoreCount_ < kMaxStages) boundStores_[boundStoreCount_++] = store;
    GLuint name = store ? PrepareTexture(store) : (cube ? whiteCube_ : white2D_);
    BindUnit(stage, cube, name);
    GLuint sampler = SamplerFor(static_cast<DWORD>(stage));
    if (boundSampler_[stage] != sampler) {
      glBindSampler(static_cast<GLuint>(stage), sampler);
      boundSampler_[stage] = sampler;
    }
  };
  if (program_) {
    for (const ProgramUniform& u : program_->uniforms)
      if (u.kind == ProgramUniform::Sampler) bindStage(static_cast<int>(u.stage), u.components == 6);
    return built;
  }
  // Only stages whose colour or alpha arguments read D3DTA_TEXTURE are bound. Other units keep
  // whatever they held.
  for (int s = 0; s < currentKey_.numStages; ++s) {
    const FfStage& st = currentKey_.stage[s];
    if (st.colorArg1 == D3DTA_TEXTURE || st.colorArg2 == D3DTA_TEXTURE || st.alphaArg1 == D3DTA_TEXTURE ||
        st.alphaArg2 == D3DTA_TEXTURE)
      bindStage(s, st.cube != 0);
  }
  texturesSteady_ = built;
  return built;
}

// ---- Draws ----

bool GlDevice::PrepareDraw(bool userVertices, UINT userStride) {
  // The order matters. Raster state reads the depth surface the targets chose. SelectProgram reads
  // layout_, set by ApplyVertexInput. Clipping needs the chosen program. Uniforms go to the
  // program just bound. BindTextures reads the key. dirty_ is cleared only when every step
  // succeeds, so a failed draw leaves its flags for the next one.
  if (!PrepareTargets()) return false;
  if (dirty_ & kDirtySamplers) samplersValid_ = 0;
  // The depth bias's units follow the depth surface's format.
  Surface* depth = DepthStencil();
  const int depthBits = depth && depth->desc.Format == D3DFMT_D16 ? 16 : 24;
  // Raster state is reapplied when the depth surface's bit count changes, since the bias units
  // follow it.
  if ((dirty_ & kDirtyRenderStates) || !rasterKnown_ || depthBits != raster_.depthBits) ApplyRaster();
  if (!ApplyVertexInput(userVertices, userStride)) return false;
  GlProgram* p = SelectProgram();
  if (!p) return false;
  ApplyClipping(p->ownVertex || currentKey_.clipPlanes);
  UseProgramObject(p->program);
  ApplyDeviceUniforms(p);
  if (program_) ApplyProgramUniforms(p);
  if (!BindTextures()) return false;
  dirty_ = 0;
  return true;
}

namespace {
bool IsLine(D3DPRIMITIVETYPE type) { return type == D3DPT_LINELIST || type == D3DPT_LINESTRIP; }
}  // namespace

// With D3DRS_LASTPIXEL set, each line's final vertex is drawn again as a point. A line list marks
// vertices 1, 3, 5…; for example, first 10 with n = 6 gives points 11, 13, 15. A strip marks only
// first+n-1, as its inner joints start the next segment.
void GlDevice::LastPixelsDraw(D3DPRIMITIVETYPE type, GLint first, GLsizei n) {
  if (!IsLine(type) || !state_.rs[D3DRS_LASTPIXEL] || n < 2) return;
  lastFirsts_.clear();
  lastCounts_.clear();
  if (type == D3DPT_LINESTRIP) {
    lastFirsts_.push_back(first + n - 1);
  } else {
    for (GLint v = 1; v < n; v += 2) lastFirsts_.push_back(first + v);
  }
  lastCounts_.assign(lastFirsts_.size(), 1);
  glMultiDrawArrays(GL_POINTS, lastFirsts_.data(), lastCounts_.data(), static_cast<GLsizei>(lastFirsts_.size()));
}

// The same end points, taken as byte offsets into the index buffer. For example, 16-bit indices at
// offset 100 with a list of n = 4 give 102 and 106.
void GlDevice::LastPixelsDrawIndexed(D3DPRIMITIVETYPE type, uintptr_t offset, GLsizei n, GLenum indexType, GLint base) {
  if (!IsLine(type) || !state_.rs[D3DRS_LASTPIXEL] || n < 2) return;
  const uintptr_t size = indexType == GL_UNSIGNED_INT ? 4 : 2;
  lastOffsets_.clear();
  if (type == D3DPT_LINESTRIP) {
    lastOffsets_.push_back(reinterpret_cast<const void*>(offset + (n - 1) * size));
  } else {
    for (GLsizei i = 1; i < n; i += 2) lastOffsets_.push_back(reinterpret_cast<const void*>(offset + i * size));
  }
  lastCounts_.assign(lastOffsets_.size(), 1);
  lastBases_.assign(lastOffsets_.size(), base);
  glMultiDrawElementsBaseVertex(GL_POINTS, lastCounts_.data(), indexType, lastOffsets_.data(),
                                static_cast<GLsizei>(lastOffsets_.size()), lastBases_.data());
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
  UINT n = VertexCount(type, count);
  // A zero count succeeds without drawing. An unknown primitive type is invalid.
  if (count == 0 || n == 0) return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  if (FAILED(DrawRulesCheck()) || FAILED(VertexBufferDrawCheck(start, n))) return D3DERR_INVALIDCALL;
  // A lost device accepts draws and draws nothing.
  if (lost_ != Lost::None) return D3D_OK;
  if (!Ready()) return D3DERR_INVALIDCALL;
  BufferSamplesEnsure(type, static_cast<INT>(start), n);
  if (!PrepareDraw(false, 0)) return D3DERR_INVALIDCALL;
  glDrawArrays(PrimitiveGl(type), static_cast<GLint>(start), static_cast<GLsizei>(n));
  LastPixelsDraw(type, static_cast<GLint>(start), static_cast<GLsizei>(n));
  return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT count) {
  if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
  UINT n = VertexCount(type, count);
  if (count == 0 || n == 0) return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  if (FAILED(DrawRulesCheck()) || FAILED(IndexedBufferDrawCheck(base, minIndex, numVertices, startIndex, n)))
    return D3DERR_INVALIDCALL;
  if (lost_ != Lost::None) return D3D_OK;
  IndexBuffer* ib = static_cast<IndexBuffer*>(state_.indices);
  if (!ib) return D3DERR_INVALIDCALL;
  UINT size = ib->format == D3DFMT_INDEX32 ? 4 : 2;
  // The sum is taken in 64 bits. For example, a 1000-byte 16-bit buffer holds 500 indices, so
  // startIndex 498 with n = 3 reaches 501 and is refused.
  if (static_cast<uint64_t>(startIndex) + n > ib->store.size / size) return D3DERR_INVALIDCALL;
  if (!Ready()) return D3DERR_INVALIDCALL;
  BufferSamplesEnsure(type, base + static_cast<INT>(minIndex), numVertices);
  if (!PrepareDraw(false, 0)) return D3DERR_INVALIDCALL;
  // Binding the element buffer stores it in the VAO that ResetCache bound.
  BindElementBuffer(PrepareBuffer(&ib->store, GL_ELEMENT_ARRAY_BUFFER));
  glDrawElementsBaseVertex(PrimitiveGl(type), static_cast<GLsizei>(n), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * size), base);
  LastPixelsDrawIndexed(type, static_cast<uintptr_t>(startIndex) * size, static_cast<GLsizei>(n),
                        size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, base);
  return D3D_OK;
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
  UINT n = VertexCount(type, count);
  if (!data || stride == 0 || (count && n == 0)) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  if (FAILED(DrawRulesCheck())) return D3DERR_INVALIDCALL;
  if (lost_ != Lost::None) return D3D_OK;
  if (!Ready()) return D3DERR_INVALIDCALL;
  const SampleRoute route = SamplesRoute(type, count, data, n, stride);
  // StreamWrite binds through the cached bind helpers, whose shadows ResetCache must set up first.
  if (!cacheValid_) ResetCache();
  // The copy is aligned to the stride, so its offset is a whole vertex index. For example, stride
  // 24 with cursor 100 lands at 120, which is first vertex 5.
  UINT offset = StreamWrite(GL_ARRAY_BUFFER, streamVbo_, &streamVboCursor_, &streamVboSize_, data,
                            static_cast<size_t>(n) * stride, stride);
  if (!PrepareDraw(true, stride)) return D3DERR_INVALIDCALL;
  // RoutePass decides, from the route SamplesRoute chose, how many passes repeat the draw.
  for (int pass = 0; RoutePass(route, pass); ++pass) {
    glDrawArrays(PrimitiveGl(type), static_cast<GLint>(offset / stride), static_cast<GLsizei>(n));
    LastPixelsDraw(type, static_cast<GLint>(offset / stride), static_cast<GLsizei>(n));
  }
  SetStreamValue(0, nullptr, 0, 0);  // as Direct3D does after a draw from user memory
  // The dirty bit raised by the reset is dropped. The next draw still rebuilds its input, because
  // a user-vertex draw leaves inputSteady_ false.
  dirty_ &= ~kDirtyStreams;
  return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                         const void* indices, D3DFORMAT format, const void* vertices, UINT stride) {
  if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
  UINT n = VertexCount(type, count);
  if (!indices || !vertices || stride == 0 || (count && n == 0) ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  if (FAILED(DrawRulesCheck()) || FAILED(IndexedUserDrawCheck(indices, format, n, minIndex, numVertices)))
    return D3DERR_INVALIDCALL;
  if (lost_ != Lost::None) return D3D_OK;
  if (!Ready()) return D3DERR_INVALIDCALL;
  // Never a whole-pixel draw: the samples it may touch are made, and it draws once.
  SamplesRoute(type, 0, static_cast<const uint8_t*>(vertices) + static_cast<size_t>(minIndex) * stride, numVertices,
               stride);
  if (!cacheValid_) ResetCache();
  UINT size = format == D3DFMT_INDEX32 ? 4 : 2;
  // Vertices from 0 up to minIndex+numVertices are copied, so the indices address the copy
  // directly with the base vertex at voffset/stride.
  UINT voffset = StreamWrite(GL_ARRAY_BUFFER, streamVbo_, &streamVboCursor_, &streamVboSize_, vertices,
                             static_cast<size_t>(minIndex + numVertices) * stride, stride);
  if (!PrepareDraw(true, stride)) return D3DERR_INVALIDCALL;
  // Indices are written after PrepareDraw, with 4-byte alignment. StreamWrite binds streamIbo_
  // into the VAO as the element buffer.
  UINT ioffset = StreamWrite(GL_ELEMENT_ARRAY_BUFFER, streamIbo_, &streamIboCursor_, &streamIboSize_, indices,
                             static_cast<size_t>(n) * size, 4);
  glDrawElementsBaseVertex(PrimitiveGl(type), static_cast<GLsizei>(n), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(ioffset)),
                           static_cast<GLint>(voffset / stride));
  LastPixelsDrawIndexed(type, ioffset, static_cast<GLsizei>(n), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                        static_cast<GLint>(voffset / stride));
  SetStreamValue(0, nullptr, 0, 0);
  // As with the vertex stream, the indices are unset after a draw from user memory, and their
  // dirty bit is dropped with the stream's.
  SetIndicesValue(nullptr);
  dirty_ &= ~(kDirtyStreams | kDirtyIndices);
  return D3D_OK;
}

}  // namespace kzd3d9

// Fixed-function emulation: keys from the device state and the GLSL they stand for.
//
// Conventions shared by every program of the device:
// - matrices arrive transposed, so in GLSL `v * M` is Direct3D's row-vector product;
// - the vertex stage ends in Direct3D clip space and kz_Finish maps it to GL: the pixel-centre
//   offset (kz_ClipAdjust.xy, in NDC units), and the y flip and z remap when the GL driver has no
//   clip control;
// - the pixel stage ends with fog (kz_FogColor blended in by the factor f: 1 keeps the colour) and
//   the alpha test of the render states (kz_AlphaTest);
// - user clip planes arrive in eye space for the fixed-function stage (the device moves Direct3D's
//   world-space planes there) and in Direct3D clip space for an external vertex program.
#include "d3d9/d3d9_ffp.h"

#include <cstdio>
#include <cstring>

namespace kzd3d9 {

namespace {

// SELECTARG1 reads only the first argument, SELECTARG2 only the second, DISABLE neither, and every
// other operation both.
bool UsesArg(DWORD op, int which) {
  if (op == D3DTOP_SELECTARG1) return which == 1;
  if (op == D3DTOP_SELECTARG2) return which == 2;
  return op != D3DTOP_DISABLE;
}

// What the key holds of a stage's operation and arguments. The draw rules refuse a draw whose
// active stages ask for what is not built (FfStagesBuilt), so the fallbacks here (modulate, the
// argument's register without its modifiers) never reach a draw.
uint8_t NormalizeOp(DWORD op) {
  switch (op) {
    case D3DTOP_DISABLE:
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
    case D3DTOP_MODULATE:
    case D3DTOP_ADD: return static_cast<uint8_t>(op);
    default: return D3DTOP_MODULATE;
  }
}

// Keeps only the register-select bits and drops any modifier bits.
uint8_t NormalizeArg(DWORD arg) { return static_cast<uint8_t>(arg & D3DTA_SELECTMASK); }

// The same five operations NormalizeOp keeps as themselves.
bool OpBuilt(DWORD op) {
  return op == D3DTOP_DISABLE || op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE ||
         op == D3DTOP_ADD;
}

// An argument is built when it has no modifier bits and names a register no higher than
// D3DTA_SPECULAR, which are the registers ArgExpr writes.
bool ArgBuilt(DWORD arg) { return (arg & ~static_cast<DWORD>(D3DTA_SELECTMASK)) == 0 && arg <= D3DTA_SPECULAR; }

// The upper 16 bits carry the generation mode; the set index in the low bits is not checked here.
bool TexGenBuilt(DWORD texCoordIndex) {
  const DWORD mode = texCoordIndex & 0xFFFF0000u;
  return mode == D3DTSS_TCI_PASSTHRU || mode == D3DTSS_TCI_CAMERASPACENORMAL ||
         mode == D3DTSS_TCI_CAMERASPACEPOSITION || mode == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
}

// A texture argument counts only when the stage's operation reads it: colour arg1 = TEXTURE under
// SELECTARG2 does not. The operations are normalised first, so an unsupported one counts as
// modulate, which reads both.
bool StageReadsTexture(const DWORD* t) {
  DWORD cop = NormalizeOp(t[D3DTSS_COLOROP]);
  DWORD aop = NormalizeOp(t[D3DTSS_ALPHAOP]);
  auto tex = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  return (UsesArg(cop, 1) && tex(t[D3DTSS_COLORARG1])) || (UsesArg(cop, 2) && tex(t[D3DTSS_COLORARG2])) ||
         (UsesArg(aop, 1) && tex(t[D3DTSS_ALPHAARG1])) || (UsesArg(aop, 2) && tex(t[D3DTSS_ALPHAARG2]));
}

// The end of every vertex stage: Direct3D clip space to GL's.
std::string Finish(bool clipControl) {
  std::string s =
      "uniform vec4 kz_ClipAdjust;\n"
      "void kz_Finish(vec4 clip) {\n"
      "  clip.xy += kz_ClipAdjust.xy * clip.w;\n";
  // The offset is scaled by w so that after the divide it moves the vertex by kz_ClipAdjust in
  // NDC. Without clip control, y is flipped and z goes from Direct3D's 0 .. w to GL's -w .. w: z =
  // 0 becomes -w and z = w stays w.
  if (!clipControl) s += "  clip.y = -clip.y;\n  clip.z = 2.0 * clip.z - clip.w;\n";
  s += "  gl_Position = clip;\n}\n";
  return s;
}

// The alpha is clamped and rounded to a whole step of 0 .. 255 before comparing, so 0.5 becomes
// floor(127.5 + 0.5) = 128. kz_AlphaFunc 8 returns at once, 1 discards every fragment, and a value
// outside 1 .. 8 passes.
const char* kAlphaTest =
    "uniform int kz_AlphaFunc;\n"
    "uniform float kz_AlphaRef;\n"
    "void kz_AlphaTest(float alpha) {\n"
    "  if (kz_AlphaFunc == 8) return;\n"
    "  float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
    "  bool pass;\n"
    "  if (kz_AlphaFunc == 1) pass = false;\n"
    "  else if (kz_AlphaFunc == 2) pass = a < kz_AlphaRef;\n"
    "  else if (kz_AlphaFunc == 3) pass = a == kz_AlphaRef;\n"
    "  else if (kz_AlphaFunc == 4) pass = a <= kz_AlphaRef;\n"
    "  else if (kz_AlphaFunc == 5) pass = a > kz_AlphaRef;\n"
    "  else if (kz_AlphaFunc == 6) pass = a != kz_AlphaRef;\n"
    "  else if (kz_AlphaFunc == 7) pass = a >= kz_AlphaRef;\n"
    "  else pass = true;\n"
    "  if (!pass) discard;\n"
    "}\n";

// Direct3D's fog formulas over a depth d; kz_Fog holds start, end, density and whether the
// per-pixel depth is the eye distance w (else the depth-buffer z).
const char* kFogFactor =
    "uniform vec4 kz_Fog;\n"
    "float kz_FogFactor(int mode, float d) {\n"
    "  float f;\n"
    "  if (mode == 1) f = exp(-d * kz_Fog.z);\n"
    "  else if (mode == 2) f = exp(-(d * kz_Fog.z) * (d * kz_Fog.z));\n"
    "  else if (kz_Fog.y != kz_Fog.x) f = (kz_Fog.y - d) / (kz_Fog.y - kz_Fog.x);\n"
    "  else f = d < kz_Fog.y ? 1.0 : 0.0;\n"
    "  return clamp(f, 0.0, 1.0);\n"
    "}\n";

// The depth per-pixel fog reads.
const char* kFogDepth = "(kz_Fog.w != 0.0 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z)";

// Only values from D3DFOG_EXP to D3DFOG_LINEAR count as formulas; D3DFOG_NONE and anything out of
// range do not.
bool IsFogFormula(DWORD mode) { return mode >= D3DFOG_EXP && mode <= D3DFOG_LINEAR; }

// Formats up to three ints into a 256-byte line; snprintf cuts off longer output, and a format
// with fewer conversions ignores the rest.
void Append(std::string* s, const char* format, int a = 0, int b = 0, int c = 0) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b, c);
  *s += line;
}

// A vertex texture coordinate of n components as the four-vector the texture transform takes:
// the first missing component is 1.
std::string PaddedTexCoord(int set, int n) {
  // For set 3 with n = 2 the text is vec4(kz_TexCoord3.xy, 1.0, 0.0). A size of 0 or 4 takes the
  // attribute whole.
  char text[96];
  switch (n) {
    case 1: std::snprintf(text, sizeof text, "vec4(kz_TexCoord%d.x, 1.0, 0.0, 0.0)", set); break;
    case 2: std::snprintf(text, sizeof text, "vec4(kz_TexCoord%d.xy, 1.0, 0.0)", set); break;
    case 3: std::snprintf(text, sizeof text, "vec4(kz_TexCoord%d.xyz, 1.0)", set); break;
    default: std::snprintf(text, sizeof text, "kz_TexCoord%d", set); break;
  }
  return text;
}

bool StageSamples(const FfStage& st) {
  // Reads the key's normalised arguments. An argument the operation does not use stays 0 from
  // BuildFfKey's memset, which never equals D3DTA_TEXTURE.
  return st.colorArg1 == D3DTA_TEXTURE || st.colorArg2 == D3DTA_TEXTURE || st.alphaArg1 == D3DTA_TEXTURE ||
         st.alphaArg2 == D3DTA_TEXTURE;
}

// The pixel stage reads the specular colour.
bool UsesSpecular(const FfKey& k) {
  // The specular-enable state alone suffices; otherwise any stage argument naming the specular
  // register does.
  if (k.specular) return true;
  for (int i = 0; i < k.numStages; ++i) {
    const FfStage& st = k.stage[i];
    if (st.colorArg1 == D3DTA_SPECULAR || st.colorArg2 == D3DTA_SPECULAR || st.alphaArg1 == D3DTA_SPECULAR ||
        st.alphaArg2 == D3DTA_SPECULAR)
      return true;
  }
  return false;
}

const char* SourceExpr(uint8_t src, const char* material) {
  // A material source takes the named material uniform.
  if (src == kFromColor0) return "kz_Color0";
  if (src == kFromColor1) return "kz_Color1";
  return material;
}

}  // namespace

void BuildFfKey(const DeviceState& st, const VertexLayout& layout, const bool cubeStage[kMaxStages],
                const D3DLIGHTTYPE* lightTypes, int enabledLights, bool fullVaryings, FfKey* key) {
  // The whole key is zeroed, padding included, so equal states give equal bytes for HashKey and
  // for a byte comparison.
  std::memset(key, 0, sizeof *key);
  const DWORD* rs = st.rs;
  key->positionT = layout.positionT;
  key->hasNormal = layout.hasNormal;
  key->hasColor0 = layout.hasColor0;
  key->hasColor1 = layout.hasColor1;
  std::memcpy(key->texSize, layout.texSize, sizeof key->texSize);
  key->specular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
  // Lighting never applies to vertices already transformed, whatever the render state says.
  bool lighting = rs[D3DRS_LIGHTING] && !layout.positionT;
  key->lighting = lighting ? 1 : 0;
  if (lighting) {
    // Enabled lights beyond kMaxLights are left out of the key.
    int n = enabledLights < kMaxLights ? enabledLights : kMaxLights;
    key->numLights = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) key->lightType[i] = static_cast<uint8_t>(lightTypes[i]);
    bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    // A vertex colour is a material source only when COLORVERTEX is on and the layout carries that
    // colour; every other case falls back to the material.
    auto source = [&](DWORD v) -> uint8_t {
      if (!colorVertex) return kFromMaterial;
      if (v == D3DMCS_COLOR1) return layout.hasColor0 ? kFromColor0 : kFromMaterial;
      if (v == D3DMCS_COLOR2) return layout.hasColor1 ? kFromColor1 : kFromMaterial;
      return kFromMaterial;
    };
    key->diffuseSrc = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    key->ambientSrc = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    key->specularSrc = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
    key->emissiveSrc = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    key->normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    key->localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
  }
  if (!layout.positionT) {
    DWORD blend = rs[D3DRS_VERTEXBLEND];
    if (blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS && layout.weights > 0) {
      // The blend value serves as a weight count, capped by the layout's weights, and the draw
      // uses one more matrix than weights: D3DVBF_2WEIGHTS with a single layout weight gives 1
      // weight and 2 matrices.
      DWORD weights = blend < layout.weights ? blend : layout.weights;
      key->blendMatrices = static_cast<uint8_t>(weights + 1);
    }
  }

  int numStages = 0;
  while (numStages < kMaxStages && st.tss[numStages][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++numStages;
  int texOut = 0;
  if (fullVaryings) {
    texOut = kMaxStages;
  } else {
    for (int s = 0; s < numStages; ++s)
      if (StageReadsTexture(st.tss[s])) texOut = s + 1;
  }
  key->numTexOut = static_cast<uint8_t>(texOut);
  for (int s = 0; s < texOut; ++s) {
    DWORD tci = st.tss[s][D3DTSS_TEXCOORDINDEX];
    DWORD mode = tci & 0xFFFF0000u;
    // The low three bits pick the vertex set; a generation mode in the upper half replaces it with
    // a generated source.
    uint8_t source = static_cast<uint8_t>(tci & 7);
    if (mode == D3DTSS_TCI_CAMERASPACEPOSITION)
      source = kTexCameraPosition;
    else if (mode == D3DTSS_TCI_CAMERASPACENORMAL)
      source = kTexCameraNormal;
    else if (mode == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
      source = kTexCameraReflection;
    key->tc[s].source = source;
    DWORD count = st.tss[s][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
    // The low byte is the component count; a count above 4 is kept as 0, no transform, and the
    // higher flag bits are dropped.
    key->tc[s].count = static_cast<uint8_t>(count <= 4 ? count : 0);
  }
  key->fullVaryings = fullVaryings ? 1 : 0;
  // Fog: a table (per-pixel) mode wins over the vertex mode; with neither, or for vertices that
  // are already transformed, the factor is the specular alpha. The external fragment programs
  // take the table mode as a uniform.
  if (rs[D3DRS_FOGENABLE]) {
    const DWORD table = rs[D3DRS_FOGTABLEMODE], vertex = rs[D3DRS_FOGVERTEXMODE];
    if (IsFogFormula(table)) {
      if (!fullVaryings) key->fogTable = static_cast<uint8_t>(table);
    } else if (IsFogFormula(vertex) && !layout.positionT) {
      // The formula is stored offset from kFogExp: EXP gives kFogExp and LINEAR gives kFogExp + 2.
      // FfVertexShader subtracts it back.
      key->fogVertex = static_cast<uint8_t>(kFogExp + (vertex - D3DFOG_EXP));
      key->fogRange = rs[D3DRS_RANGEFOGENABLE] ? 1 : 0;
    } else {
      key->fogVertex = kFogSpecularAlpha;
    }
  }
  // Vertices already transformed skip the user clip planes, as on Direct3D.
  key->clipPlanes = !layout.positionT && (rs[D3DRS_CLIPPLANEENABLE] & ((1u << kMaxClipPlanes) - 1)) ? 1 : 0;
  // With full varyings the external fragment program does the pixel work, so stages, flat shading
  // and alpha test stay zero in the key and cannot split it.
  if (fullVaryings) return;

  key->flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0;
  key->alphaTest = rs[D3DRS_ALPHATESTENABLE] ? 1 : 0;
  key->numStages = static_cast<uint8_t>(numStages);
  for (int s = 0; s < numStages; ++s) {
    const DWORD* t = st.tss[s];
    FfStage& k = key->stage[s];
    k.colorOp = NormalizeOp(t[D3DTSS_COLOROP]);
    k.alphaOp = NormalizeOp(t[D3DTSS_ALPHAOP]);
    if (UsesArg(k.colorOp, 1)) k.colorArg1 = NormalizeArg(t[D3DTSS_COLORARG1]);
    if (UsesArg(k.colorOp, 2)) k.colorArg2 = NormalizeArg(t[D3DTSS_COLORARG2]);
    if (UsesArg(k.alphaOp, 1)) k.alphaArg1 = NormalizeArg(t[D3DTSS_ALPHAARG1]);
    if (UsesArg(k.alphaOp, 2)) k.alphaArg2 = NormalizeArg(t[D3DTSS_ALPHAARG2]);
    // The cube flag is recorded only for stages that read a texture, so a cube texture on any
    // other stage leaves the key unchanged.
    if (StageReadsTexture(t)) k.cube = cubeStage[s] ? 1 : 0;
  }
}

bool FfStagesBuilt(const DeviceState& st, bool fixedPixel, bool fixedVertex) {
  // With a fragment program only texture-coordinate generation matters, and only while the vertex
  // stage is fixed.
  if (!fixedPixel) {
    // An effect's fragment program over the fixed-function vertex stage takes every stage's set.
    if (fixedVertex)
      for (int s = 0; s < kMaxStages; ++s)
        if (!TexGenBuilt(st.tss[s][D3DTSS_TEXCOORDINDEX])) return false;
    return true;
  }
  for (int s = 0; s < kMaxStages; ++s) {
    const DWORD* t = st.tss[s];
    const DWORD cop = t[D3DTSS_COLOROP], aop = t[D3DTSS_ALPHAOP];
    // Stages after the first disabled colour operation are not checked, matching the chain
    // BuildFfKey walks.
    if (cop == D3DTOP_DISABLE) break;
    // The alpha operation is checked even when disabled, which OpBuilt accepts.
    if (!OpBuilt(cop) || !OpBuilt(aop)) return false;
    if ((UsesArg(cop, 1) && !ArgBuilt(t[D3DTSS_COLORARG1])) || (UsesArg(cop, 2) && !ArgBuilt(t[D3DTSS_COLORARG2])) ||
        (UsesArg(aop, 1) && !ArgBuilt(t[D3DTSS_ALPHAARG1])) || (UsesArg(aop, 2) && !ArgBuilt(t[D3DTSS_ALPHAARG2])))
      return false;
    // Generation modes matter only for stages that read a texture through the fixed vertex stage.
    if (fixedVertex && StageReadsTexture(t) && !TexGenBuilt(t[D3DTSS_TEXCOORDINDEX])) return false;
  }
  return true;
}

// A byte-wise FNV-1a over the raw key, which relies on BuildFfKey zeroing the padding.
uint64_t HashKey(const FfKey& key) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&key);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof key; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

std::string FfVertexShader(const FfKey& k) {
  std::string s = "#version 330 core\n";
  bool needsSet[8] = {};
  for (int i = 0; i < k.numTexOut; ++i)
    if (k.tc[i].source <= kTexSetMax && k.texSize[k.tc[i].source]) needsSet[k.tc[i].source] = true;
  s += "layout(location = 0) in vec4 kz_Position;\n";
  if (k.blendMatrices) s += "layout(location = 1) in vec4 kz_BlendWeight;\n";
  if (k.hasNormal) s += "layout(location = 3) in vec3 kz_Normal;\n";
  if (k.hasColor0) s += "layout(location = 4) in vec4 kz_Color0;\n";
  if (k.hasColor1) s += "layout(location = 5) in vec4 kz_Color1;\n";
  for (int i = 0; i < 8; ++i)
    if (needsSet[i]) Append(&s, "layout(location = %d) in vec4 kz_TexCoord%d;\n", kAttribTexCoord0 + i, i);
  if (k.positionT) {
    s += "uniform vec4 kz_Viewport;\n";  // x, y, 2 / width, 2 / height
  } else {
    // The world-view and normal arrays hold one matrix per blend matrix, or a single one without
    // blending.
    Append(&s, "uniform mat4 kz_WorldView[%d];\nuniform mat3 kz_NormalMatrix[%d];\nuniform mat4 kz_Proj;\n",
           k.blendMatrices ? k.blendMatrices : 1, k.blendMatrices ? k.blendMatrices : 1);
  }
  if (k.numTexOut) s += "uniform mat4 kz_TexMatrix[8];\n";
  if (k.fogVertex >= kFogExp) s += kFogFactor;
  // kz_VaryFog is declared for any vertex fog and always with full varyings, where the external
  // fragment program reads it.
  if (k.fogVertex || k.fullVaryings) s += "out float kz_VaryFog;\n";
  if (k.clipPlanes) Append(&s, "uniform vec4 kz_ClipPlane[%d];\n", kMaxClipPlanes);
  if (k.lighting) {
    if (k.numLights) {
      Append(&s,
             "uniform vec3 kz_LightPos[%d];\nuniform vec3 kz_LightDir[%d];\n"
             "uniform vec4 kz_LightDiffuse[%d];\n",
             k.numLights, k.numLights, k.numLights);
      Append(&s,
             "uniform vec4 kz_LightSpecular[%d];\nuniform vec4 kz_LightAmbient[%d];\n"
             "uniform vec4 kz_LightAtt[%d];\n",
             k.numLights, k.numLights, k.numLights);
      Append(&s, "uniform vec4 kz_LightSpot[%d];\n", k.numLights);
    }
    s += "uniform vec4 kz_MatDiffuse, kz_MatAmbient, kz_MatSpecular, kz_MatEmissive;\n"
         "uniform float kz_MatPower;\nuniform vec4 kz_GlobalAmbient;\n";
  }
  if (k.fullVaryings) {
    // Smooth and flat copies of both colours go out, so the external fragment program picks one by
    // kz_FlatShade at run time.
    s += "out vec4 kz_VaryColor0;\nflat out vec4 kz_VaryColor0Flat;\n"
         "out vec4 kz_VaryColor1;\nflat out vec4 kz_VaryColor1Flat;\n"
         "out vec4 kz_VaryTexCoord[8];\n";
  } else {
    const char* q = k.flat ? "flat " : "";
    // The flat qualifier follows the shade mode; FfFragmentShader declares its inputs with the
    // same one, so the two stages link.
    s += std::string(q) + "out vec4 kz_VaryColor0;\n";
    if (UsesSpecular(k)) s += std::string(q) + "out vec4 kz_VaryColor1;\n";
    for (int i = 0; i < k.numTexOut; ++i)
      if (StageSamples(k.stage[i])) Append(&s, k.stage[i].cube ? "out vec3 kz_Tc%d;\n" : "out vec2 kz_Tc%d;\n", i);
  }
  s += Finish(k.clipControl != 0);
  s += "void main() {\n  vec4 clip;\n  vec3 P;\n  vec3 N = vec3(0.0);\n";
  if (k.positionT) {
    // kz_Position holds screen pixels and an rhw. With viewport x 0 and width 640, x = 320 gives
    // (320 - 0) * (2 / 640) - 1 = 0. y is flipped, and multiplying by w = 1 / rhw makes the later
    // divide return ndc and z.
    s += "  float w = kz_Position.w != 0.0 ? 1.0 / kz_Position.w : 1.0;\n"
         "  vec2 ndc = vec2((kz_Position.x - kz_Viewport.x) * kz_Viewport.z - 1.0,\n"
         "                  1.0 - (kz_Position.y - kz_Viewport.y) * kz_Viewport.w);\n"
         "  clip = vec4(ndc * w, kz_Position.z * w, w);\n"
         "  P = kz_Position.xyz;\n";
  } else {
    if (k.blendMatrices) {
      // The last matrix takes 1 minus the earlier weights: with 3 matrices and weights 0.2 and 0.3
      // it gets 0.5.
      s += "  float bw[4];\n  bw[0] = kz_BlendWeight.x; bw[1] = kz_BlendWeight.y;\n"
           "  bw[2] = kz_BlendWeight.z; bw[3] = kz_BlendWeight.w;\n"
           "  float last = 1.0;\n  vec4 pv = vec4(0.0);\n";
      for (int i = 0; i < k.blendMatrices; ++i) {
        if (i + 1 < k.blendMatrices) Append(&s, "  last -= bw[%d];\n", i);
        const char* weight = i + 1 < k.blendMatrices ? "bw[%d]" : "last";
        char w[16];
        std::snprintf(w, sizeof w, weight, i);
        s += "  pv += (kz_Position * kz_WorldView[" + std::to_string(i) + "]) * " + w + ";\n";
        if (k.hasNormal) s += "  N += (kz_Normal * kz_NormalMatrix[" + std::to_string(i) + "]) * " + w + ";\n";
      }
    } else {
      s += "  vec4 pv = kz_Position * kz_WorldView[0];\n";
      if (k.hasNormal) s += "  N = kz_Normal * kz_NormalMatrix[0];\n";
    }
    // P is the eye-space position the lights, fog and generated coordinates read.
    s += "  clip = pv * kz_Proj;\n  P = pv.xyz;\n";
    if (k.clipPlanes)
      for (int i = 0; i < kMaxClipPlanes; ++i) Append(&s, "  gl_ClipDistance[%d] = dot(pv, kz_ClipPlane[%d]);\n", i, i);
    // The 1e-30 floor keeps inversesqrt finite for a zero normal.
    if (k.normalize && k.hasNormal) s += "  N *= inversesqrt(max(dot(N, N), 1e-30));\n";
  }
  // Colours.
  s += "  vec4 c0, c1;\n";
  if (k.lighting) {
    s += std::string("  vec4 Cd = ") + SourceExpr(k.diffuseSrc, "kz_MatDiffuse") + ";\n";
    s += std::string("  vec4 Ca = ") + SourceExpr(k.ambientSrc, "kz_MatAmbient") + ";\n";
    s += std::string("  vec4 Cs = ") + SourceExpr(k.specularSrc, "kz_MatSpecular") + ";\n";
    s += std::string("  vec4 Ce = ") + SourceExpr(k.emissiveSrc, "kz_MatEmissive") + ";\n";
    s += "  vec3 amb = vec3(0.0), diff = vec3(0.0), spec = vec3(0.0);\n";
    // A local viewer looks from P toward the eye, falling back to (0, 0, -1) at the origin;
    // otherwise the view direction is always (0, 0, -1).
    if (k.specular && k.numLights)
      s += k.localViewer ? "  vec3 V = length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                         : "  vec3 V = vec3(0.0, 0.0, -1.0);\n";
    for (int i = 0; i < k.numLights; ++i) {
      s += "  {\n    vec3 L;\n    float att = 1.0;\n";
      if (k.lightType[i] == D3DLIGHT_DIRECTIONAL) {
        // A directional light's L is the reverse of its direction.
        Append(&s, "    L = -kz_LightDir[%d];\n", i);
      } else {
        Append(&s,
               "    vec3 d = kz_LightPos[%d] - P;\n"
               "    float inv = inversesqrt(max(dot(d, d), 1e-30));\n"
               "    float dist = dot(d, d) * inv;\n    L = d * inv;\n",
               i);
        // a.w is the range, beyond which the light contributes nothing. Inside it, att = 1 / (a.x
        // + a.y * d + a.z * d^2): a = (1, 0.5, 0, 100) at distance 2 gives 1 / (1 + 1) = 0.5.
        Append(&s,
               "    vec4 a = kz_LightAtt[%d];\n"
               "    att = dist <= a.w ? 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-20) : 0.0;\n",
               i);
        // rho is compared with sp.x for full light and sp.y for none, with the falloff exponent
        // sp.z between them. sp = (0.9, 0.7, 1) and rho 0.8 give (0.8 - 0.7) / 0.2 = 0.5.
        if (k.lightType[i] == D3DLIGHT_SPOT)
          Append(&s,
                 "    vec4 sp = kz_LightSpot[%d];\n    float rho = dot(-L, kz_LightDir[%d]);\n"
                 "    att *= rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 :\n"
                 "        pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0, 1.0), sp.z));\n",
                 i, i);
      }
      // Ambient light gathers for every light, whichever way the surface faces.
      Append(&s, "    float NdotL = dot(N, L);\n    amb += kz_LightAmbient[%d].rgb * att;\n", i);
      Append(&s, "    if (NdotL > 0.0) {\n      diff += kz_LightDiffuse[%d].rgb * (NdotL * att);\n", i);
      // Specular uses the half vector of V and L and is added only when the light faces the
      // surface.
      if (k.specular)
        Append(&s,
               "      float NdotH = dot(N, normalize(V + L));\n"
               "      if (NdotH > 0.0) spec += kz_LightSpecular[%d].rgb * (pow(NdotH, kz_MatPower) * att);\n",
               i);
      s += "    }\n  }\n";
    }
    // c0 takes its alpha from the diffuse source and c1 from the specular source; the
    // specular-alpha fog reads c1.a.
    s += "  c0 = vec4(clamp(Ce.rgb + Ca.rgb * (kz_GlobalAmbient.rgb + amb) + Cd.rgb * diff, 0.0, 1.0), Cd.a);\n";
    s += k.specular ? "  c1 = vec4(clamp(Cs.rgb * spec, 0.0, 1.0), Cs.a);\n" : "  c1 = vec4(0.0);\n";
  } else {
    s += k.hasColor0 ? "  c0 = kz_Color0;\n" : "  c0 = vec4(1.0);\n";
    s += k.hasColor1 ? "  c1 = kz_Color1;\n" : "  c1 = vec4(0.0);\n";
  }
  if (k.fullVaryings) {
    s += "  kz_VaryColor0 = c0;\n  kz_VaryColor0Flat = c0;\n  kz_VaryColor1 = c1;\n  kz_VaryColor1Flat = c1;\n";
  } else {
    s += "  kz_VaryColor0 = c0;\n";
    if (UsesSpecular(k)) s += "  kz_VaryColor1 = c1;\n";
  }
  // Fog factor.
  if (k.fogVertex == kFogSpecularAlpha) {
    // Fog from the specular alpha is the c1 alpha computed above.
    s += "  kz_VaryFog = c1.a;\n";
  } else if (k.fogVertex >= kFogExp) {
    // The key's offset is turned back into the D3DFOG number kz_FogFactor takes. Range fog uses
    // the eye distance, otherwise eye-space z; linear fog from 10 to 20 at depth 15 gives (20 -
    // 15) / (20 - 10) = 0.5.
    s += "  kz_VaryFog = kz_FogFactor(" + std::to_string(k.fogVertex - kFogExp + D3DFOG_EXP) +
         (k.fogRange ? ", length(P));\n" : ", P.z);\n");
  } else if (k.fullVaryings) {
    s += "  kz_VaryFog = 1.0;\n";
  }
  // Texture coordinates.
  for (int i = 0; i < k.numTexOut; ++i) {
    const FfTexCoord& t = k.tc[i];
    // Without full varyings, only stages that sample get a coordinate, matching the declarations
    // above.
    if (!k.fullVaryings && !StageSamples(k.stage[i])) continue;
    std::string out = k.fullVaryings ? "kz_VaryTexCoord[" + std::to_string(i) + "]" : "kz_Tc" + std::to_string(i);
    const char* take = k.fullVaryings ? "" : (k.stage[i].cube ? ".xyz" : ".xy");
    std::string in;
    if (t.source == kTexCameraPosition)
      in = "vec4(P, 1.0)";
    else if (t.source == kTexCameraNormal)
      in = "vec4(N, 1.0)";
    else if (t.source == kTexCameraReflection)  // the eye-to-vertex direction mirrored about the normal
      in = "vec4(reflect(length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0),"
           " N * inversesqrt(max(dot(N, N), 1e-30))), 1.0)";
    else if (k.texSize[t.source])
      in = PaddedTexCoord(t.source, k.texSize[t.source]);
    else
      in = "vec4(0.0, 0.0, 0.0, 1.0)";
    if (t.count) {
      // kMask keeps the first count components of the transformed coordinate and zeroes the rest:
      // count 2 gives vec4(t.xy, 0.0, 0.0), then take picks .xy or .xyz.
      static const char* kMask[5] = {"", "vec4(t.x, 0.0, 0.0, 0.0)", "vec4(t.xy, 0.0, 0.0)", "vec4(t.xyz, 0.0)", "t"};
      s += "  {\n    vec4 t = " + in + " * kz_TexMatrix[" + std::to_string(i) + "];\n";
      s += "    " + out + " = (" + kMask[t.count] + ")" + take + ";\n  }\n";
    } else {
      s += "  " + out + " = (" + in + ")" + take + ";\n";
    }
  }
  // The remaining slots are filled with (0, 0, 0, 1), so every element of the declared array is
  // written.
  if (k.fullVaryings)
    for (int i = k.numTexOut; i < 8; ++i)
      s += "  kz_VaryTexCoord[" + std::to_string(i) + "] = vec4(0.0, 0.0, 0.0, 1.0);\n";
  s += "  kz_Finish(clip);\n}\n";
  return s;
}

namespace {

std::string ArgExpr(uint8_t arg, int stage) {
  switch (arg) {
    case D3DTA_DIFFUSE: return "d";
    case D3DTA_CURRENT: return "c";
    case D3DTA_TEXTURE: return "t" + std::to_string(stage);
    case D3DTA_TFACTOR: return "kz_TFactor";
    case D3DTA_SPECULAR: return "sp";
    default: return "c";
  }
}

std::string OpExpr(uint8_t op, const std::string& a1, const std::string& a2, const char* swz) {
  std::string x = a1 + swz, y = a2 + swz;
  switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_ADD: return x + " + " + y;
    default: return x + " * " + y;
  }
}

}  // namespace

std::string FfFragmentShader(const FfKey& k) {
  std::string s = "#version 330 core\n";
  const char* q = k.flat ? "flat " : "";
  // The same flat qualifier as the vertex stage, so the inputs match.
  s += std::string(q) + "in vec4 kz_VaryColor0;\n";
  if (UsesSpecular(k)) s += std::string(q) + "in vec4 kz_VaryColor1;\n";
  for (int i = 0; i < k.numTexOut; ++i)
    if (StageSamples(k.stage[i])) Append(&s, k.stage[i].cube ? "in vec3 kz_Tc%d;\n" : "in vec2 kz_Tc%d;\n", i);
  for (int i = 0; i < k.numStages; ++i) {
    const FfStage& st = k.stage[i];
    bool tex = st.colorArg1 == D3DTA_TEXTURE || st.colorArg2 == D3DTA_TEXTURE || st.alphaArg1 == D3DTA_TEXTURE ||
               st.alphaArg2 == D3DTA_TEXTURE;
    // A sampler is declared only for stages that read a texture; a cube stage gets samplerCube.
    if (tex) Append(&s, st.cube ? "uniform samplerCube kz_Sampler%d;\n" : "uniform sampler2D kz_Sampler%d;\n", i);
  }
  s += "uniform vec4 kz_TFactor;\nlayout(location = 0) out vec4 kz_FragColor;\n";
  s += kAlphaTest;
  if (k.fogTable || k.fogVertex) s += "uniform vec4 kz_FogColor;\n";
  if (k.fogTable) s += kFogFactor;
  // kz_VaryFog is read only for vertex fog; table fog is computed per pixel from kFogDepth
  // instead, and the key never sets both.
  if (!k.fogTable && k.fogVertex) s += "in float kz_VaryFog;\n";
  s += "void main() {\n  vec4 d = kz_VaryColor0;\n";
  s += UsesSpecular(k) ? "  vec4 sp = kz_VaryColor1;\n" : "  vec4 sp = vec4(0.0);\n";
  // The current colour starts as the interpolated diffuse.
  s += "  vec4 c = d;\n";
  for (int i = 0; i < k.numStages; ++i) {
    const FfStage& st = k.stage[i];
    bool tex = st.colorArg1 == D3DTA_TEXTURE || st.colorArg2 == D3DTA_TEXTURE || st.alphaArg1 == D3DTA_TEXTURE ||
               st.alphaArg2 == D3DTA_TEXTURE;
    std::string n = std::to_string(i);
    if (tex) s += "  vec4 t" + n + " = texture(kz_Sampler" + n + ", kz_Tc" + n + ");\n";
    std::string color = OpExpr(st.colorOp, ArgExpr(st.colorArg1, i), ArgExpr(st.colorArg2, i), ".rgb");
    // A disabled alpha operation keeps the current alpha.
    std::string alpha = st.alphaOp == D3DTOP_DISABLE
                            ? std::string("c.a")
                            : OpExpr(st.alphaOp, ArgExpr(st.alphaArg1, i), ArgExpr(st.alphaArg2, i), ".a");
    // Each stage clamps its result to 0 .. 1 before the next one reads c.
    s += "  c = clamp(vec4(" + color + ", " + alpha + "), 0.0, 1.0);\n";
  }
  // Specular is added after every stage, capped at 1.
  if (k.specular) s += "  c.rgb = min(c.rgb + sp.rgb, vec3(1.0));\n";
  if (k.fogTable)
    s += "  c.rgb = mix(kz_FogColor.rgb, c.rgb, kz_FogFactor(" + std::to_string(k.fogTable) + ", " + kFogDepth +
         "));\n";
  else if (k.fogVertex)
    s += "  c.rgb = mix(kz_FogColor.rgb, c.rgb, clamp(kz_VaryFog, 0.0, 1.0));\n";
  // The alpha test runs after fog, on the final alpha.
  if (k.alphaTest) s += "  kz_AlphaTest(c.a);\n";
  s += "  kz_FragColor = c;\n}\n";
  return s;
}

std::string ExternalVertexSource(const std::string& user, bool clipControl) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 kz_Position;\n"
       "layout(location = 1) in vec4 kz_BlendWeight;\n"
       "layout(location = 2) in vec4 kz_BlendIndices;\n"
       "layout(location = 3) in vec3 kz_Normal;\n"
       "layout(location = 4) in vec4 kz_Color0;\n"
       "layout(location = 5) in vec4 kz_Color1;\n";
  for (int i = 0; i < 8; ++i) Append(&s, "layout(location = %d) in vec4 kz_TexCoord%d;\n", kAttribTexCoord0 + i, i);
  s += "layout(location = 14) in vec4 kz_Tangent;\n"
       "layout(location = 15) in vec4 kz_Binormal;\n";
  s += Finish(clipControl);
  // kz_VertexFog is the program's fog factor (1 keeps the colour), used while no table fog is set.
  Append(&s, "uniform vec4 kz_ClipPlane[%d];\nout float kz_VaryFog;\nfloat kz_VertexFog = 1.0;\n", kMaxClipPlanes);
  s += "#define main kz_UserMain\n#line 1\n";
  s += user;
  // kz_VaryFog carries whatever the program left in kz_VertexFog, which starts at 1 (colour kept).
  s += "\n#undef main\nvoid main() {\n  kz_UserMain();\n  kz_VaryFog = kz_VertexFog;\n";
  // The distances are taken from gl_Position before kz_Finish converts it, so they measure
  // Direct3D clip space.
  for (int i = 0; i < kMaxClipPlanes; ++i)
    Append(&s, "  gl_ClipDistance[%d] = dot(gl_Position, kz_ClipPlane[%d]);\n", i, i);
  s += "  kz_Finish(gl_Position);\n}\n";
  return s;
}

std::string ExternalFragmentSource(const std::string& user, bool overFixedVertex, bool plain) {
  std::string s = "#version 330 core\nlayout(location = 0) out vec4 kz_FragColor;\n";
  s += kAlphaTest;
  s += kFogFactor;
  s += "uniform int kz_FogMode;\nuniform vec4 kz_FogColor;\nin float kz_VaryFog;\n";
  if (overFixedVertex)
    s += "in vec4 kz_VaryColor0;\nflat in vec4 kz_VaryColor0Flat;\n"
         "in vec4 kz_VaryColor1;\nflat in vec4 kz_VaryColor1Flat;\n"
         "in vec4 kz_VaryTexCoord[8];\nuniform int kz_FlatShade;\n"
         "vec4 kz_Color0;\nvec4 kz_Color1;\nvec4 kz_TexCoord[8];\n";
  s += "#define main kz_UserMain\n#line 1\n";
  s += user;
  s += "\n#undef main\nvoid main() {\n";
  // kz_FlatShade chooses the flat or smooth colour copies the fixed vertex stage sends, and the
  // coordinate array is copied into kz_TexCoord for the user code.
  if (overFixedVertex)
    s += "  kz_Color0 = kz_FlatShade != 0 ? kz_VaryColor0Flat : kz_VaryColor0;\n"
         "  kz_Color1 = kz_FlatShade != 0 ? kz_VaryColor1Flat : kz_VaryColor1;\n"
         "  for (int i = 0; i < 8; ++i) kz_TexCoord[i] = kz_VaryTexCoord[i];\n";
  s += "  kz_UserMain();\n";
  // A plain program ends after the user code, with neither alpha test nor fog.
  if (plain) return s + "}\n";
  s += "  kz_AlphaTest(kz_FragColor.a);\n";
  // kz_FogMode -1 means no fog, 0 blends with the interpolated vertex factor, and a formula number
  // computes the factor per pixel, as FogModeOf encodes.
  s += std::string(
           "  if (kz_FogMode >= 0) {\n"
           "    float f = kz_FogMode == 0 ? clamp(kz_VaryFog, 0.0, 1.0) : kz_FogFactor(kz_FogMode, ") +
       kFogDepth +
       ");\n"
       "    kz_FragColor.rgb = mix(kz_FogColor.rgb, kz_FragColor.rgb, f);\n"
       "  }\n}\n";
  return s;
}

bool PlainPixels(const DWORD* rs) {
  // True when alpha testing is off or always passes and fog is off, so the wrapper's alpha-test
  // and fog tail can be left out.
  return (!rs[D3DRS_ALPHATESTENABLE] || rs[D3DRS_ALPHAFUNC] == D3DCMP_ALWAYS) && FogModeOf(rs) < 0;
}

// -1 means fog is off. With fog on, a table formula returns its own D3DFOG number; anything else
// returns 0, which the pixel stage reads as the vertex factor.
int FogModeOf(const DWORD* rs) {
  if (!rs[D3DRS_FOGENABLE]) return -1;
  return IsFogFormula(rs[D3DRS_FOGTABLEMODE]) ? static_cast<int>(rs[D3DRS_FOGTABLEMODE]) : 0;
}

}  // namespace kzd3d9

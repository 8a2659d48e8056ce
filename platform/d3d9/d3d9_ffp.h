// Fixed-function emulation: the state that shapes a program, as a key, and the GLSL made from it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "d3d9/d3d9_device.h"

namespace kzd3d9 {

constexpr int kMaxLights = 8;

// Material colour sources after the vertex format is taken into account.
enum ColorSource : uint8_t { kFromMaterial = 0, kFromColor0 = 1, kFromColor1 = 2 };
// Texture coordinate sources: a vertex set 0-7, or generated.
enum TexSource : uint8_t { kTexSetMax = 7, kTexCameraPosition = 8, kTexCameraNormal = 9, kTexCameraReflection = 10 };
// The fog factor the vertex stage hands on: none, the specular alpha, or computed from the eye
// depth with Direct3D's EXP, EXP2 or LINEAR formula (kFogExp + D3DFOG_mode - D3DFOG_EXP).
enum FogVertex : uint8_t { kFogNone = 0, kFogSpecularAlpha = 1, kFogExp = 2, kFogExp2 = 3, kFogLinear = 4 };

struct FfStage {
  uint8_t colorOp, colorArg1, colorArg2;
  uint8_t alphaOp, alphaArg1, alphaArg2;
  uint8_t cube;  // the stage's texture is a cube map
  uint8_t pad;
};

struct FfTexCoord {
  uint8_t source;  // TexSource
  uint8_t count;   // texture transform output components, 0 without a transform
};

// Plain bytes, zero-filled, compared and hashed as a whole.
struct FfKey {
  // Vertex stage.
  uint8_t positionT, hasNormal, hasColor0, hasColor1;
  uint8_t texSize[8];
  uint8_t lighting;
  uint8_t numLights;
  uint8_t lightType[kMaxLights];
  uint8_t diffuseSrc, ambientSrc, specularSrc, emissiveSrc;
  uint8_t normalize, localViewer, specular;
  uint8_t blendMatrices;  // 0 without vertex blending, else 2..4 world matrices
  uint8_t numTexOut;
  FfTexCoord tc[8];
  uint8_t fullVaryings;  // vertex stage for an effect's fragment program
  uint8_t clipControl;   // the GL driver maps Direct3D clip space itself (set by the device)
  uint8_t fogVertex;     // FogVertex
  uint8_t fogRange;      // vertex fog from the distance to the eye instead of its depth
  uint8_t clipPlanes;    // the stage writes the user clip distances (some plane is enabled)
  // Pixel stage (unused with fullVaryings).
  uint8_t flat;
  uint8_t numStages;
  uint8_t alphaTest;  // ALPHATESTENABLE (the function and reference are uniforms)
  uint8_t fogTable;   // per-pixel fog: D3DFOG_EXP, EXP2 or LINEAR, 0 for none
  FfStage stage[kMaxStages];
};

// Fills the key from the device state and the vertex layout. fullVaryings keys only the vertex
// stage. enabledLights lists the light indices in order (at most kMaxLights are used).
void BuildFfKey(const DeviceState& state, const VertexLayout& layout, const bool cubeStage[kMaxStages],
                const D3DLIGHTTYPE* enabledLightTypes, int enabledLights, bool fullVaryings, FfKey* key);
uint64_t HashKey(const FfKey& key);
// Whether the emulation builds what the texture stages ask of a draw: with the fixed-function pixel
// stage, the operations and arguments of the active stages (DISABLE, SELECTARG1/2, MODULATE, ADD
// of DIFFUSE, CURRENT, TEXTURE, TFACTOR, SPECULAR without modifiers); with the fixed-function
// vertex stage, the texture-coordinate sources of the stages it feeds (a vertex set, camera-space
// position, normal or reflection vector; not the sphere map).
bool FfStagesBuilt(const DeviceState& state, bool fixedPixel, bool fixedVertex);
inline bool SameKey(const FfKey& a, const FfKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// GLSL of the fixed-function vertex stage and of the pixel stage.
std::string FfVertexShader(const FfKey& key);
std::string FfFragmentShader(const FfKey& key);

// An external vertex program behind the attribute declarations.
std::string ExternalVertexSource(const std::string& user, bool clipControl);
// An external fragment program, over the fixed-function vertex stage or over its own. Fog is
// applied to its colour by the uniform kz_FogMode (FogModeOf), the alpha test by kz_AlphaFunc;
// the plain form has neither, for the draws with no alpha test and no fog (PlainPixels): the
// software rasteriser runs every branch of a program, and a program that may discard a pixel
// cannot have its depth tested before it runs.
std::string ExternalFragmentSource(const std::string& user, bool overFixedVertex, bool plain = false);
// Whether the render states ask for neither an alpha test nor fog.
bool PlainPixels(const DWORD* renderStates);

// The fog of a draw as the external fragment programs take it: -1 off, 0 the vertex stage's
// factor, D3DFOG_EXP .. D3DFOG_LINEAR per pixel.
int FogModeOf(const DWORD* renderStates);

}  // namespace kzd3d9

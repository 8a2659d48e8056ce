// The effect file format of the platform layer: GLSL programs inside techniques and passes, the
// render states each pass sets, and samplers that read a texture parameter or a device texture
// stage. Text form (.fx) and precompiled form (.fxo). The format is described in
// data/System/HLSL/README.md. Independent of the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kzd3dx9 {

enum class UniformType : uint8_t { Bool, Int, Float, Vec2, Vec3, Vec4, Mat3, Mat4, Sampler2D, SamplerCube, Other };

// Elements of a uniform array the format accepts (far more than a GL program can hold).
constexpr uint32_t kMaxUniformArray = 4096;

struct EffectUniform {
  std::string name;
  UniformType type = UniformType::Other;
  uint32_t arraySize = 0;  // 0: not an array
};

struct EffectProgram {
  std::string name;
  bool vertex = false;  // else a fragment program
  std::string source;   // GLSL without the #version line
  uint32_t line = 0;    // line of the file where the source starts
};

// Sampler filters and addressing, numbered like D3DTEXTUREFILTERTYPE and D3DTEXTUREADDRESS.
struct EffectSampler {
  std::string name;                                      // the GLSL sampler uniform
  std::string texture;                                   // texture parameter it reads, or empty
  int stage = -1;                                        // device texture stage it reads, or -1
  uint32_t minFilter = 2, magFilter = 2, mipFilter = 0;  // linear, linear, none
  uint32_t addressU = 1, addressV = 1, addressW = 1;     // wrap
};

struct EffectPass {
  std::string name;
  std::string vertex;                                 // program name, empty: the fixed-function vertex stage
  std::string fragment;                               // program name
  std::vector<std::pair<uint32_t, uint32_t>> states;  // D3DRENDERSTATETYPE, value
};

struct EffectTechnique {
  std::string name;
  std::vector<EffectPass> passes;
};

struct EffectDesc {
  std::string common;  // GLSL put before every program
  uint32_t commonLine = 0;
  std::vector<EffectProgram> programs;
  std::vector<EffectSampler> samplers;
  std::vector<EffectTechnique> techniques;
  // Found by the parser: the uniforms the programs declare and the texture parameters the
  // samplers name. Together they are the effect's parameters.
  std::vector<EffectUniform> uniforms;
  std::vector<std::string> textures;

  const EffectProgram* Program(std::string_view name) const;
  const EffectUniform* Uniform(std::string_view name) const;
  int Technique(std::string_view name) const;  // -1 when unknown
  bool IsTexture(std::string_view name) const;
};

// The most text the GL driver's compiler is given for one effect, in bytes: every program a pass
// compiles (once for each distinct pair of programs), the common text before it, as the
// preprocessor expands its macros. An effect that would give more (a few nested #define doublings
// ask for billions of tokens) is refused by both readers, before the driver sees any of it, with
// "the programs expand past ... bytes for the compiler" and the technique and program; so is one
// whose macros take more steps than that to expand (a step for each expansion and each token it
// gives: macros that expand to nothing still cost the preprocessor its work). The driver takes
// about a second for this much on a loaded machine; the effects of the data folder give at most
// 23 KB.
constexpr size_t kMaxExpandedText = size_t{256} << 10;

// The bytes the effect's programs expand to, counted as above; kMaxExpandedText + 1 when past it.
size_t ExpandedTextBytes(const EffectDesc& desc);

// Parses the text form. On failure *errors holds compiler-style lines "file(line): error: ...".
bool ParseEffect(std::string_view text, const std::string& fileName, EffectDesc* out, std::string* errors);

// The precompiled form: the parsed effect in binary ("KZFXO" header). Load checks every length
// against the data.
std::vector<uint8_t> WriteFxo(const EffectDesc& desc);
bool ReadFxo(const uint8_t* data, size_t size, EffectDesc* out, std::string* errors);
bool IsFxo(const uint8_t* data, size_t size);

}  // namespace kzd3dx9

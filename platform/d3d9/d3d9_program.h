// Programs of the D3DX layer (d3d9_internal.h): sources, declared uniforms and their values.
// The GL device keeps its compiled forms in the gl member.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "d3d9/d3d9_internal.h"
#include "d3d9/d3d9_resources.h"

namespace kzd3d9 {

struct ProgramUniform {
  enum Kind : uint8_t { Float, Int, Matrix, Sampler };
  std::string name;
  Kind kind = Float;
  int components = 1;  // per element: 1..4 for vectors, 9 or 16 for matrices; samplers 1 (2D), 6 (cube)
  int arraySize = 1;
  std::vector<float> floats;
  std::vector<int> ints;
  DWORD stage = 0;
  uint32_t gen = 0;  // 0 until set
};

// Finds the uniform declarations of GLSL source text (comments skipped, kz_ names ignored).
void ParseUniforms(const char* source, std::vector<ProgramUniform>* out);

struct ProgramGl;  // the GL device's compiled forms

}  // namespace kzd3d9

struct D3D9Program {
  D3D9Program(kzd3d9::DeviceCore* core, const char* vertexSource, const char* fragmentSource);
  virtual ~D3D9Program();
  void AddRef() { refs.fetch_add(1); }
  void Release();
  kzd3d9::ProgramUniform* Find(const char* name);

  // What the D3D9_ProgramSet* functions do once given a program: store the values of a declared
  // uniform of that kind (clipped to its elements) and move gen, or give D3DERR_INVALIDCALL.
  virtual HRESULT SetFloats(const char* name, const float* values, UINT count);
  virtual HRESULT SetInts(const char* name, const int* values, UINT count);
  virtual HRESULT SetMatrices(const char* name, const D3DMATRIX* values, UINT count);
  virtual HRESULT SetSamplerStage(const char* name, DWORD stage);

  kzd3d9::DeviceCore* const core;
  const uint32_t serial;
  const bool hasVertex;
  const bool mayDiscard;  // the fragment program may leave a pixel it covers as it was
  const std::string vertexSource;
  const std::string fragmentSource;
  std::vector<kzd3d9::ProgramUniform> uniforms;
  std::map<std::string, int, std::less<>> byName;  // found by any string, without a copy
  uint32_t gen = 1;                                // moves whenever a value changes
  kzd3d9::ProgramGl* gl = nullptr;
  void (*destroyGl)(D3D9Program* program) = nullptr;  // frees gl; null once freed

 private:
  std::atomic<int> refs{1};
};

// The part of an effect that runs on the device: one compiled program per pass, fed with the
// effect's parameters and textures.
#pragma once

#include <d3d9.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_effect_format.h"

struct D3D9Program;

namespace kzd3dx9 {

// A parameter's current value. Matrices are kept as the engine gives them (Direct3D layout),
// bools and ints as whole numbers.
struct EffectParam {
  UniformType type = UniformType::Other;
  uint32_t arraySize = 0;
  std::vector<float> floats;
  std::vector<int> ints;
  IDirect3DBaseTexture9* texture = nullptr;  // texture parameters (holds a reference)
  bool isTexture = false;
};

using EffectParams = std::map<std::string, EffectParam, std::less<>>;

class EffectRuntime {
 public:
  EffectRuntime(IDirect3DDevice9* device, const EffectDesc& desc, const EffectParams& params);
  ~EffectRuntime();
  EffectRuntime(const EffectRuntime&) = delete;
  EffectRuntime& operator=(const EffectRuntime&) = delete;

  // Compiles every pass of every technique; false with the compiler's text.
  bool Compile(std::string* log);
  // The pass's program becomes the device's until EndPass, which gives the device back the
  // program it had before (another effect's pass, or none).
  void BeginPass(int technique, int pass);
  void EndPass();
  // A parameter changed: the active pass gets the new value for its next draw.
  void ParamChanged(const std::string& name, const EffectParam& param);

 private:
  void Upload(const std::string& name, const EffectParam& param);

  IDirect3DDevice9* device_;
  const EffectDesc& desc_;
  const EffectParams& params_;
  struct StageUse {
    const std::string* texture;  // the texture parameter the stage shows (a name of desc_)
    DWORD stage;
    IDirect3DBaseTexture9* saved;  // what the stage held before the pass (a reference)
    DWORD savedSampler[6];
  };
  std::vector<std::vector<D3D9Program*>> programs_;  // [technique][pass], not owned
  std::vector<D3D9Program*> distinct_;               // owned
  D3D9Program* active_ = nullptr;
  D3D9Program* previous_ = nullptr;
  std::vector<StageUse> stages_;
};

}  // namespace kzd3dx9

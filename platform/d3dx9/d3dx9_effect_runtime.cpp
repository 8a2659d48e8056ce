// Compiling an effect's passes on the device, uploading parameter values and textures, and
// giving an outer effect its program back when an inner effect's pass ends.
#include "d3dx9/d3dx9_effect_runtime.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "d3d9/d3d9_internal.h"

namespace kzd3dx9 {
namespace {

// Device stages 8 to 15 carry the textures of texture parameters; 0 to 7 are the device's own.
constexpr DWORD kFirstEffectStage = 8;
constexpr DWORD kLastEffectStage = 15;
const D3DSAMPLERSTATETYPE kSamplerStates[6] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER,
                                               D3DSAMP_ADDRESSU,  D3DSAMP_ADDRESSV,  D3DSAMP_ADDRESSW};

// The program each device draws with, as set by effect passes, so that an inner effect's
// EndPass gives the outer effect's program back.
std::mutex& CurrentMutex() {
  static std::mutex m;
  return m;
}
std::map<IDirect3DDevice9*, D3D9Program*>& Current() {
  static std::map<IDirect3DDevice9*, D3D9Program*> current;
  return current;
}

}  // namespace

EffectRuntime::EffectRuntime(IDirect3DDevice9* device, const EffectDesc& desc, const EffectParams& params)
    : device_(device), desc_(desc), params_(params) {}

EffectRuntime::~EffectRuntime() {
  if (active_) EndPass();
  for (D3D9Program* p : distinct_) D3D9_ProgramRelease(p);
}

namespace {

std::string WithLines(const EffectDesc& desc, const EffectProgram& program) {
  // #line keeps the compiler's line numbers those of the effect file.
  std::string s;
  if (!desc.common.empty())
    s += "#line " + std::to_string(desc.commonLine ? desc.commonLine : 1) + "\n" + desc.common + "\n";
  s += "#line " + std::to_string(program.line ? program.line : 1) + "\n" + program.source;
  return s;
}

}  // namespace

bool EffectRuntime::Compile(std::string* log) {
  // Passes naming the same two programs share one device program.
  std::map<std::pair<std::string, std::string>, D3D9Program*> made;
  programs_.assign(desc_.techniques.size(), {});
  for (size_t t = 0; t < desc_.techniques.size(); ++t) {
    const EffectTechnique& tech = desc_.techniques[t];
    programs_[t].assign(tech.passes.size(), nullptr);
    for (size_t p = 0; p < tech.passes.size(); ++p) {
      const EffectPass& pass = tech.passes[p];
      auto key = std::make_pair(pass.vertex, pass.fragment);
      auto it = made.find(key);
      if (it != made.end()) {
        programs_[t][p] = it->second;
        continue;
      }
      std::string vs = pass.vertex.empty() ? std::string() : WithLines(desc_, *desc_.Program(pass.vertex));
      std::string fs = WithLines(desc_, *desc_.Program(pass.fragment));
      D3D9Program* program = nullptr;
      std::string errors;
      HRESULT hr = D3D9_ProgramCreate(device_, pass.vertex.empty() ? nullptr : vs.c_str(), fs.c_str(), &program,
                                      &errors);
      if (FAILED(hr) || !program) {
        if (log)
          *log = "technique " + tech.name + ", pass " + (pass.name.empty() ? std::to_string(p) : pass.name) + " (" +
                 (pass.vertex.empty() ? "" : pass.vertex + ", ") + pass.fragment + "):\n" + errors;
        return false;  // the programs made so far are released with the runtime
      }
      made.emplace(key, program);
      distinct_.push_back(program);
      programs_[t][p] = program;
    }
  }
  return true;
}

void EffectRuntime::Upload(const std::string& name, const EffectParam& param) {
  if (!active_) return;
  if (param.isTexture) {
    for (const StageUse& use : stages_)
      if (*use.texture == name) device_->SetTexture(use.stage, param.texture);
    return;
  }
  if (!D3D9_ProgramHasUniform(active_, name.c_str())) return;
  const UINT elements = std::max<uint32_t>(1, param.arraySize);
  switch (param.type) {
    case UniformType::Bool:
    case UniformType::Int:
      D3D9_ProgramSetInts(active_, name.c_str(), param.ints.data(), static_cast<UINT>(param.ints.size()));
      break;
    case UniformType::Mat3:
    case UniformType::Mat4:
      D3D9_ProgramSetMatrices(active_, name.c_str(), reinterpret_cast<const D3DMATRIX*>(param.floats.data()), elements);
      break;
    case UniformType::Float:
    case UniformType::Vec2:
    case UniformType::Vec3:
    case UniformType::Vec4:
      D3D9_ProgramSetFloats(active_, name.c_str(), param.floats.data(), static_cast<UINT>(param.floats.size()));
      break;
    default: break;
  }
}

void EffectRuntime::BeginPass(int technique, int pass) {
  D3D9Program* program = programs_[technique][pass];
  {
    std::lock_guard<std::mutex> lock(CurrentMutex());
    D3D9Program*& current = Current()[device_];
    previous_ = current;
    current = program;
  }
  active_ = program;
  D3D9_ProgramUse(device_, program);
  // Samplers: a device stage as named, or the next effect stage for a texture parameter. What an
  // effect stage held before (an outer effect's texture) comes back at EndPass.
  stages_.clear();
  DWORD next = kFirstEffectStage;
  for (const EffectSampler& s : desc_.samplers) {
    if (!D3D9_ProgramHasUniform(program, s.name.c_str())) continue;
    if (s.stage >= 0) {
      D3D9_ProgramSetSamplerStage(program, s.name.c_str(), static_cast<DWORD>(s.stage));
      continue;
    }
    if (next > kLastEffectStage) continue;
    StageUse use{&s.texture, next++, nullptr, {}};
    device_->GetTexture(use.stage, &use.saved);
    for (int k = 0; k < 6; ++k) device_->GetSamplerState(use.stage, kSamplerStates[k], &use.savedSampler[k]);
    const DWORD values[6] = {s.minFilter, s.magFilter, s.mipFilter, s.addressU, s.addressV, s.addressW};
    for (int k = 0; k < 6; ++k) device_->SetSamplerState(use.stage, kSamplerStates[k], values[k]);
    D3D9_ProgramSetSamplerStage(program, s.name.c_str(), use.stage);
    stages_.push_back(std::move(use));
  }
  for (const auto& [name, param] : params_) Upload(name, param);
}

void EffectRuntime::EndPass() {
  if (!active_) return;
  for (StageUse& use : stages_) {
    device_->SetTexture(use.stage, use.saved);
    if (use.saved) use.saved->Release();
    for (int k = 0; k < 6; ++k) device_->SetSamplerState(use.stage, kSamplerStates[k], use.savedSampler[k]);
  }
  stages_.clear();
  {
    std::lock_guard<std::mutex> lock(CurrentMutex());
    Current()[device_] = previous_;  // the entry stays, so the next pass allocates nothing
  }
  D3D9_ProgramUse(device_, previous_);
  active_ = nullptr;
  previous_ = nullptr;
}

void EffectRuntime::ParamChanged(const std::string& name, const EffectParam& param) { Upload(name, param); }

}  // namespace kzd3dx9

// ID3DXEffect: parameters by name, techniques and passes with their render states, over the
// effect runtime of the device.
#include <d3dx9effect.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "d3dx9/d3dx9_effect_runtime.h"
#include "d3dx9/d3dx9_image.h"
#include "d3dx9/d3dx9_object.h"

namespace {

// Values a parameter of the type keeps for each element. Sampler and unknown types give 0, and the
// Effect constructor makes no value parameter for them.
uint32_t Components(kzd3dx9::UniformType t) {
  switch (t) {
    case kzd3dx9::UniformType::Bool:
    case kzd3dx9::UniformType::Int:
    case kzd3dx9::UniformType::Float: return 1;
    case kzd3dx9::UniformType::Vec2: return 2;
    case kzd3dx9::UniformType::Vec3: return 3;
    case kzd3dx9::UniformType::Vec4: return 4;
    case kzd3dx9::UniformType::Mat3:  // kept as whole matrices; the device takes the upper 3x3
    case kzd3dx9::UniformType::Mat4: return 16;
    default: return 0;
  }
}

bool IsIntegral(kzd3dx9::UniformType t) { return t == kzd3dx9::UniformType::Bool || t == kzd3dx9::UniformType::Int; }

class Effect final : public kzd3dx9::RefCounted<ID3DXEffect> {
 public:
  Effect(LPDIRECT3DDEVICE9 device, kzd3dx9::EffectDesc desc) : device_(device), desc_(std::move(desc)) {
    device_->AddRef();
    // Each uniform with a value gets a parameter sized components times elements, with at least
    // one element: a vec4 array of 3 holds 12 floats. Bool and int keep ints and the rest keep
    // floats. Texture names then get parameters of their own; if a name is already taken, emplace
    // keeps the first entry.
    for (const kzd3dx9::EffectUniform& u : desc_.uniforms) {
      if (u.type == kzd3dx9::UniformType::Sampler2D || u.type == kzd3dx9::UniformType::SamplerCube ||
          u.type == kzd3dx9::UniformType::Other)
        continue;
      kzd3dx9::EffectParam p;
      p.type = u.type;
      p.arraySize = u.arraySize;
      size_t n = static_cast<size_t>(Components(u.type)) * std::max<uint32_t>(1, u.arraySize);
      if (IsIntegral(u.type))
        p.ints.assign(n, 0);
      else
        p.floats.assign(n, 0.0f);
      params_.emplace(u.name, std::move(p));
    }
    for (const std::string& t : desc_.textures) {
      kzd3dx9::EffectParam p;
      p.isTexture = true;
      params_.emplace(t, std::move(p));
    }
    // The runtime is built last, from the finished parameter map it is handed.
    runtime_ = std::make_unique<kzd3dx9::EffectRuntime>(device_, desc_, params_);
  }

  bool Compile(std::string* log) { return runtime_->Compile(log); }

  HRESULT GetDevice(LPDIRECT3DDEVICE9* device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
  }
  D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
    int t = name ? desc_.Technique(name) : -1;
    // Handles are the names' own string storage. Lookups compare text, so any string with the same
    // text also works as a handle.
    return t < 0 ? nullptr : desc_.techniques[t].name.c_str();
  }
  D3DXHANDLE GetParameterByName(D3DXHANDLE, LPCSTR name) override {
    if (!name) return nullptr;
    auto it = params_.find(std::string_view(name));
    return it == params_.end() ? nullptr : it->first.c_str();
  }
  // Effects are made only by D3DXCreateEffectFromFileA, and both of its readers refuse an effect
  // without a technique, so index 0 exists.
  D3DXHANDLE GetCurrentTechnique() override { return desc_.techniques[technique_].name.c_str(); }
  HRESULT SetTechnique(D3DXHANDLE technique) override {
    int t = technique ? desc_.Technique(technique) : -1;
    if (t < 0) return D3DERR_INVALIDCALL;
    technique_ = t;
    return D3D_OK;
  }

  HRESULT SetBool(D3DXHANDLE h, BOOL value) override { return SetInt(h, value ? 1 : 0); }
  HRESULT SetInt(D3DXHANDLE h, INT value) override {
    kzd3dx9::EffectParam* p = Find(h);
    if (!p || p->isTexture) return D3DERR_INVALIDCALL;
    // Only element 0 is set. A bool keeps 0 or 1, and a float parameter takes the value converted.
    if (IsIntegral(p->type))
      p->ints[0] = p->type == kzd3dx9::UniformType::Bool ? (value != 0) : value;
    else
      p->floats[0] = static_cast<float>(value);
    return Changed(h);
  }
  HRESULT SetFloat(D3DXHANDLE h, FLOAT value) override { return SetFloatArray(h, &value, 1); }
  HRESULT SetFloatArray(D3DXHANDLE h, const FLOAT* values, UINT count) override {
    kzd3dx9::EffectParam* p = Find(h);
    if (!p || p->isTexture || (!values && count)) return D3DERR_INVALIDCALL;
    // Copies min(count, held) values: extra values are dropped, and a short array leaves the
    // remaining elements as they were. Floats going into a bool become 0 or 1; into an int they
    // truncate, so 2.7 becomes 2.
    if (IsIntegral(p->type)) {
      size_t n = std::min<size_t>(count, p->ints.size());
      for (size_t i = 0; i < n; ++i)
        p->ints[i] = p->type == kzd3dx9::UniformType::Bool ? (values[i] != 0.0f) : static_cast<int>(values[i]);
    } else {
      std::copy(values, values + std::min<size_t>(count, p->floats.size()), p->floats.begin());
    }
    return Changed(h);
  }
  HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override {
    if (!v) return D3DERR_INVALIDCALL;
    const float f[4] = {v->x, v->y, v->z, v->w};
    return SetFloatArray(h, f, 4);
  }
  HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixArray(h, m, 1); }
  HRESULT SetMatrixArray(D3DXHANDLE h, const D3DXMATRIX* m, UINT count) override {
    kzd3dx9::EffectParam* p = Find(h);
    if (!p || p->isTexture || (!m && count)) return D3DERR_INVALIDCALL;
    // Whole 16-float matrices are copied for mat3 too, and any other parameter type is refused.
    if (p->type == kzd3dx9::UniformType::Mat4 || p->type == kzd3dx9::UniformType::Mat3) {
      size_t n = std::min<size_t>(count, p->floats.size() / 16);
      for (size_t i = 0; i < n; ++i) std::memcpy(&p->floats[i * 16], &m[i].m[0][0], 64);
    } else {
      return D3DERR_INVALIDCALL;
    }
    return Changed(h);
  }
  HRESULT SetTexture(D3DXHANDLE h, LPDIRECT3DBASETEXTURE9 texture) override {
    kzd3dx9::EffectParam* p = Find(h);
    if (!p || !p->isTexture) return D3DERR_INVALIDCALL;
    // AddRef comes before Release, so setting the texture that is already held cannot drop its
    // last reference.
    if (texture) texture->AddRef();
    if (p->texture) p->texture->Release();
    p->texture = texture;
    return Changed(h);
  }

  HRESULT Begin(UINT* passes, DWORD flags) override {
    if (inBegin_) return D3DERR_INVALIDCALL;
    const kzd3dx9::EffectTechnique& t = desc_.techniques[technique_];
    if (passes) *passes = static_cast<UINT>(t.passes.size());
    saved_.clear();
    // Each render state that any pass of the technique sets is read from the device once, and its
    // first value is kept for End to put back. A state the device cannot report is not saved.
    if (!(flags & D3DXFX_DONOTSAVESTATE)) {
      // Every state the passes set, once (saved_ keeps its room from frame to frame).
      for (const kzd3dx9::EffectPass& p : t.passes)
        for (const auto& s : p.states) {
          bool known = false;
          for (const auto& held : saved_) known = known || held.first == s.first;
          DWORD value = 0;
          if (!known && SUCCEEDED(device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.first), &value)))
            saved_.emplace_back(s.first, value);
        }
    }
    // The technique is fixed from Begin to End, so a SetTechnique call in between does not change
    // which passes BeginPass uses.
    begunTechnique_ = technique_;
    inBegin_ = true;
    return D3D_OK;
  }
  HRESULT BeginPass(UINT pass) override {
    // Only one pass may be active at a time. The pass's render states reach the device before the
    // runtime starts the pass.
    if (!inBegin_ || activePass_ >= 0) return D3DERR_INVALIDCALL;
    const kzd3dx9::EffectTechnique& t = desc_.techniques[begunTechnique_];
    if (pass >= t.passes.size()) return D3DERR_INVALIDCALL;
    for (const auto& s : t.passes[pass].states)
      device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.first), s.second);
    runtime_->BeginPass(begunTechnique_, static_cast<int>(pass));
    activePass_ = static_cast<int>(pass);
    return D3D_OK;
  }
  HRESULT Pass(UINT pass) override {
    // Pass ends any active pass first, so passes can be stepped through without calling EndPass.
    if (activePass_ >= 0) EndPass();
    return BeginPass(pass);
  }
  HRESULT CommitChanges() override { return D3D_OK; }  // values reach the program as they are set
  HRESULT EndPass() override {
    if (activePass_ < 0) return D3DERR_INVALIDCALL;
    runtime_->EndPass();
    activePass_ = -1;
    return D3D_OK;
  }
  HRESULT End() override {
    if (!inBegin_) return D3DERR_INVALIDCALL;
    if (activePass_ >= 0) EndPass();
    // Saved states go back in the order they were read; with D3DXFX_DONOTSAVESTATE the list is
    // empty and nothing is restored.
    for (const auto& s : saved_) device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.first), s.second);
    saved_.clear();
    inBegin_ = false;
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

 private:
  // The destructor is private, so the object goes away only through Release. The runtime goes
  // first because it ends an active pass; the device reference is released last.
  ~Effect() override {
    runtime_.reset();  // ends an active pass
    for (auto& [name, p] : params_)
      if (p.texture) p.texture->Release();
    device_->Release();
  }
  kzd3dx9::EffectParam* Find(D3DXHANDLE h) {
    if (!h) return nullptr;
    auto it = params_.find(std::string_view(h));
    return it == params_.end() ? nullptr : &it->second;
  }
  HRESULT Changed(D3DXHANDLE h) {
    auto it = params_.find(std::string_view(h));
    // The runtime is told using the map's own key, not the caller's handle string.
    if (it != params_.end()) runtime_->ParamChanged(it->first, it->second);
    return D3D_OK;
  }

  LPDIRECT3DDEVICE9 device_;
  kzd3dx9::EffectDesc desc_;
  std::unique_ptr<kzd3dx9::EffectRuntime> runtime_;
  kzd3dx9::EffectParams params_;
  int technique_ = 0;
  int begunTechnique_ = 0;
  bool inBegin_ = false;
  int activePass_ = -1;
  std::vector<std::pair<uint32_t, DWORD>> saved_;
};

HRESULT ErrorText(const std::string& text, LPD3DXBUFFER* errors) {
  // Returns E_FAIL in every case. When a buffer is asked for and can be made, it receives the text
  // with its terminating NUL.
  if (errors && SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), errors)))
    std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
  return E_FAIL;
}

}  // namespace

HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR file, const D3DXMACRO*, LPD3DXINCLUDE, DWORD,
                                  LPD3DXEFFECTPOOL, LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
  // The outputs are cleared first, so any failure leaves them null. Macros, the include handler,
  // flags and pool are not read.
  if (errors) *errors = nullptr;
  if (!effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  if (!device || !file) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  if (!kzd3dx9::ReadWholeFile(file, &bytes)) return D3DERR_INVALIDCALL;  // no file: no compiler text
  kzd3dx9::EffectDesc desc;
  std::string log;
  // Bytes that start with the precompiled magic are read as FXO; anything else is parsed as effect
  // text, with the file name used in its messages.
  bool ok = kzd3dx9::IsFxo(bytes.data(), bytes.size())
                ? kzd3dx9::ReadFxo(bytes.data(), bytes.size(), &desc, &log)
                : kzd3dx9::ParseEffect(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                       file, &desc, &log);
  if (!ok) return ErrorText(log, errors);
  Effect* e = new (std::nothrow) Effect(device, std::move(desc));
  if (!e) return E_OUTOFMEMORY;
  if (!e->Compile(&log)) {
    // If compiling fails, the new effect is released here, so a failed call hands back no object.
    e->Release();
    return ErrorText(log, errors);
  }
  *effect = e;
  return D3D_OK;
}

// Loading the effect files of the renderer into their slots: the text form, then the compiled
// form, then one "ERROR" box; a failed load waits for the next device reset.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/shader_targets.h"

namespace {

enum class TRACE { NONE, DEBUG, PRINT };

// What each slot loads and where its failure lines go.
struct SLOT_FILE {
  const char* Name;  // without the extension
  bool Compiled;     // a ".fxo" is tried when the ".fx" fails
  TRACE TextFailed;  // "*** ERROR *** NAME.fx"
  TRACE BothFailed;  // "*** ERROR *** NAME.fxo"
};

constexpr int SLOT_3D = 1;
// The technique of HLSL_3D.fx that draws the lit scene.
constexpr const char* SCENE_TECHNIQUE = "ShadowMapTechnique";

constexpr SLOT_FILE kSlotFiles[EFFECT_SLOT_COUNT] = {
    {"HLSL_2D", true, TRACE::DEBUG, TRACE::DEBUG},    //
    {"HLSL_3D", true, TRACE::DEBUG, TRACE::PRINT},    //
    {"Bone", true, TRACE::DEBUG, TRACE::DEBUG},       //
    {"BumpMap", false, TRACE::NONE, TRACE::NONE},     //
    {"BumpGround", false, TRACE::NONE, TRACE::NONE},  //
    {nullptr, false, TRACE::NONE, TRACE::NONE},
};

void Trace(TRACE kind, const char* name, const char* extension) {
  switch (kind) {
    case TRACE::DEBUG: KZ.Log_Debug("*** ERROR *** %s%s", name, extension); break;
    case TRACE::PRINT: KZ.Log_Print("*** ERROR *** %s%s", name, extension); break;
    case TRACE::NONE: break;
  }
}

// One attempt; the compiler's text (when there is one) replaces *errors.
ID3DXEffect* FromFile(const std::string& path, std::string* errors) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* text = nullptr;
  HRESULT hr = D3DXCreateEffectFromFileA(D3DDevice, path.c_str(), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect,
                                         &text);
  if (text) {
    const char* p = static_cast<const char*>(text->GetBufferPointer());
    if (p && text->GetBufferSize() > 0) *errors = std::string(p, strnlen(p, text->GetBufferSize()));
    text->Release();
  }
  if (FAILED(hr)) {
    if (effect) effect->Release();
    return nullptr;
  }
  return effect;
}

}  // namespace

ID3DXEffect* EffectSlot_Get(int slot) {
  if (slot < 0 || slot >= EFFECT_SLOT_COUNT || !D3DDevice) return nullptr;
  EFFECT_SLOT& s = EffectSlots[slot];
  const SLOT_FILE& file = kSlotFiles[slot];
  if (!s.Reload || !file.Name) return s.Effect;
  s.Reload = 0;
  if (s.Effect) s.Effect->Release();
  s.Effect = nullptr;

  const std::string base = std::string(KZ.DataFolder) + "/System/HLSL/" + file.Name;
  std::string errors;
  s.Effect = FromFile(base + ".fx", &errors);
  if (!s.Effect && file.Compiled) {
    Trace(file.TextFailed, file.Name, ".fx");
    s.Effect = FromFile(base + ".fxo", &errors);
  }
  if (!s.Effect) {
    Trace(file.BothFailed, file.Name, file.Compiled ? ".fxo" : ".fx");
    const std::string path = base + ".fx";
    MessageBoxA(nullptr, errors.empty() ? path.c_str() : errors.c_str(), "ERROR", MB_OK);
    KZ.Time_Reset();  // the time spent in the box must not turn into catch-up ticks
  }
  return s.Effect;
}

bool EffectSlot_OwnDrawAllowed() {
  if (!LibOption.ShaderMode) return true;
  ID3DXEffect* outer = EffectSlots[SLOT_3D].Effect;
  const char* technique = outer ? outer->GetCurrentTechnique() : nullptr;
  return technique && std::strcmp(technique, SCENE_TECHNIQUE) == 0 && ModelRenderer.PassSelector == PASS_NORMAL;
}

// Fuzzes the effect parser and the precompiled-form loader: any input fails or gives an effect
// whose passes name programs it holds and whose arrays stay within the accepted size; a parsed
// effect's precompiled form reads back.
#include "d3dx9_effect_format.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kzx::EffectDesc desc;
  std::string errors;
  bool ok = kzx::IsFxo(data, size)
                ? kzx::ReadFxo(data, size, &desc, &errors)
                : kzx::ParseEffect(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.fx", &desc, &errors);
  if (!ok) return 0;
  for (const kzx::EffectTechnique& t : desc.techniques)
    for (const kzx::EffectPass& p : t.passes) {
      const kzx::EffectProgram* f = desc.Program(p.fragment);
      if (!f || f->vertex) std::abort();
      if (!p.vertex.empty() && (!desc.Program(p.vertex) || !desc.Program(p.vertex)->vertex)) std::abort();
    }
  for (const kzx::EffectUniform& u : desc.uniforms)
    if (u.arraySize > kzx::kMaxUniformArray) std::abort();
  std::vector<uint8_t> fxo = kzx::WriteFxo(desc);
  kzx::EffectDesc back;
  if (!kzx::ReadFxo(fxo.data(), fxo.size(), &back, &errors) || kzx::WriteFxo(back) != fxo) std::abort();
  return 0;
}

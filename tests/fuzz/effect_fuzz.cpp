// Fuzzes the effect parser and the precompiled-form loader: any input fails or gives an effect
// whose passes name programs it holds, whose arrays stay within the accepted size and whose
// programs, macros expanded, stay within what the compiler is given; a parsed effect's
// precompiled form reads back. Both readers run the macro expansion's count before they accept.
#include <cstdlib>
#include <string_view>

#include "d3dx9/d3dx9_effect_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kzd3dx9::EffectDesc desc;
  std::string errors;
  bool ok = kzd3dx9::IsFxo(data, size)
                ? kzd3dx9::ReadFxo(data, size, &desc, &errors)
                : kzd3dx9::ParseEffect(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.fx", &desc,
                                       &errors);
  if (!ok) return 0;
  for (const kzd3dx9::EffectTechnique& t : desc.techniques)
    for (const kzd3dx9::EffectPass& p : t.passes) {
      const kzd3dx9::EffectProgram* f = desc.Program(p.fragment);
      if (!f || f->vertex) std::abort();
      if (!p.vertex.empty() && (!desc.Program(p.vertex) || !desc.Program(p.vertex)->vertex)) std::abort();
    }
  for (const kzd3dx9::EffectUniform& u : desc.uniforms)
    if (u.arraySize > kzd3dx9::kMaxUniformArray) std::abort();
  if (kzd3dx9::ExpandedTextBytes(desc) > kzd3dx9::kMaxExpandedText) std::abort();
  std::vector<uint8_t> fxo = kzd3dx9::WriteFxo(desc);
  kzd3dx9::EffectDesc back;
  if (!kzd3dx9::ReadFxo(fxo.data(), fxo.size(), &back, &errors) || kzd3dx9::WriteFxo(back) != fxo) std::abort();
  return 0;
}

// fxo_compile: writes the precompiled form (.fxo) of an effect file (.fx).
// Usage: fxo_compile INPUT.fx OUTPUT.fxo. A file that does not parse gives the parser's text on
// stderr and exit status 1; nothing is written then.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_effect_format.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fxo_compile INPUT.fx OUTPUT.fxo\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fxo_compile: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kzd3dx9::EffectDesc desc;
  std::string errors;
  if (!kzd3dx9::ParseEffect(text, argv[1], &desc, &errors)) {
    std::fprintf(stderr, "%s\n", errors.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = kzd3dx9::WriteFxo(desc);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fxo_compile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// The effect file format: text parser and precompiled form.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_effect_format.h"
#include "load_budget.h"

namespace {

const char kEffect[] = R"(// two techniques
common %%
uniform mat4 WVProj;   // shared
/* uniform float NotReal; */
%%

vertex SkinVS %%
uniform mat4 matWorld[32];
uniform float fTime, fScale;
void main() { gl_Position = WVProj * vec4(0.0); }
%%

fragment TexPS %%
uniform sampler2D Tex1Sampler;
uniform vec4 Diffuse;
uniform bool TexFlag;
void main() { FragColor = texture(Tex1Sampler, vec2(0.0)) * Diffuse; }
%%

sampler Tex1Sampler { texture = Tex1; filter = POINT; address = CLAMP; }
sampler StageSampler { stage = 0; }

technique Skinned {
  pass P0 {
    vertex = SkinVS;
    fragment = TexPS;
    ZWRITEENABLE = FALSE;
    SRCBLEND = SRCALPHA;
    CullMode = none;
    ALPHAREF = 0x80;
  }
}
technique Flat { pass { fragment = TexPS; } pass second { fragment = TexPS; STENCILPASS = ZERO; } }
)";

TEST(EffectFormat, ParsesProgramsSamplersTechniquesAndUniforms) {
  kzd3dx9::EffectDesc d;
  std::string errors;
  ASSERT_TRUE(kzd3dx9::ParseEffect(kEffect, "test.fx", &d, &errors)) << errors;
  ASSERT_EQ(d.programs.size(), 2u);
  EXPECT_TRUE(d.programs[0].vertex);
  EXPECT_FALSE(d.programs[1].vertex);
  EXPECT_EQ(d.programs[0].line, 8u);  // the source's first line in the file
  ASSERT_EQ(d.techniques.size(), 2u);
  EXPECT_EQ(d.Technique("Flat"), 1);
  EXPECT_EQ(d.Technique("Missing"), -1);
  const kzd3dx9::EffectPass& p = d.techniques[0].passes[0];
  EXPECT_EQ(p.vertex, "SkinVS");
  std::vector<std::pair<uint32_t, uint32_t>> states = {{14, 0}, {19, 5}, {22, 1}, {24, 0x80}};
  EXPECT_EQ(p.states, states);
  EXPECT_TRUE(d.techniques[1].passes[0].vertex.empty());
  EXPECT_EQ(d.techniques[1].passes[1].states[0], (std::pair<uint32_t, uint32_t>{55, 2}));  // stencil ZERO is 2
  ASSERT_EQ(d.samplers.size(), 2u);
  EXPECT_EQ(d.samplers[0].texture, "Tex1");
  EXPECT_EQ(d.samplers[0].minFilter, 1u);
  EXPECT_EQ(d.samplers[0].addressV, 3u);
  EXPECT_EQ(d.samplers[1].stage, 0);
  EXPECT_TRUE(d.IsTexture("Tex1"));
  struct Expected {
    const char* name;
    kzd3dx9::UniformType type;
    uint32_t array;
  } uniforms[] = {{"WVProj", kzd3dx9::UniformType::Mat4, 0},          {"matWorld", kzd3dx9::UniformType::Mat4, 32},
                  {"fTime", kzd3dx9::UniformType::Float, 0},          {"fScale", kzd3dx9::UniformType::Float, 0},
                  {"Diffuse", kzd3dx9::UniformType::Vec4, 0},         {"TexFlag", kzd3dx9::UniformType::Bool, 0},
                  {"Tex1Sampler", kzd3dx9::UniformType::Sampler2D, 0}};
  for (const Expected& e : uniforms) {
    const kzd3dx9::EffectUniform* u = d.Uniform(e.name);
    ASSERT_NE(u, nullptr) << e.name;
    EXPECT_EQ(u->type, e.type) << e.name;
    EXPECT_EQ(u->arraySize, e.array) << e.name;
  }
  EXPECT_EQ(d.Uniform("NotReal"), nullptr);
}

// Fog, the scissor test and depth bias are applied by the device, so a pass may set them; the
// bias states are floats, kept as their bits.
TEST(EffectFormat, PassesSetFogScissorAndDepthBias) {
  const char text[] =
      "fragment F %%\nvoid main(){}\n%%\ntechnique T { pass { fragment = F; FOGENABLE = TRUE;\n"
      "FOGCOLOR = 0xFF808080; SCISSORTESTENABLE = TRUE; DepthBias = -0.001; SLOPESCALEDEPTHBIAS = 1.5; } }";
  kzd3dx9::EffectDesc d;
  std::string errors;
  ASSERT_TRUE(kzd3dx9::ParseEffect(text, "fog.fx", &d, &errors)) << errors;
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  std::vector<std::pair<uint32_t, uint32_t>> states = {
      {28, 1}, {34, 0xFF808080u}, {174, 1}, {195, bits(-0.001f)}, {175, bits(1.5f)}};
  EXPECT_EQ(d.techniques[0].passes[0].states, states);
}

TEST(EffectFormat, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"technique T {\n pass { fragment = Nope; }\n}", "broken.fx(2): error: unknown program 'Nope'"},
      {"fragment F %%\nvoid main(){}\n%%\ntechnique T { pass {\n  ZWRITEENABLE = MAYBE; } }",
       "broken.fx(5): error: bad value 'MAYBE' for ZWRITEENABLE"},
      {"fragment F %%\nvoid main(){}\n%%\ntechnique T { pass { fragment = F; WOBBLE = 1; } }",
       "broken.fx(4): error: unknown render state 'WOBBLE'"},
      {"vertex V %%\nvoid main(){}\n%%\ntechnique T { pass { fragment = V; } }", "is not a fragment program"},
      {"fragment F %%\nvoid main(){}\n", "program text not closed"},
      {"fragment F %%\nx\n%%\ntechnique T { pass { vertex = F; } }", "is not a vertex program"},
      {"fragment F %%\nx\n%%\ntechnique T { }", "has no pass"},
      {"fragment F %%\nx\n%%\n", "no technique"},
      {"sampler S { filter = POINT; }", "needs either a texture or a stage"},
      {"sampler S { stage = 9; }", "stage 0 to 7 expected"},
      {"fragment F %%\nx\n%%\nfragment F %%\ny\n%%", "defined twice"},
      {"technique T { pass { fragment = F } }", "';' expected"},
      {"technique T @", "unexpected character '@'"},
      {"fragment F %%\nuniform vec4 ok[4];\nuniform mat4 m[2000000000];\nvoid main(){}\n%%\n"
       "technique T { pass { fragment = F; } }",
       "broken.fx(3): error: array 'm' has more than 4096 elements"},
  };
  for (const Case& c : cases) {
    kzd3dx9::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(kzd3dx9::ParseEffect(c.text, "broken.fx", &d, &errors)) << c.text;
    EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
    EXPECT_TRUE(d.techniques.empty());
  }
}

TEST(EffectFormat, PrecompiledFormRoundTripsAndRefusesDamage) {
  kzd3dx9::EffectDesc d;
  ASSERT_TRUE(kzd3dx9::ParseEffect(kEffect, "test.fx", &d, nullptr));
  std::vector<uint8_t> fxo = kzd3dx9::WriteFxo(d);
  ASSERT_TRUE(kzd3dx9::IsFxo(fxo.data(), fxo.size()));
  kzd3dx9::EffectDesc back;
  std::string errors;
  ASSERT_TRUE(kzd3dx9::ReadFxo(fxo.data(), fxo.size(), &back, &errors)) << errors;
  EXPECT_EQ(kzd3dx9::WriteFxo(back), fxo);
  EXPECT_EQ(back.programs[1].source, d.programs[1].source);
  EXPECT_EQ(back.techniques[0].passes[0].states, d.techniques[0].passes[0].states);

  for (size_t cut = 0; cut < fxo.size(); ++cut) {
    kzd3dx9::EffectDesc partial;
    EXPECT_FALSE(kzd3dx9::ReadFxo(fxo.data(), cut, &partial, &errors)) << cut;
  }
  // A huge count and a pass naming a program that is not there.
  std::vector<uint8_t> bad = fxo;
  size_t programCount = 8 + 4 + 4 + d.common.size() + 4;
  bad[programCount + 3] = 0x7F;
  EXPECT_FALSE(kzd3dx9::ReadFxo(bad.data(), bad.size(), &back, &errors));
  kzd3dx9::EffectDesc broken = d;
  broken.techniques[0].passes[0].fragment = "Gone";
  std::vector<uint8_t> dangling = kzd3dx9::WriteFxo(broken);
  EXPECT_FALSE(kzd3dx9::ReadFxo(dangling.data(), dangling.size(), &back, &errors));
  EXPECT_NE(errors.find("missing program"), std::string::npos);
  // An array no program could hold is refused before anything is sized by it.
  kzd3dx9::EffectDesc huge = d;
  huge.uniforms[1].arraySize = 0xFFFFFFF0u;
  std::vector<uint8_t> hugeFxo = kzd3dx9::WriteFxo(huge);
  EXPECT_FALSE(kzd3dx9::ReadFxo(hugeFxo.data(), hugeFxo.size(), &back, &errors));
  EXPECT_NE(errors.find("array size"), std::string::npos) << errors;
}

// ---- what the driver's compiler is given ----

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kHlslFolder = std::string(KZ_FIXTURE_ROOT) + "/../../data/System/HLSL";

// The data folder's HLSL_2D.fx with more lines at the top of its common block.
std::string Hlsl2DWithCommon(const std::string& lines) {
  std::string text = ReadText(kHlslFolder + "/HLSL_2D.fx");
  const size_t common = text.find("common %%\n");
  if (common == std::string::npos) return "";
  return text.insert(common + 10, lines);
}

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

std::string Doublings(const char* name, int count, const char* first) {
  std::string lines = std::string("#define ") + name + "0 " + first + "\n";
  for (int i = 1; i <= count; ++i)
    lines += "#define " + std::string(name) + std::to_string(i) + " " + name + std::to_string(i - 1) + " + " + name +
             std::to_string(i - 1) + "\n";
  return lines;
}

// The driver's preprocessor would make billions of tokens of a few kilobytes of macros: such an
// effect is refused by the text reader and by the precompiled one before any compiler sees it,
// with the text the engine shows in its error box, within what loading a small file may cost.
// Each way of multiplying text: nested object macros, nested calls of a function-like one, one
// that calls itself through another's body, a paste that makes a doubling's name, doublings of
// nothing (work without output), a doubling only in an #else branch, one in an #if condition,
// and a large common text behind many programs (its tokens, or the steps of macros that give
// nothing, counted for every program).
TEST(EffectFormat, TextThatExpandsPastTheLimitIsRefusedBeforeTheCompiler) {
  const std::string manyPrograms = "float big() { return 0.0" + Repeat(" + 1.0", 4000) + "; }\n";
  std::string manyPasses = "technique Many {\n";
  std::string programs;
  for (int i = 0; i < 40; ++i) {
    programs += "fragment F" + std::to_string(i) + " %%\nvoid main() {}\n%%\n";
    manyPasses += "pass { fragment = F" + std::to_string(i) + "; }\n";
  }
  manyPasses += "}\n";
  struct Case {
    const char* what;
    std::string common;
    std::string more = "";  // items after the data folder's
  };
  const Case cases[] = {
      {"40 doublings", Doublings("A", 40, "1.0") + "const float kz_Big = A40;\n"},
      {"nested calls", "#define D(x) x x\nconst float kz_Big = " + Repeat("D(", 40) + "1" + Repeat(")", 40) + ";\n"},
      {"calls in a body",
       "#define D(x) x x\n#define Q(x) D(D(D(D(x))))\nconst float kz_Big = Q(Q(Q(Q(Q(Q(Q(1)))))));\n"},
      {"a pasted name", Doublings("B", 40, "1.0") + "#define CAT(a, b) a##b\nconst float kz_Big = CAT(B, 40);\n"},
      {"nothing, doubled", Doublings("E", 40, "") + "E40\n"},
      {"an #else branch",
       "#ifdef NEVER\n#define C0 1.0\n#else\n" + Doublings("C", 40, "1.0") + "#endif\nconst float kz_Big = C40;\n"},
      {"an #if condition", Doublings("A", 40, "1") + "#if A40\n#endif\n"},
      {"a common text behind many programs", manyPrograms, programs + manyPasses},
      {"nothing behind many programs", "#define E\n" + Repeat("E ", 16000) + "\n", programs + manyPasses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Hlsl2DWithCommon(c.common) + c.more;
    ASSERT_GT(text.size(), 3000u);
    ASSERT_LT(text.size(), 64u << 10);
    kzd3dx9::EffectDesc d;
    std::string errors;
    bool parsed = true;
    load_budget::ExpectWithinBudget(
        load_budget::Measure([&] { parsed = kzd3dx9::ParseEffect(text, "HLSL_2D.fx", &d, &errors); }));
    EXPECT_FALSE(parsed);
    EXPECT_EQ(errors.rfind("HLSL_2D.fx(", 0), 0u) << errors;
    EXPECT_TRUE(errors.find("the programs expand past 262144 bytes for the compiler") != std::string::npos ||
                errors.find("macros take more than 262144 steps to expand") != std::string::npos)
        << errors;
    EXPECT_TRUE(d.techniques.empty());
    // The same programs in the precompiled form.
    kzd3dx9::EffectDesc real;
    ASSERT_TRUE(kzd3dx9::ParseEffect(ReadText(kHlslFolder + "/HLSL_2D.fx") + c.more, "HLSL_2D.fx", &real, &errors));
    real.common = c.common + real.common;
    std::vector<uint8_t> fxo = kzd3dx9::WriteFxo(real);
    EXPECT_FALSE(kzd3dx9::ReadFxo(fxo.data(), fxo.size(), &d, &errors));
    EXPECT_EQ(errors.rfind("fxo: ", 0), 0u) << errors;
  }
}

// The effects of the data folder, and their precompiled forms, load: what they give the compiler
// is far under the limit.
TEST(EffectFormat, TheDataFolderEffectsExpandFarUnderTheLimit) {
  int effects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kHlslFolder)) {
    if (entry.path().extension() != ".fx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++effects;
    kzd3dx9::EffectDesc d;
    std::string errors;
    ASSERT_TRUE(kzd3dx9::ParseEffect(ReadText(entry.path()), entry.path().filename(), &d, &errors)) << errors;
    EXPECT_LT(kzd3dx9::ExpandedTextBytes(d), kzd3dx9::kMaxExpandedText / 8);
    std::vector<uint8_t> fxo = kzd3dx9::WriteFxo(d);
    EXPECT_TRUE(kzd3dx9::ReadFxo(fxo.data(), fxo.size(), &d, &errors)) << errors;
  }
  EXPECT_EQ(effects, 5);
}

// The count is never below what the preprocessor makes (the bytes of its tokens, one space
// each): arguments expanded before they are put in, a macro not expanded inside its own
// expansion, a pasted token expanded as the macro it names; where the answer hangs on what is
// not evaluated, all of it counts (both branches, every definition of a name).
TEST(EffectFormat, TheCountFollowsThePreprocessor) {
  struct Case {
    const char* source;
    size_t bytes;  // of the program's tokens after expansion
  } cases[] = {
      {"#define TWO(x) x x\n#define AB ab\nTWO(AB)", 6},              // ab ab
      {"#define f f g\nf", 4},                                        // f g
      {"#define F(x) G(x)\n#define G(x) F(x)\nF(1)", 8},              // F ( 1 )
      {"#define CAT(a, b) a##b\n#define xy 1234\nCAT(x, y)", 5},      // 1234
      {"#define G F\n#define F(x) x x x\nG(ab)", 9},                  // ab ab ab: the call is formed on rescan
      {"#ifdef HI\nabc\n#else\nde\n#endif", 7},                       // abc, de
      {"#ifdef HI\n#define N 1\n#else\n#define N 22\n#endif\nN", 5},  // 1 22
      {"#define N 1\n#undef N\nN", 2},                                // 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string text = std::string("fragment F %%\n") + c.source +
                             "\n%%\ntechnique T { pass { fragment = F; } }\n";
    kzd3dx9::EffectDesc d;
    std::string errors;
    ASSERT_TRUE(kzd3dx9::ParseEffect(text, "m.fx", &d, &errors)) << errors;
    EXPECT_EQ(kzd3dx9::ExpandedTextBytes(d), c.bytes);
  }
}

}  // namespace

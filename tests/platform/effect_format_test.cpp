// The effect file format: text parser and precompiled form.
#include "d3dx9/d3dx9_effect_format.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace

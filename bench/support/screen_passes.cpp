// The shader frame step by step, and the screen passes of the shader path beside raw GL.
#include "screen_passes.h"

#include <d3d9/d3d9_internal.h>
#include <d3dx9/d3dx9_effect_format.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "raw_gl.h"
#include "render/draw2d.h"
#include "render/render_settings.h"
#include "render/shader_pass_test.h"
#include "render/shader_targets.h"

namespace {

// The process clock counts every thread of the program, the thread clock only the caller.
double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Wall-clock time, the processor time of every thread and that of the calling thread alone (the
// driver shades on threads of its own; it transforms, clips and sets up triangles on the caller's).
struct Clock {
  std::chrono::steady_clock::time_point wall;
  double cpu = 0.0, caller = 0.0;
};

// The three readings are taken back to back, so two Nows bound the same span on all three clocks,
// give or take the reads themselves.
Clock Now() {
  return Clock{std::chrono::steady_clock::now(), CpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
               CpuSeconds(CLOCK_THREAD_CPUTIME_ID)};
}

// Seconds elapsed between two Clocks, on each of the three clocks.
struct Spent {
  double wall, cpu, caller;
};

Spent Since(const Clock& start) {
  const Clock now = Now();
  return Spent{std::chrono::duration<double>(now.wall - start.wall).count(), now.cpu - start.cpu,
               now.caller - start.caller};
}

// Takes a copy so the caller's samples stay in order; an even count gives the upper middle value,
// e.g. {1, 2, 3, 4} gives 3, and no samples give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- The frame step by step ----

Clock gStepStart;
// Indexed by pass, plus one final slot, SHADER_PASS_COUNT, for the span from the last mark to the
// frame's end.
std::vector<double> gStepWall[SHADER_PASS_COUNT + 1], gStepCpu[SHADER_PASS_COUNT + 1],
    gStepCaller[SHADER_PASS_COUNT + 1];

// Charges the time since the previous mark to slot and restarts the clock, so consecutive marks
// split the frame into adjacent spans.
void StepRecord(int slot) {
  const Spent s = Since(gStepStart);
  gStepWall[slot].push_back(s.wall);
  gStepCpu[slot].push_back(s.cpu);
  gStepCaller[slot].push_back(s.caller);
  gStepStart = Now();
}

// Installed through ShaderPass_MarkSet; the glFinish makes each pass pay for its own queued GPU
// work instead of leaving it to whichever later step blocks.
void StepMark(SHADER_PASS pass) {
  glFinish();
  StepRecord(pass);
}

// ---- The screen passes ----

constexpr int kSlot2D = 0, kSlot3D = 1;
// Side of each bloom copy as ShaderTexSize divided by these; with a side of 1024 the rounded
// copies are 128, 64, 32 and 21 texels.
constexpr float kBloomDivisors[4] = {8.0f, 16.0f, 32.0f, 48.0f};

void TargetSet(IDirect3DSurface9* color, IDirect3DSurface9* depth) {
  D3DDevice->SetRenderTarget(0, color);
  D3DDevice->SetDepthStencilSurface(depth);
}

// The device's side of each pass, the calls the shader path makes for it.
void DeviceSceneCopy() { RenderHLSL_SceneCopy(0, 0, ShaderTexSize, ShaderTexSize); }

// Draws into colour target 3 with the shared depth buffer, then runs the bloom copies with the 3D
// effect.
void DeviceBloomCopies() {
  TargetSet(ShaderTargets.ColorSurface[3], ShaderTargets.Depth);
  RenderHLSL_BloomCopies(EffectSlot_Get(kSlot3D));
}

// The device side's texture bindings; the raw side's inputs for the blend passes name the same
// targets so both sample identical data.
void BlendTextures(ID3DXEffect* fx) {
  const SHADER_TARGETS& st = ShaderTargets;
  fx->SetTexture("Tex1", st.Color[0]);
  fx->SetTexture("Tex2", st.Color[4]);
  fx->SetTexture("Tex3", st.Color[3]);
  fx->SetTexture("Tex4", st.Color[1]);
  fx->SetBool("BloomFlag", LibOption.Bloom ? TRUE : FALSE);
}

// The three blend passes share BlendTextures and differ only in which RenderHLSL blend call they
// make.
void DeviceBlendSoft() {
  ID3DXEffect* fx = EffectSlot_Get(kSlot3D);
  BlendTextures(fx);
  RenderHLSL_BlendSoft(fx);
}

void DeviceBlendGlow() {
  ID3DXEffect* fx = EffectSlot_Get(kSlot3D);
  BlendTextures(fx);
  RenderHLSL_BlendGlow(fx);
}

void DeviceBlend() {
  ID3DXEffect* fx = EffectSlot_Get(kSlot3D);
  BlendTextures(fx);
  RenderHLSL_Blend(fx);
}

// Back buffer and its depth surface, fetched by ScreenPasses_Print for the post effect's target;
// the references from a previous call are released on the next.
IDirect3DSurface9* gBack = nullptr;
IDirect3DSurface9* gBackDepth = nullptr;

void DevicePostEffect() {
  TargetSet(gBack, gBackDepth);
  RenderHLSL_2D();
}

// The raw side of a pass: its program, inputs and target rectangle.
struct RawInput {
  // unit is both the texture unit and the sampler binding point; texture is the device's texture,
  // whose GL name is looked up on each run.
  int unit;
  IDirect3DTexture9* texture;
  GLuint sampler;
};

struct RawQuad {
  GLint x, y, w, h;  // the viewport, in target rows top first (as the device's surfaces)
};

// program stays 0 when building fails; fbo stays 0 until ScreenPasses_Print assigns the square or
// back target.
struct RawPass {
  const char* name;
  void (*device)();
  GLuint program = 0;
  std::vector<RawInput> inputs;
  std::vector<RawQuad> quads;
  GLuint fbo = 0;
};

// Empty text when the file cannot be opened.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An effect file, parsed as the device parses it (empty when it does not read).
kzd3dx9::EffectDesc EffectRead(const std::string& path) {
  kzd3dx9::EffectDesc desc;
  std::string errors;
  // Parse errors are dropped; an unreadable effect yields an empty description, so its programs
  // are not found and the passes built from them get no program.
  if (!kzd3dx9::ParseEffect(FileText(path), path, &desc, &errors)) desc = {};
  return desc;
}

// The text of a program of the effect; empty when it has none of that name.
std::string ProgramText(const kzd3dx9::EffectDesc& fx, std::string_view name) {
  const kzd3dx9::EffectProgram* p = fx.Program(name);
  return p ? p->source : std::string();
}

// The fragment program of the post effect's technique, as the engine picks the technique.
std::string PostProgram(const kzd3dx9::EffectDesc& fx) {
  // When the configured technique has no name, technique 0's name is used; a missing technique or
  // one without passes gives empty text.
  const char* name = PostEffect_TechniqueName(KZ.PostEffectParams.technique);
  const int t = fx.Technique(name ? name : PostEffect_TechniqueName(0));
  if (t < 0 || fx.techniques[static_cast<size_t>(t)].passes.empty()) return std::string();
  // Only the first pass's fragment program is used.
  return ProgramText(fx, fx.techniques[static_cast<size_t>(t)].passes[0].fragment);
}

// Positions arrive already in clip space, so the quad's corners map straight to the viewport's
// edges.
const char* const kRawVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 kz_Uv;
void main() {
  kz_Uv = uv;
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// A pixel program of the effect file over the raw side's one interpolated coordinate.
GLuint RawProgram(const std::string& common, const std::string& body) {
  // Declares the names the effect's pixel programs use, with constant vertex colours since the raw
  // quad has none, renames the effect's main to kz_UserMain by macro, and adds a real main that
  // fills kz_TexCoord[0] from the interpolated uv before calling it.
  const std::string fs =
      "#version 330 core\nlayout(location = 0) out vec4 kz_FragColor;\nin vec2 kz_Uv;\n"
      "vec4 kz_TexCoord[1];\nvec4 kz_Color0 = vec4(1.0);\nvec4 kz_Color1 = vec4(0.0);\n" +
      common + "\n#define main kz_UserMain\n" + body +
      "\n#undef main\nvoid main() {\n  kz_TexCoord[0] = vec4(kz_Uv, 0.0, 1.0);\n"
      "  kz_UserMain();\n}\n";
  return RawProgramLink(kRawVertex, fs.c_str());
}

// A sampler object bound to a unit overrides the texture's own filter and wrap state, so one
// device texture can be read point, linear or repeating depending on the pass.
GLuint SamplerMake(GLint filter, GLint address) {
  GLuint s = 0;
  glGenSamplers(1, &s);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, filter);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, filter);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address);
  return s;
}

// A colour target of w x h (multisampled when samples > 0) and its framebuffer.
struct RawTarget {
  GLuint color = 0, fbo = 0;
  // samples of 0 gives an ordinary single-sampled renderbuffer; the framebuffer is left bound.
  RawTarget(GLsizei w, GLsizei h, int samples, GLenum format) {
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  }
  ~RawTarget() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
  }
};

// Built on the first ScreenPasses_Print and kept for later calls.
GLuint gQuadVao = 0, gQuadVbo = 0;

// The device and raw GL share one context, so every state the device may have left on that would
// change the result is turned off first; each quad is a viewport, and one four-vertex strip fills
// it.
void RawRun(const RawPass& p) {
  glBindFramebuffer(GL_FRAMEBUFFER, p.fbo);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(p.program);
  for (const RawInput& in : p.inputs) {
    glActiveTexture(GL_TEXTURE0 + in.unit);
    // Binding the device texture's own GL name makes the raw pass sample the very texels the
    // device pass reads.
    glBindTexture(GL_TEXTURE_2D, D3D9_TextureGLName(in.texture));
    glBindSampler(static_cast<GLuint>(in.unit), in.sampler);
  }
  glBindVertexArray(gQuadVao);
  for (const RawQuad& q : p.quads) {
    glViewport(q.x, q.y, q.w, q.h);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glBindVertexArray(0);
}

// Wraps the device side in a scene as the frame's passes are.
void DeviceRun(const RawPass& p) {
  D3DDevice->BeginScene();
  p.device();
  D3DDevice->EndScene();
}

// Names a program lacks get location -1, which glUniform1i ignores.
void UniformSamplers(GLuint program, const std::vector<std::pair<const char*, int>>& units) {
  glUseProgram(program);
  for (const auto& [name, unit] : units) glUniform1i(glGetUniformLocation(program, name), unit);
}

}  // namespace

// Frame timing per pass: prepare runs untimed, the frame runs with StepMark installed, and present
// is timed on its own after it.
void ShaderSteps_Print(int rounds, void (*prepare)(), void (*frame)(), void (*present)()) {
  static const char* const kNames[SHADER_PASS_COUNT + 1] = {
      "set-up",         "shadow map", "scene", "reflection copy", "fixed 3D",
      "depth of field", "bloom",      "blend", "post effect",     "2D"};
  // Cleared so samples from an earlier call do not mix in.
  for (std::vector<double>& v : gStepWall) v.clear();
  for (std::vector<double>& v : gStepCpu) v.clear();
  for (std::vector<double>& v : gStepCaller) v.clear();
  std::vector<double> presentWall, presentCpu, presentCaller;
  ShaderPass_MarkSet(StepMark);
  for (int round = 0; round < rounds; ++round) {
    prepare();
    // prepare's queued GPU work is finished first so it is not charged to the first slot.
    glFinish();
    gStepStart = Now();
    frame();  // ends with glFinish
    // The span after the last pass mark goes to the final slot, printed as 2D.
    StepRecord(SHADER_PASS_COUNT);
    const Clock start = Now();
    present();
    // Presenting may only queue work, so glFinish makes its cost land in its own figure.
    glFinish();
    const Spent s = Since(start);
    presentWall.push_back(s.wall);
    presentCpu.push_back(s.cpu);
    presentCaller.push_back(s.caller);
  }
  // Removed so frames drawn after this call record nothing.
  ShaderPass_MarkSet(nullptr);
  double wall[SHADER_PASS_COUNT + 1], cpu[SHADER_PASS_COUNT + 1], caller[SHADER_PASS_COUNT + 1];
  double wallSum = 0.0, cpuSum = 0.0, callerSum = 0.0;
  // Percentages are of the sum of per-step medians, which need not equal the median of whole
  // frames.
  for (int p = 0; p <= SHADER_PASS_COUNT; ++p) {
    wallSum += wall[p] = Median(gStepWall[p]);
    cpuSum += cpu[p] = Median(gStepCpu[p]);
    callerSum += caller[p] = Median(gStepCaller[p]);
  }
  std::printf(
      "shader frame by step (medians of %d frames, each step glFinish-fenced; processor: all threads,\n"
      "the driver's rasterisers included; caller: the drawing thread alone, where the driver\n"
      "transforms and sets up the triangles):\n",
      rounds);
  std::printf("  %-16s %9s %6s %12s %6s %10s\n", "", "wall ms", "%", "processor ms", "%", "caller ms");
  for (int p = 0; p <= SHADER_PASS_COUNT; ++p)
    std::printf("  %-16s %9.2f %5.1f%% %12.2f %5.1f%% %10.2f\n", kNames[p], wall[p] * 1e3,
                wallSum > 0 ? 100.0 * wall[p] / wallSum : 0.0, cpu[p] * 1e3, cpuSum > 0 ? 100.0 * cpu[p] / cpuSum : 0.0,
                caller[p] * 1e3);
  std::printf("  %-16s %9.2f %6s %12.2f %6s %10.2f\n", "sum", wallSum * 1e3, "", cpuSum * 1e3, "", callerSum * 1e3);
  std::printf("  %-16s %9.2f %6s %12.2f %6s %10.2f\n", "present", Median(presentWall) * 1e3, "",
              Median(presentCpu) * 1e3, "", Median(presentCaller) * 1e3);
}

// Times each screen pass on the device and then the same pass drawn by raw GL into a matching
// target, alternating within each round; returns false when a prerequisite is missing or any raw
// program fails to build.
bool ScreenPasses_Print(IDirect3DDevice9* device, const char* hlslFolder, int rounds) {
  const SHADER_TARGETS& st = ShaderTargets;
  if (!device || !st.Color[5] || !EffectSlot_Get(kSlot3D) || !EffectSlot_Get(kSlot2D)) return false;
  const kzd3dx9::EffectDesc fx3 = EffectRead(std::string(hlslFolder) + "/HLSL_3D.fx");
  const kzd3dx9::EffectDesc fx2 = EffectRead(std::string(hlslFolder) + "/HLSL_2D.fx");
  const std::string& common3 = fx3.common;
  // Drops references held from a previous call before fetching fresh ones.
  if (gBack) gBack->Release();
  if (gBackDepth) gBackDepth->Release();
  gBack = gBackDepth = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &gBack);
  device->GetDepthStencilSurface(&gBackDepth);
  D3DSURFACE_DESC back{};
  gBack->GetDesc(&back);
  // Every GL call below needs the device's context current.
  if (!D3D9_MakeCurrent(device)) return false;

  if (!gQuadVao) {
    // Corners in the device's row order: the first row of a target is its top, at y = -1.
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    glGenVertexArrays(1, &gQuadVao);
    glBindVertexArray(gQuadVao);
    glGenBuffers(1, &gQuadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, gQuadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
  }
  // Point and linear clamp plus linear repeat, the three sampling modes the passes below need.
  const GLuint point = SamplerMake(GL_NEAREST, GL_CLAMP_TO_EDGE), linear = SamplerMake(GL_LINEAR, GL_CLAMP_TO_EDGE),
               wrap = SamplerMake(GL_LINEAR, GL_REPEAT);
  const GLsizei side = ShaderTexSize;
  const RawTarget square(side, side, 0, GL_RGBA8);
  // The raw back target copies the back buffer's size and sample count, and drops alpha when the
  // back buffer is X8R8G8B8.
  const int backSamples = back.MultiSampleType == D3DMULTISAMPLE_NONE ? 0 : static_cast<int>(back.MultiSampleType);
  const RawTarget backTarget(static_cast<GLsizei>(back.Width), static_cast<GLsizei>(back.Height), backSamples,
                             back.Format == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8);

  const GLint half = side / 2, quarter = side / 4;
  std::vector<RawPass> passes(6);
  passes[0].name = "scene copy";
  passes[0].device = DeviceSceneCopy;
  passes[0].program = RawProgram("uniform sampler2D Source;\n",
                                 "void main() { kz_FragColor = texture(Source, kz_TexCoord[0].xy); }\n");
  UniformSamplers(passes[0].program, {{"Source", 0}});
  // Scene copy: Color[4] point-sampled over the whole square.
  passes[0].inputs = {{0, st.Color[4], point}};
  passes[0].quads = {{0, 0, side, side}};

  passes[1].name = "bloom copies";
  passes[1].device = DeviceBloomCopies;
  passes[1].program = RawProgram(common3, ProgramText(fx3, "BloomTexPS"));
  UniformSamplers(passes[1].program, {{"Tex1Sampler", 0}});
  passes[1].inputs = {{0, st.Color[2], wrap}};
  for (int k = 0; k < 4; ++k) {
    // Rounded to nearest: with a side of 1024 and divisor 48, 21.33 + 0.5 truncates to 21.
    const GLint s = static_cast<GLint>(static_cast<float>(side) / kBloomDivisors[k] + 0.5f);
    // Copies sit side by side 256 texels apart, so each fits in its column only while side / 8 is
    // at most 256.
    passes[1].quads.push_back({256 * k, 0, s, s});
  }

  passes[2].name = "blend soft";
  passes[2].device = DeviceBlendSoft;
  passes[2].program = RawProgram(common3, ProgramText(fx3, "BlendSoftPS"));
  UniformSamplers(passes[2].program, {{"Tex1Sampler", 0}, {"Tex2Sampler", 1}});
  passes[2].inputs = {{0, st.Color[0], wrap}, {1, st.Color[4], linear}};
  // Soft blend covers the half-by-half corner at the origin; glow below covers a quarter-sized
  // square beside it at x = half.
  passes[2].quads = {{0, 0, half, half}};

  passes[3].name = "blend glow";
  passes[3].device = DeviceBlendGlow;
  passes[3].program = RawProgram(common3, ProgramText(fx3, "BlendGlowPS"));
  UniformSamplers(passes[3].program, {{"Tex3Sampler", 0}});
  passes[3].inputs = {{0, st.Color[3], linear}};
  passes[3].quads = {{half, 0, quarter, quarter}};

  passes[4].name = "blend";
  passes[4].device = DeviceBlend;
  passes[4].program = RawProgram(common3, ProgramText(fx3, "BlendPS"));
  UniformSamplers(passes[4].program, {{"Tex1Sampler", 0}, {"Tex2Sampler", 1}, {"Tex4Sampler", 2}});
  // The flag the device side sets with SetBool is set here as an int uniform, from the same
  // option.
  glUniform1i(glGetUniformLocation(passes[4].program, "BloomFlag"), LibOption.Bloom ? 1 : 0);
  passes[4].inputs = {{0, st.Color[0], wrap}, {1, st.Color[4], linear}, {2, st.Color[1], linear}};
  passes[4].quads = {{0, 0, side, side}};

  passes[5].name = "post effect";
  passes[5].device = DevicePostEffect;
  passes[5].program = RawProgram(fx2.common, PostProgram(fx2));
  UniformSamplers(passes[5].program, {{"Scene", 0}});
  passes[5].inputs = {{0, st.Color[5], linear}};
  passes[5].quads = {{0, 0, static_cast<GLint>(back.Width), static_cast<GLint>(back.Height)}};
  passes[5].fbo = backTarget.fbo;
  // Every pass but the post effect draws into the square target.
  for (int i = 0; i < 5; ++i) passes[i].fbo = square.fbo;

  bool ok = true;
  for (const RawPass& p : passes) ok = ok && p.program != 0;
  if (!ok) {
    // Reported after every stretch of raw GL use, here also on the early return.
    D3D9_GlStateChanged(device);
    return false;
  }
  std::printf(
      "screen passes, the device beside raw GL drawing the same pass (medians of %d runs each, alternating,\n"
      "glFinish-fenced; back buffer %ux%u, %d samples; processor: all threads):\n",
      rounds, back.Width, back.Height, backSamples);
  std::printf("  %-14s %12s %12s %8s %14s %14s %8s\n", "", "device ms", "raw GL ms", "ratio", "device proc ms",
              "raw proc ms", "ratio");
  // Kept so the device's target and depth can be put back after the passes move them.
  IDirect3DSurface9* keptTarget = nullptr;
  IDirect3DSurface9* keptDepth = nullptr;
  device->GetRenderTarget(0, &keptTarget);
  device->GetDepthStencilSurface(&keptDepth);
  for (const RawPass& p : passes) {
    std::vector<double> deviceWall, deviceCpu, rawWall, rawCpu;
    // Both sides once first: programs and uploads made, the caches warm.
    DeviceRun(p);
    // The context is made current again after every device run before raw GL is used.
    D3D9_MakeCurrent(device);
    RawRun(p);
    D3D9_GlStateChanged(device);
    glFinish();
    for (int r = 0; r < rounds; ++r) {
      Clock start = Now();
      DeviceRun(p);
      D3D9_MakeCurrent(device);
      // The device's time includes MakeCurrent and the wait for its GPU work.
      glFinish();
      Spent s = Since(start);
      deviceWall.push_back(s.wall);
      deviceCpu.push_back(s.cpu);
      start = Now();
      RawRun(p);
      glFinish();
      s = Since(start);
      // Reported only after the raw timing is taken, so that call is not counted.
      D3D9_GlStateChanged(device);
      rawWall.push_back(s.wall);
      rawCpu.push_back(s.cpu);
    }
    const double dw = Median(deviceWall), rw = Median(rawWall), dc = Median(deviceCpu), rc = Median(rawCpu);
    std::printf("  %-14s %12.2f %12.2f %8.2f %14.2f %14.2f %8.2f\n", p.name, dw * 1e3, rw * 1e3, rw > 0 ? dw / rw : 0.0,
                dc * 1e3, rc * 1e3, rc > 0 ? dc / rc : 0.0);
  }
  // The floor of a screen pass: raw GL's one-tap copy over the square target, drawn alone as every
  // pass of the frame is, and five times before one glFinish. The driver keeps only the last of
  // the opaque draws that cover a tile whole, so a pass timed among copies of itself costs a
  // fraction of what it costs in the frame.
  RawPass five = passes[0];
  // Five identical full-square copies in one pass, timed with a single glFinish below.
  five.quads.assign(5, passes[0].quads[0]);
  std::vector<double> aloneWall, fiveWall;
  for (int r = 0; r < rounds; ++r) {
    Clock start = Now();
    RawRun(passes[0]);
    glFinish();
    aloneWall.push_back(Since(start).wall);
    start = Now();
    RawRun(five);
    glFinish();
    // Divided by five to give the cost of each copy within the flush.
    fiveWall.push_back(Since(start).wall / 5.0);
  }
  std::printf("  one-tap pass over %dx%d by raw GL: %.2f ms drawn alone, %.2f ms each of five in one flush\n", side,
              side, Median(aloneWall) * 1e3, Median(fiveWall) * 1e3);
  device->SetRenderTarget(0, keptTarget);
  device->SetDepthStencilSurface(keptDepth);
  if (keptTarget) keptTarget->Release();
  if (keptDepth) keptDepth->Release();
  // The samplers and programs are freed here; the two raw targets go when the function returns.
  for (const RawPass& p : passes) glDeleteProgram(p.program);
  glDeleteSamplers(1, &point);
  glDeleteSamplers(1, &linear);
  glDeleteSamplers(1, &wrap);
  D3D9_GlStateChanged(device);
  return true;
}

// RenderFrame of a stage-sized scene on the fixed path at 1280 x 720 (tests/support/stage_scene.h:
// a 320 x 320 ground of 512 quads, 12 skinned characters of 3000 triangles in two materials, their
// upper half on a bone that moves every frame, and 30 props of 200 triangles, all textured and
// vertex coloured), against a raw GL program in the same binary that draws the
// same vertex and index data with the same per-material state changes (world matrix, texture,
// blend, depth writes) and uploads the characters' skinned vertices as the device must. Skinning
// itself (the per-frame pose step, the same for both) is outside the measured frame. Prints the
// ratio of the frame times and the heap allocations of a steady frame.
//
// The same scene on the shader path (shader mode and bloom on, the effect files of data/System:
// shadow map, lit scene, depth of field, bloom, blend and the post effect) against the fixed path
// in the same run: wall-clock time per frame (the GL driver works on threads of its own), the
// ratio, frames per second, the heap allocations of a steady shader frame, and where the shader
// frame goes, step by step (shadow map, scene, reflection copy, depth of field, bloom, blend, post
// effect, 2D; the present beside them). Then each screen pass of the shader path (the scene copy,
// the bloom copies, the blend's steps, the post effect) by the device and by raw GL drawing the
// same pass, and their ratio (bench/support/screen_passes.h).
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3d9/d3d9_internal.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "app/frame_render.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "counting_new.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "models/model3_bone.h"
#include "models/model3_loop.h"
#include "models/model3_state.h"
#include "raw_gl.h"
#include "render/mesh_tables.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/shader_targets.h"
#include "screen_passes.h"
#include "stage_scene.h"

namespace {

constexpr UINT kWidth = 1280, kHeight = 720;

struct RawDraw {
  GLuint vao = 0, vb = 0, ib = 0;
  IDirect3DVertexBuffer9* source = nullptr;  // a skinned character's buffer, uploaded every frame
  std::vector<uint8_t> skinned;
  GLsizei indices = 0;
  GLenum indexType = GL_UNSIGNED_SHORT;
  D3DMATRIX world{};
  int blend = 0;
  bool zwrite = true;
};

struct Stage {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* texture = nullptr;
  GLuint program = 0, rawTexture = 0, fbo = 0, color = 0, depth = 0;
  GLint locWorld = -1, locViewProj = -1;
  std::vector<RawDraw> draws;
  std::vector<int> characters;
  int frame = 0;
  bool ok = false;
};

Stage& TheStage() {
  static Stage s;
  return s;
}

const char* kRawVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
layout(location = 6) in vec2 uv;
uniform mat4 world;
uniform mat4 viewProj;
out vec4 diffuse;
out vec2 texcoord;
void main() {
  diffuse = color;
  texcoord = uv;
  gl_Position = vec4(position, 1.0) * world * viewProj;
}
)";
const char* kRawFragment = R"(#version 330 core
in vec4 diffuse;
in vec2 texcoord;
uniform sampler2D image;
out vec4 fragColor;
void main() { fragColor = texture(image, texcoord) * diffuse; }
)";

template <class T>
std::vector<uint8_t> Bytes(T* buffer) {
  void* p = nullptr;
  std::vector<uint8_t> out;
  if (!buffer || FAILED(buffer->Lock(0, 0, &p, D3DLOCK_READONLY))) return out;
  typename std::conditional<std::is_same<T, IDirect3DVertexBuffer9>::value, D3DVERTEXBUFFER_DESC,
                            D3DINDEXBUFFER_DESC>::type desc{};
  buffer->GetDesc(&desc);
  out.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + desc.Size);
  buffer->Unlock();
  return out;
}

// The raw GL copy of every entry of the draw lists, in their order.
void RawDrawsBuild(Stage& s) {
  DrawList_Build();
  for (const DRAW_LIST* list : {&ModelRenderer.Opaque, &ModelRenderer.Transparent})
    for (int i = 0; i < list->Count; ++i) {
      const DRAW_ITEM& item = list->Items[static_cast<size_t>(i)];
      const MODEL3_DATA* m = Model3_Get(item.ModelId);
      const MESH_BUFFER& b = Model3_StateGet(item.ModelId)->MeshBuffers[item.MaterialIndex];
      RawDraw d;
      const std::vector<uint8_t> vertices = Bytes(b.VertexBuffer), indices = Bytes(b.IndexBuffer);
      D3DINDEXBUFFER_DESC desc{};
      b.IndexBuffer->GetDesc(&desc);
      d.indexType = desc.Format == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      d.indices = m->DrawMode == 4 ? 3 * m->Materials[item.MaterialIndex].FaceCount
                                   : 3 * Mesh_IndexedGet(item.ModelId)->Materials[item.MaterialIndex].TriangleCount;
      d.world = CharaObject_ExtGet(item.ObjectIndex)->World;
      d.blend = m->Materials[item.MaterialIndex].BlendMode;
      d.zwrite = m->Materials[item.MaterialIndex].ZWrite != 0;
      if (m->Animated) d.source = b.VertexBuffer;
      glGenVertexArrays(1, &d.vao);
      glBindVertexArray(d.vao);
      glGenBuffers(1, &d.vb);
      glBindBuffer(GL_ARRAY_BUFFER, d.vb);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size()), vertices.data(), GL_STATIC_DRAW);
      glGenBuffers(1, &d.ib);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ib);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size()), indices.data(), GL_STATIC_DRAW);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(0));
      glVertexAttribPointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 36, reinterpret_cast<void*>(24));
      glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(28));
      for (GLuint a : {0u, 4u, 6u}) glEnableVertexAttribArray(a);
      s.draws.push_back(d);
    }
  glBindVertexArray(0);
}

bool Setup() {
  Stage& s = TheStage();
  if (s.ok) return true;
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
  s.d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!s.d3d) return false;
  s.device = BenchDeviceCreate(s.d3d, kWidth, kHeight);
  if (!s.device) return false;
  D3DDevice = s.device;
  IDirect3DSurface9* back = nullptr;
  s.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  back->GetDesc(&D3DApp.BackBufferDesc);
  back->Release();
  KZ.ScreenScaling = 1;
  KZ.TextScaleX = KZ.TextScaleY = 1.0f;
  Fade_LevelSet(1.0f);

  const std::vector<D3DCOLOR> texels = BenchCheckerTexels();
  s.texture = BenchTextureCreate(s.device, texels);

  s.characters = StageScene::Build(s.device, s.texture, static_cast<float>(kWidth) / kHeight);

  if (!D3D9_MakeCurrent(s.device)) return false;
  s.program = RawProgramLink(kRawVertex, kRawFragment);
  if (!s.program) return false;
  s.locWorld = glGetUniformLocation(s.program, "world");
  s.locViewProj = glGetUniformLocation(s.program, "viewProj");
  s.rawTexture = RawTextureCreate(texels);
  RawFramebufferCreate(kWidth, kHeight, &s.color, &s.depth, &s.fbo);
  RawDrawsBuild(s);
  D3D9_GlStateChanged(s.device);
  // The game's settings for the shader path; the effect files load on the first shader frame.
  StageScene::ShaderSettings(KZ_SOURCE_DATA_DIR, kWidth, kHeight);
  Shader_Release();
  s.ok = true;
  return true;
}

// The per-frame pose step of the characters: the upper bone sways, every character is skinned
// into its buffers; the raw side takes a copy of the same vertices to upload.
void Skin() {
  Stage& s = TheStage();
  s.frame += 1;
  StageScene::Skin(s.characters, s.frame);
  for (RawDraw& d : s.draws)
    if (d.source) d.skinned = Bytes(d.source);
}

void DeviceFrame() {
  RenderFrame();
  D3D9_MakeCurrent(TheStage().device);
  glFinish();
}

void ShaderFrame() {
  LibOption.ShaderMode = true;
  LibOption.Bloom = true;
  RenderFrame();
  LibOption.ShaderMode = false;
  D3D9_MakeCurrent(TheStage().device);
  glFinish();
}

void RawFrame() {
  Stage& s = TheStage();
  D3D9_MakeCurrent(s.device);
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glViewport(0, 0, kWidth, kHeight);
  glUseProgram(s.program);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  D3DXMATRIX view, projection, viewProj;
  s.device->GetTransform(D3DTS_VIEW, &view);
  s.device->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&viewProj, &view, &projection);
  glUniformMatrix4fv(s.locViewProj, 1, GL_TRUE, &viewProj._11);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const RawDraw& d : s.draws) {
    if (d.source) {
      glBindBuffer(GL_ARRAY_BUFFER, d.vb);
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(d.skinned.size()), d.skinned.data());
    }
    glBlendEquation(d.blend == 2 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, d.blend == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    glDepthMask(d.zwrite ? GL_TRUE : GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, s.rawTexture);
    glUniformMatrix4fv(s.locWorld, 1, GL_TRUE, &d.world._11);
    glBindVertexArray(d.vao);
    glDrawElements(GL_TRIANGLES, d.indices, d.indexType, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindVertexArray(0);
  glFinish();
  D3D9_GlStateChanged(s.device);
}

// Times one kind of frame; the CPU skinning each frame needs is left out of the figure.
void TimeFrames(benchmark::State& state, void (*frame)()) {
  if (!Setup()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Skin();
    state.ResumeTiming();
    frame();
  }
}

void BM_RenderFrame(benchmark::State& state) {
  TimeFrames(state, DeviceFrame);
  state.counters["triangles"] = Render_TriangleCountGet();
  state.counters["objects"] = Render_ObjectCountGet();
}

void BM_RawGlFrame(benchmark::State& state) { TimeFrames(state, RawFrame); }

void BM_ShaderFrame(benchmark::State& state) {
  TimeFrames(state, ShaderFrame);
  state.counters["triangles"] = Render_TriangleCountGet();
}

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShaderFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RawGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Seconds(void (*frame)()) {
  const double start = CpuSeconds();
  frame();
  return CpuSeconds() - start;
}

double WallSeconds(void (*frame)()) {
  const auto start = std::chrono::steady_clock::now();
  frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void StepsPrepare() {
  Skin();
  D3D9_MakeCurrent(TheStage().device);
}

void StepsPresent() { TheStage().device->Present(nullptr, nullptr, nullptr, nullptr); }

// Alternating frames so both sides see the same load; medians of each; then the heap
// allocations of one steady frame.
void PrintSummary() {
  if (!Setup()) return;
  std::vector<double> device, raw;
  for (int round = 0; round < 31; ++round) {
    Skin();
    device.push_back(Seconds(DeviceFrame));
    Skin();
    raw.push_back(Seconds(RawFrame));
  }
  std::sort(device.begin(), device.end());
  std::sort(raw.begin(), raw.end());
  const double d = device[device.size() / 2], r = raw[raw.size() / 2];
  Skin();
  DeviceFrame();
  Skin();
  gAllocations = 0;
  gCounting = true;
  RenderFrame();
  gCounting = false;
  std::printf(
      "RenderFrame / raw GL frame time: %.3f (median processor time %.3f ms / %.3f ms, %zu draws, %d triangles)\n",
      d / r, d * 1e3, r * 1e3, TheStage().draws.size(), Render_TriangleCountGet());
  std::printf("heap allocations in a steady RenderFrame: %ld\n", gAllocations.load());

  // The shader path against the fixed path, wall-clock, alternating frames.
  std::vector<double> shader, fixed;
  for (int round = 0; round < 21; ++round) {
    Skin();
    shader.push_back(WallSeconds(ShaderFrame));
    Skin();
    fixed.push_back(WallSeconds(DeviceFrame));
  }
  std::sort(shader.begin(), shader.end());
  std::sort(fixed.begin(), fixed.end());
  const double sh = shader[shader.size() / 2], fx = fixed[fixed.size() / 2];
  std::printf("shader path / fixed path frame time at %ux%u: %.2f (median %.2f ms = %.1f fps / %.2f ms = %.1f fps)\n",
              kWidth, kHeight, sh / fx, sh * 1e3, 1.0 / sh, fx * 1e3, 1.0 / fx);
  Skin();
  ShaderFrame();
  Skin();
  gAllocations = 0;
  gCounting = true;
  ShaderFrame();
  gCounting = false;
  std::printf("heap allocations in a steady shader frame: %ld\n", gAllocations.load());
  std::vector<double> run;
  for (int round = 0; round < 15; ++round) {
    Skin();
    run.push_back(WallSeconds(ShaderFrame));
  }
  std::printf("shader frames in a row, not alternating with fixed ones: median %.2f ms\n", Median(run) * 1e3);
  ShaderSteps_Print(15, StepsPrepare, ShaderFrame, StepsPresent);
  if (!ScreenPasses_Print(TheStage().device, KZ_SOURCE_DATA_DIR "/System/HLSL", 15))
    std::printf("screen passes: the raw side could not be set up\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  Shader_Release();  // the shader targets are default-pool resources of the device
  Model3_FreeAll();
  CharaObject_FreeAll();
  Stage& s = TheStage();
  if (s.texture) s.texture->Release();
  D3DDevice = nullptr;
  if (s.device) s.device->Release();
  if (s.d3d) s.d3d->Release();
  benchmark::Shutdown();
  return 0;
}

// A scene of 1000 draws of a 500-triangle lit, textured mesh: once through the Direct3D 9 device
// (fixed-function emulation, vertex and index buffers, a world matrix per draw) and once as the
// same draws in raw GL on the same context. Prints the ratio of the two frame times.
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3d9/d3d9_internal.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "raw_gl.h"

namespace {

// Each draw gets its own world matrix from WorldFor, which lays the draws out on a grid 40 columns
// wide, so 1000 draws fill rows 0 to 24.
constexpr int kDraws = 1000;
// The grid has 11 × 26 = 286 vertices and 250 quads of two triangles each, which makes 1500
// indices. Every index is below 65536, so the 16-bit index buffer and GL_UNSIGNED_SHORT are both
// enough.
constexpr int kQuadsX = 10, kQuadsY = 25;  // 500 triangles
// Both the device's back buffer and the raw framebuffer use this width and height, so both sides
// fill the same number of pixels.
constexpr UINT kSize = 256;

// The byte offsets are: position at 0, normal at 12, colour at 24 and uv at 28, with a 36-byte
// stride. The raw attribute pointers in Setup repeat these offsets, so the layout must stay in
// step with them.
struct MeshVertex {  // FVF 0x152
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};

// Holds both sides' resources in one place. ok turns true only at the end of a full Setup, and
// later Setup calls return at once.
struct Scene {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DTexture9* texture = nullptr;
  // CPU copies of the mesh, kept after upload. Their sizes give the vertex and triangle counts of
  // every frame.
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
  // Raw GL objects.
  GLuint program = 0, vao = 0, rawVb = 0, rawIb = 0, rawTexture = 0, fbo = 0, color = 0, depth = 0;
  // Only the per-draw and per-state uniforms are cached here; RawStates looks the other uniforms
  // up on each call.
  GLint locWorldView = -1, locNormal = -1, locProj = -1, locLight = -1;
  bool ok = false;
};

// A function-local static, built on first use and shared by every benchmark, by PrintRatio and by
// main's release code.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Each world is a uniform 0.08 scale placed at column i % 40 and row i / 40. For example, i = 41
// gives x = -0.9 + 1.8·1/40 = -0.855, y = -0.9 + 1.8·1/25 = -0.828 and z = 5.
D3DMATRIX WorldFor(int i) {
  D3DMATRIX m = Identity();
  float s = 0.08f;
  m._11 = m._22 = m._33 = s;
  m._41 = -0.9f + 1.8f * static_cast<float>(i % 40) / 40.0f;
  m._42 = -0.9f + 1.8f * static_cast<float>(i / 40) / 25.0f;
  m._43 = 5.0f;
  return m;
}

// Vertices are stored row by row. Each quad uses corners a, b, c and d and becomes triangles
// (a,b,c) and (a,c,d); for example, x = 0, y = 0 gives a = 0, b = 1, c = 12, d = 11.
void BuildMesh(Scene& s) {
  for (int y = 0; y <= kQuadsY; ++y)
    for (int x = 0; x <= kQuadsX; ++x) {
      float fx = static_cast<float>(x) / kQuadsX, fy = static_cast<float>(y) / kQuadsY;
      // Each normal points towards -z and tilts away from the mesh centre, so the lighting differs
      // across the mesh.
      float nz = -1.0f, nx = fx - 0.5f, ny = fy - 0.5f;
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      // The sine gives the mesh a little depth relief. Red runs from 128 up to 228 across x, and
      // green from 255 down to 130 across y.
      s.vertices.push_back({fx, fy, 0.1f * std::sin(fx * 6.0f), nx / len, ny / len, nz / len,
                            D3DCOLOR_ARGB(255, 128 + x * 10, 255 - y * 5, 200), fx, fy});
    }
  for (int y = 0; y < kQuadsY; ++y)
    for (int x = 0; x < kQuadsX; ++x) {
      uint16_t a = static_cast<uint16_t>(y * (kQuadsX + 1) + x), b = static_cast<uint16_t>(a + 1),
               c = static_cast<uint16_t>(a + kQuadsX + 2), d = static_cast<uint16_t>(a + kQuadsX + 1);
      s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
    }
}

// The same lighting the device computes (the Direct3D point-light equation with the material and
// light of the scene), written as a GL program would write it.
const char* kRawVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 3) in vec3 normal;
layout(location = 4) in vec4 color;
layout(location = 6) in vec2 uv;
uniform mat4 worldView;
uniform mat3 normalMatrix;
uniform mat4 proj;
uniform vec3 lightPos;
uniform vec4 lightDiffuse, lightAmbient, lightAttenuation;  // a0, a1, a2, range
uniform vec4 materialAmbient, materialEmissive, globalAmbient;
out vec4 lit;
out vec2 texcoord;
void main() {
  vec4 pv = vec4(position, 1.0) * worldView;
  vec3 n = normalize(normal * normalMatrix);
  vec3 d = lightPos - pv.xyz;
  float dist = length(d);
  vec3 l = d / dist;
  float att = dist <= lightAttenuation.w
      ? 1.0 / (lightAttenuation.x + lightAttenuation.y * dist + lightAttenuation.z * dist * dist) : 0.0;
  float ndotl = max(dot(n, l), 0.0);
  vec3 c = materialEmissive.rgb + materialAmbient.rgb * (globalAmbient.rgb + lightAmbient.rgb * att) +
           color.rgb * lightDiffuse.rgb * (ndotl * att);
  lit = vec4(clamp(c, 0.0, 1.0), color.a);
  texcoord = uv;
  gl_Position = pv * proj;
}
)";

// Multiplies the texel by the lit vertex colour, as the device's first texture stage does with
// COLORARG2 set to the diffuse colour.
const char* kRawFragment = R"(#version 330 core
in vec4 lit;
in vec2 texcoord;
uniform sampler2D image;
out vec4 fragColor;
void main() { fragColor = texture(image, texcoord) * lit; }
)";

// Builds everything only once: first the device with its managed buffers and texture, then GL
// copies of the same data on the device's context. Any failure returns false and leaves ok false.
bool Setup() {
  Scene& s = TheScene();
  if (s.ok) return true;
  s.d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!s.d3d) return false;
  s.device = BenchDeviceCreate(s.d3d, kSize, kSize);
  if (!s.device) return false;
  BuildMesh(s);
  IDirect3DDevice9* d = s.device;
  UINT vbSize = static_cast<UINT>(s.vertices.size() * sizeof(MeshVertex));
  UINT ibSize = static_cast<UINT>(s.indices.size() * sizeof(uint16_t));
  // Both buffers use the managed pool and are filled once through Lock(0, 0), which covers the
  // whole buffer.
  d->CreateVertexBuffer(vbSize, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED, &s.vb, nullptr);
  d->CreateIndexBuffer(ibSize, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &s.ib, nullptr);
  void* p = nullptr;
  s.vb->Lock(0, 0, &p, 0);
  std::memcpy(p, s.vertices.data(), vbSize);
  s.vb->Unlock();
  s.ib->Lock(0, 0, &p, 0);
  std::memcpy(p, s.indices.data(), ibSize);
  s.ib->Unlock();
  const std::vector<D3DCOLOR> texels = BenchCheckerTexels();
  s.texture = BenchTextureCreate(d, texels);

  // Raw GL copies of everything, on the device's context.
  if (!D3D9_MakeCurrent(d)) return false;
  // All raw GL objects must be made after MakeCurrent, because they have to live on the device's
  // context.
  s.program = RawProgramLink(kRawVertex, kRawFragment);
  if (!s.program) return false;
  s.locWorldView = glGetUniformLocation(s.program, "worldView");
  s.locNormal = glGetUniformLocation(s.program, "normalMatrix");
  s.locProj = glGetUniformLocation(s.program, "proj");
  s.locLight = glGetUniformLocation(s.program, "lightPos");
  glGenVertexArrays(1, &s.vao);
  glBindVertexArray(s.vao);
  glGenBuffers(1, &s.rawVb);
  glBindBuffer(GL_ARRAY_BUFFER, s.rawVb);
  glBufferData(GL_ARRAY_BUFFER, vbSize, s.vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &s.rawIb);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.rawIb);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibSize, s.indices.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(0));
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
  // The D3DCOLOR bytes are read with the GL_BGRA size, so the shader receives the colour as rgba,
  // normalised to 0..1.
  glVertexAttribPointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
  glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(28));
  for (GLuint a : {0u, 3u, 4u, 6u}) glEnableVertexAttribArray(a);
  s.rawTexture = RawTextureCreate(texels);
  // The raw side draws into a framebuffer of its own, at the same size as the device's back
  // buffer.
  RawFramebufferCreate(kSize, kSize, &s.color, &s.depth, &s.fbo);
  // Raw GL calls have changed bindings behind the device, so the device is told before it draws
  // again.
  D3D9_GlStateChanged(d);
  s.ok = true;
  return true;
}

// The world matrices are filled once by whichever of DeviceStates and RawStates runs first. The
// frame loops only read them.
std::vector<D3DMATRIX> gWorlds;

// Sets every state DeviceFrame relies on. It must run again after any raw frame, because both
// sides share one context.
void DeviceStates() {
  Scene& s = TheScene();
  IDirect3DDevice9* d = s.device;
  D3DMATRIX view = Identity(), proj = Identity();
  // With _33 at 0.1 and w staying 1, world z of 5 to 5.008 maps to depth 0.5 to 0.5008, which is
  // inside the depth range.
  proj._33 = 0.1f;
  d->SetTransform(D3DTS_VIEW, &view);
  d->SetTransform(D3DTS_PROJECTION, &proj);
  // A point light at z = 2 whose attenuation is 1/(1 + 0.05·d) inside a range of 100. For example,
  // a vertex at distance 3 gets 1/1.15 ≈ 0.87.
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1, 1, 1, 1};
  light.Position = {0, 0, 2};
  light.Range = 100;
  light.Attenuation0 = 1;
  light.Attenuation1 = 0.05f;
  d->SetLight(0, &light);
  d->LightEnable(0, TRUE);
  D3DMATERIAL9 material{};
  material.Diffuse = material.Ambient = {1, 1, 1, 1};
  d->SetMaterial(&material);
  // 0x1A is 26, which matches the globalAmbient of 26/255 that RawStates gives the raw shader.
  d->SetRenderState(D3DRS_AMBIENT, 0xFF1A1A1A);
  d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetTexture(0, s.texture);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetFVF(0x152);
  d->SetStreamSource(0, s.vb, 0, sizeof(MeshVertex));
  d->SetIndices(s.ib);
  if (gWorlds.empty())
    for (int i = 0; i < kDraws; ++i) gWorlds.push_back(WorldFor(i));
}

// One frame through the device: clear, 1000 draws with a world matrix each, wait for the GPU.
void DeviceFrame() {
  Scene& s = TheScene();
  IDirect3DDevice9* d = s.device;
  // nt is 1500 / 3 = 500 triangles per draw.
  UINT nv = static_cast<UINT>(s.vertices.size()), nt = static_cast<UINT>(s.indices.size() / 3);
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->BeginScene();
  for (int i = 0; i < kDraws; ++i) {
    d->SetTransform(D3DTS_WORLD, &gWorlds[i]);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, nv, 0, nt);
  }
  d->EndScene();
  // glFinish works on the current context, so the device's context is made current first; the
  // frame's time then includes its drawing.
  D3D9_MakeCurrent(d);
  glFinish();
}

// Binds everything RawFrame relies on, because RawFrame itself sets only the per-draw matrices.
// The light and material uniforms repeat DeviceStates, and the zero values stand for the zeroed
// D3DLIGHT9 and material fields.
void RawStates() {
  Scene& s = TheScene();
  D3D9_MakeCurrent(s.device);
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glViewport(0, 0, kSize, kSize);
  glUseProgram(s.program);
  glBindVertexArray(s.vao);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.rawTexture);
  // Unbinds any sampler object, so the texture's own parameters apply.
  glBindSampler(0, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  D3DMATRIX proj = Identity();
  proj._33 = 0.1f;
  // With GL_TRUE, the GLSL matrix equals the D3D matrix row for row. The shader's row-vector
  // products, v * M, then match the device's convention.
  glUniformMatrix4fv(s.locProj, 1, GL_TRUE, &proj._11);
  glUniform3f(s.locLight, 0, 0, 2);
  glUniform4f(glGetUniformLocation(s.program, "lightDiffuse"), 1, 1, 1, 1);
  glUniform4f(glGetUniformLocation(s.program, "lightAmbient"), 0, 0, 0, 0);
  glUniform4f(glGetUniformLocation(s.program, "lightAttenuation"), 1, 0.05f, 0, 100);
  glUniform4f(glGetUniformLocation(s.program, "materialAmbient"), 1, 1, 1, 1);
  glUniform4f(glGetUniformLocation(s.program, "materialEmissive"), 0, 0, 0, 0);
  glUniform4f(glGetUniformLocation(s.program, "globalAmbient"), 26 / 255.0f, 26 / 255.0f, 26 / 255.0f, 1);
  if (gWorlds.empty())
    for (int i = 0; i < kDraws; ++i) gWorlds.push_back(WorldFor(i));
}

// The same frame in raw GL.
void RawFrame() {
  Scene& s = TheScene();
  GLsizei count = static_cast<GLsizei>(s.indices.size());
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < kDraws; ++i) {
    // View is identity; the worlds are uniform scales, so the normal matrix is their 3x3 over s².
    const D3DMATRIX& w = gWorlds[i];
    // For s = 0.08, inv is 156.25 and each diagonal entry becomes 12.5, which is 1/s, the inverse
    // transpose of the scale.
    float inv = 1.0f / (w._11 * w._11);
    const float normal[9] = {w._11 * inv, 0, 0, 0, w._22 * inv, 0, 0, 0, w._33 * inv};
    glUniformMatrix4fv(s.locWorldView, 1, GL_TRUE, &w._11);
    glUniformMatrix3fv(s.locNormal, 1, GL_TRUE, normal);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
  }
  glFinish();
}

void BM_DeviceScene(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no device");
    return;
  }
  DeviceStates();
  for (auto _ : state) DeviceFrame();
  state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_RawGlScene(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no device");
    return;
  }
  RawStates();
  for (auto _ : state) RawFrame();
  state.SetItemsProcessed(state.iterations() * kDraws);
  // Raw frames have changed GL state behind the device, so the device is told before later device
  // benchmarks run.
  D3D9_GlStateChanged(TheScene().device);
}

// The device scene under linear vertex fog: on for every draw (0), or switched on and off between
// draws (1), where both programs come from the cache.
void BM_DeviceFoggedScene(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no device");
    return;
  }
  DeviceStates();
  Scene& s = TheScene();
  IDirect3DDevice9* d = s.device;
  // FOGSTART and FOGEND take a float's bits as a DWORD, and memcpy copies those bits over
  // unchanged.
  const float start = 0.0f, end = 1.0f;
  DWORD bits[2];
  std::memcpy(&bits[0], &start, 4);
  std::memcpy(&bits[1], &end, 4);
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  d->SetRenderState(D3DRS_FOGSTART, bits[0]);
  d->SetRenderState(D3DRS_FOGEND, bits[1]);
  d->SetRenderState(D3DRS_FOGCOLOR, 0xFF406080);
  const bool toggle = state.range(0) != 0;
  d->SetRenderState(D3DRS_FOGENABLE, TRUE);
  UINT nv = static_cast<UINT>(s.vertices.size()), nt = static_cast<UINT>(s.indices.size() / 3);
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    for (int i = 0; i < kDraws; ++i) {
      // Fog is on for odd draws and off for even ones, which switches it 1000 times per frame.
      if (toggle) d->SetRenderState(D3DRS_FOGENABLE, i & 1);
      d->SetTransform(D3DTS_WORLD, &gWorlds[i]);
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, nv, 0, nt);
    }
    d->EndScene();
    D3D9_MakeCurrent(d);
    glFinish();
  }
  // Fog is turned off again so later device benchmarks and PrintRatio draw without it.
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
  state.SetItemsProcessed(state.iterations() * kDraws);
}

BENCHMARK(BM_DeviceScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeviceFoggedScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGlScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Processor time of the whole process (the software rasteriser's threads included), which other
// programs on the machine disturb much less than wall time.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Seconds(void (*frame)()) {
  double start = CpuSeconds();
  frame();
  return CpuSeconds() - start;
}

// The ratio from alternating frames, so both sides see the same machine load: the median of the
// ratios of each device frame to the raw frame beside it (a burst of load elsewhere moves both
// frames of a pair, where it would move only one side's median), and the medians of each.
void PrintRatio() {
  // Runs 101 rounds, an odd count, so each median is the single middle element at index 50. Both
  // sides' states are set again every round because they share one context. Rounds whose raw time
  // is 0 add no ratio, and if none add one, the ratio of the medians is printed instead.
  if (!Setup()) return;
  std::vector<double> device, raw, ratios;
  for (int round = 0; round < 101; ++round) {
    DeviceStates();
    device.push_back(Seconds(DeviceFrame));
    RawStates();
    raw.push_back(Seconds(RawFrame));
    D3D9_GlStateChanged(TheScene().device);
    if (raw.back() > 0) ratios.push_back(device.back() / raw.back());
  }
  std::sort(device.begin(), device.end());
  std::sort(raw.begin(), raw.end());
  std::sort(ratios.begin(), ratios.end());
  double d = device[device.size() / 2], r = raw[raw.size() / 2];
  double ratio = ratios.empty() ? d / r : ratios[ratios.size() / 2];
  std::printf(
      "device / raw GL frame time: %.3f (median processor time %.3f ms / %.3f ms, ratio of the medians %.3f, "
      "%d draws of %d triangles)\n",
      ratio, d * 1e3, r * 1e3, d / r, kDraws, kQuadsX * kQuadsY * 2);
}

}  // namespace

// After the benchmarks and the ratio, the device's resources are released first, then the device
// itself, and the IDirect3D9 that made it last.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio();
  Scene& s = TheScene();
  if (s.texture) s.texture->Release();
  if (s.vb) s.vb->Release();
  if (s.ib) s.ib->Release();
  if (s.device) s.device->Release();
  if (s.d3d) s.d3d->Release();
  benchmark::Shutdown();
  return 0;
}

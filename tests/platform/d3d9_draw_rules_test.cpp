// Direct3D 9's draw rules on both devices: draws need an open scene, buffer draws read only the
// vertices their range names and their vertex data holds, and what the fixed-function emulation
// does not build (indexed vertex blending, some stage operations, arguments and texture-coordinate
// generations) is refused. A refused draw answers D3DERR_INVALIDCALL and draws nothing. Lines
// light their last pixel, clears keep to the scissor rectangle, D24X8 has no stencil, render-target
// textures of the default pool are read through GetRenderTargetData only, SetLOD moves the base
// level, and Reset waits for every state block to be released.
#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/device_harness.h"
#include "support/present_params.h"

namespace {

// A screen-space position with rhw, then a diffuse colour, in the order kFvf declares.
// sizeof(Vertex), 20 bytes, is the stride for every draw.
struct Vertex {  // FVF XYZRHW | DIFFUSE
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Recording stands for the device built under the recording hooks. Gl is the harness device, whose
// back buffer can be read back, so only that kind gets pixel checks.
enum class Kind { Recording, Gl };

class DrawRules : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Gl) {
      ASSERT_TRUE(h_.Create(64, 64)) << h_.Error();
      d_ = h_.Device();
    } else {
      // The reset and install come before Direct3DCreate9, so the object it returns is made under
      // them. TearDown clears the factory override and resets again.
      D3D9_RecordingReset();
      D3D9_RecordingInstall();
      d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
      ASSERT_NE(d3d_, nullptr);
      D3DPRESENT_PARAMETERS pp = WindowedParams(64, 64);
      ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d_), D3D_OK);
    }
    // Kept so that Reset is called with the same size the device was made with.
    params_ = GetParam() == Kind::Gl ? h_.Params() : WindowedParams(64, 64);
    // A red quad over the whole target, as four vertices and six indices.
    const Vertex quad[4] = {
        {0, 0, 0, 1, 0xFFFF0000}, {64, 0, 0, 1, 0xFFFF0000}, {64, 64, 0, 1, 0xFFFF0000}, {0, 64, 0, 1, 0xFFFF0000}};
    // A managed buffer of 4 × 20 = 80 bytes, so offsets into it can be checked against exactly
    // four vertices.
    ASSERT_EQ(d_->CreateVertexBuffer(sizeof quad, 0, kFvf, D3DPOOL_MANAGED, &vb_, nullptr), D3D_OK);
    void* p = nullptr;
    // An offset and size of 0 lock the whole buffer.
    vb_->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    vb_->Unlock();
    ASSERT_EQ(d_->CreateIndexBuffer(sizeof kIndices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib_, nullptr), D3D_OK);
    ib_->Lock(0, 0, &p, 0);
    std::memcpy(p, kIndices, sizeof kIndices);
    ib_->Unlock();
    // A copy of the quad for the user-memory draws.
    std::memcpy(vertices_, quad, sizeof quad);
    // Unlit vertices keep their diffuse red, no culling makes the winding irrelevant, and no depth
    // test lets the draw reach the target whatever the depth buffer holds.
    d_->SetRenderState(D3DRS_LIGHTING, FALSE);
    d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d_->SetRenderState(D3DRS_ZENABLE, FALSE);
    d_->SetFVF(kFvf);
    d_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
    d_->SetIndices(ib_);
  }
  void TearDown() override {
    // The buffers are released before the device, so the device's final Release can be expected to
    // reach 0, which shows no reference was leaked.
    if (ib_) ib_->Release();
    if (vb_) vb_->Release();
    if (GetParam() == Kind::Gl) {
      h_.Release();
    } else {
      if (d_) {
        EXPECT_EQ(d_->Release(), 0u);
      }
      if (d3d_) d3d_->Release();
      D3D9_FactoryOverride(nullptr);
      D3D9_RecordingReset();
    }
  }

  // Runs draw inside a scene over a black target; on the GL device also checks that the target
  // turned red when the draw was accepted and stayed black when it was refused.
  template <class Draw>
  HRESULT Run(Draw draw) {
    // The target is cleared to black first, so red at the centre can only come from this draw.
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d_->BeginScene();
    // Whatever draw returns is passed back, and it also decides which centre colour is expected.
    const HRESULT hr = draw();
    d_->EndScene();
    if (GetParam() == Kind::Gl) {
      const PixelImage image = h_.ReadBackBuffer();
      EXPECT_EQ(image.At(32, 32) & 0xFFFFFF, SUCCEEDED(hr) ? 0xFF0000u : 0u) << "hr " << std::hex << hr;
    }
    return hr;
  }

  // Runs draw over a black target with no scene open; on the GL device also checks that the
  // target stayed black.
  HRESULT RunOutsideScene(const std::function<HRESULT()>& draw) {
    // No BeginScene, so any draw here is outside a scene.
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const HRESULT hr = draw();
    if (GetParam() == Kind::Gl) {
      EXPECT_EQ(h_.ReadBackBuffer().At(32, 32) & 0xFFFFFF, 0u);
    }
    return hr;
  }

  // Two triangles, 0-1-2 and 0-2-3, covering the quad. The highest index is 3, so an indexed draw
  // must cover vertices 0 to 3.
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  DeviceHarness h_;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* d_ = nullptr;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
  Vertex vertices_[4];
  D3DPRESENT_PARAMETERS params_{};
};

TEST_P(DrawRules, EveryDrawNeedsAnOpenScene) {
  struct Case {
    const char* what;
    std::function<HRESULT()> draw;
  };
  const Case cases[] = {
      {"DrawPrimitive", [&] { return d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2); }},
      {"DrawIndexedPrimitive", [&] { return d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }},
      {"DrawPrimitiveUP", [&] { return d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)); }},
      {"DrawIndexedPrimitiveUP",
       [&] {
         return d_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIndices, D3DFMT_INDEX16, vertices_,
                                           sizeof(Vertex));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A draw from user memory unbinds the stream and the indices.
    d_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
    d_->SetIndices(ib_);
    EXPECT_EQ(RunOutsideScene(c.draw), D3DERR_INVALIDCALL) << "before any scene";
    // A scene that was opened and then closed does not count: only an open scene lets a draw
    // through.
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    ASSERT_EQ(d_->EndScene(), D3D_OK);
    EXPECT_EQ(RunOutsideScene(c.draw), D3DERR_INVALIDCALL) << "after the scene ended";
    EXPECT_EQ(Run(c.draw), D3D_OK) << "inside a scene";
  }
  // A draw of no primitives outside a scene is refused all the same; inside, it does nothing.
  EXPECT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 0, vertices_, sizeof(Vertex)), D3DERR_INVALIDCALL);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  EXPECT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 0), D3D_OK);
  EXPECT_EQ(d_->EndScene(), D3D_OK);
}

TEST_P(DrawRules, ScenesDoNotNestAndClearsNeedNone) {
  EXPECT_EQ(d_->EndScene(), D3DERR_INVALIDCALL) << "no scene open";
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  EXPECT_EQ(d_->BeginScene(), D3DERR_INVALIDCALL) << "one already open";
  EXPECT_EQ(d_->EndScene(), D3D_OK) << "the first one is still open";
  EXPECT_EQ(d_->EndScene(), D3DERR_INVALIDCALL);
  // Clear needs no open scene, and the green is read back to show it was applied.
  EXPECT_EQ(d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  if (GetParam() == Kind::Gl) {
    EXPECT_EQ(h_.ReadBackBuffer().At(32, 32), 0xFF00FF00u);
  }
}

TEST_P(DrawRules, ResetIsRefusedWhileAStateBlockIsAlive) {
  IDirect3DStateBlock9* created = nullptr;
  ASSERT_EQ(d_->CreateStateBlock(D3DSBT_ALL, &created), D3D_OK);
  // A state block made by CreateStateBlock holds off Reset.
  EXPECT_EQ(d_->Reset(&params_), D3DERR_INVALIDCALL);
  // The refused Reset still leaves the device asking for a reset.
  EXPECT_EQ(d_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  created->Release();

  IDirect3DStateBlock9* recorded = nullptr;
  ASSERT_EQ(d_->BeginStateBlock(), D3D_OK);
  d_->SetRenderState(D3DRS_ZENABLE, TRUE);
  // A block finished by EndStateBlock holds off Reset in the same way.
  ASSERT_EQ(d_->EndStateBlock(&recorded), D3D_OK);
  EXPECT_EQ(d_->Reset(&params_), D3DERR_INVALIDCALL);
  recorded->Release();

  // A block still being recorded is dropped by the reset and does not hold it up.
  ASSERT_EQ(d_->BeginStateBlock(), D3D_OK);
  EXPECT_EQ(d_->Reset(&params_), D3D_OK);
  EXPECT_EQ(d_->TestCooperativeLevel(), D3D_OK);
  IDirect3DStateBlock9* none = nullptr;
  // The reset dropped the recording, so there is nothing left to end, and the out pointer stays
  // null.
  EXPECT_EQ(d_->EndStateBlock(&none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

TEST_P(DrawRules, IndexedBufferDrawsStayInsideTheirRangeAndTheirBuffer) {
  struct Case {
    INT base;
    UINT minIndex, numVertices, streamOffset;
    HRESULT result;
  };
  // Traced cases: 3 vertices cannot take index 3. minIndex 1 leaves out index 0. A base of 1 moves
  // index 3 to vertex 4, past the four. A base of -1 moves index 0 to vertex -1. An offset of one
  // vertex leaves only three vertices past it.
  for (Case c : {Case{0, 0, 4, 0, D3D_OK}, Case{0, 0, 3, 0, D3DERR_INVALIDCALL}, Case{0, 1, 3, 0, D3DERR_INVALIDCALL},
                 Case{1, 0, 4, 0, D3DERR_INVALIDCALL}, Case{-1, 0, 4, 0, D3DERR_INVALIDCALL},
                 Case{0, 0, 4, sizeof(Vertex), D3DERR_INVALIDCALL}}) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " min " << c.minIndex << " count " << c.numVertices
                                    << " offset " << c.streamOffset);
    d_->SetStreamSource(0, vb_, c.streamOffset, sizeof(Vertex));
    EXPECT_EQ(
        Run([&] { return d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, c.minIndex, c.numVertices, 0, 2); }),
        c.result);
  }
  d_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
  // Past the end of the index buffer.
  EXPECT_EQ(Run([&] { return d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); }), D3DERR_INVALIDCALL);
}

TEST_P(DrawRules, IndexedUserDrawsReadOnlyTheVerticesHandedOver) {
  EXPECT_EQ(Run([&] {
              return d_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIndices, D3DFMT_INDEX16, vertices_,
                                                sizeof(Vertex));
            }),
            D3D_OK);
  EXPECT_EQ(Run([&] {
              // numVertices 3 allows indices 0 to 2, but the list uses 3.
              return d_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 2, kIndices, D3DFMT_INDEX16, vertices_,
                                                sizeof(Vertex));
            }),
            D3DERR_INVALIDCALL);
  // 70000 needs 32-bit indices and lies far past the four vertices handed over.
  const uint32_t wide[6] = {0, 1, 2, 0, 2, 70000};
  EXPECT_EQ(Run([&] {
              return d_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, wide, D3DFMT_INDEX32, vertices_,
                                                sizeof(Vertex));
            }),
            D3DERR_INVALIDCALL);
}

TEST_P(DrawRules, IndexedVertexBlendingIsRefusedAndTheCapsSaySo) {
  D3DCAPS9 caps{};
  ASSERT_EQ(d_->GetDeviceCaps(&caps), D3D_OK);
  // With no indexed blending, matrices up to WORLDMATRIX(3) are accepted, which fits four-matrix
  // blending, and 4 and above are refused.
  EXPECT_EQ(caps.MaxVertexBlendMatrixIndex, 0u);
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  EXPECT_EQ(d_->SetTransform(D3DTS_WORLDMATRIX(3), &m), D3D_OK);
  EXPECT_EQ(d_->SetTransform(D3DTS_WORLDMATRIX(4), &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(d_->SetTransform(D3DTS_WORLDMATRIX(255), &m), D3DERR_INVALIDCALL);

  d_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  // The render state alone refuses both buffer draws and user-memory draws.
  EXPECT_EQ(Run([&] { return d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }), D3DERR_INVALIDCALL);
  EXPECT_EQ(Run([&] { return d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)); }),
            D3DERR_INVALIDCALL);
  d_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  EXPECT_EQ(Run([&] { return d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)); }), D3D_OK);
}

TEST_P(DrawRules, ALineLightsItsLastPixelUnlessLastPixelIsOff) {
  DWORD lastPixel = 0;
  ASSERT_EQ(d_->GetRenderState(D3DRS_LASTPIXEL, &lastPixel), D3D_OK);
  EXPECT_EQ(lastPixel, static_cast<DWORD>(TRUE)) << "the Direct3D 9 default";
  D3DCAPS9 caps{};
  d_->GetDeviceCaps(&caps);
  // The cap reports 1, so a MaxPointSize of 1 confirms that point sizes are not applied.
  EXPECT_EQ(caps.MaxPointSize, 1.0f) << "point sizes are not applied";
  // Only the GL device can be read back, so the pixel checks stop here for the recording device.
  if (GetParam() != Kind::Gl) return;
  const Vertex line[2] = {{2, 5, 0, 1, 0xFFFFFFFF}, {10, 5, 0, 1, 0xFFFFFFFF}};
  const Vertex strip[3] = {{2, 20, 0, 1, 0xFFFFFFFF}, {6, 20, 0, 1, 0xFFFFFFFF}, {12, 20, 0, 1, 0xFFFFFFFF}};
  const uint16_t indices[2] = {0, 1};
  for (DWORD on : {TRUE, FALSE}) {
    SCOPED_TRACE(on);
    d_->SetRenderState(D3DRS_LASTPIXEL, on);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d_->BeginScene();
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    // This indexed line runs from (2, 20) to (6, 20). Its end pixel is the strip's inner vertex,
    // which the strip lights anyway.
    ASSERT_EQ(d_->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 2, 1, indices, D3DFMT_INDEX16, strip, sizeof(Vertex)),
              D3D_OK);
    d_->EndScene();
    const PixelImage image = h_.ReadBackBuffer();
    auto lit = [&](UINT x, UINT y) { return (image.At(x, y) & 0xFFFFFF) != 0; };
    // A line from x = 2 to x = 10 always lights 2 to 9. Pixel 10 is its last pixel.
    for (UINT x = 2; x <= 9; ++x) EXPECT_TRUE(lit(x, 5)) << x;
    EXPECT_EQ(lit(10, 5), on == TRUE);
    EXPECT_FALSE(lit(11, 5));
    EXPECT_FALSE(lit(1, 5));
    EXPECT_TRUE(lit(6, 20)) << "inner strip vertex";
    EXPECT_EQ(lit(12, 20), on == TRUE) << "strip end";
  }
}

TEST_P(DrawRules, NonIndexedBufferDrawsStayInsideTheirBuffer) {
  struct Case {
    UINT start, primitives, streamOffset;
    HRESULT result;
  };
  // The buffer holds four vertices; a fan of two triangles reads four, of one three.
  for (Case c : {Case{0, 2, 0, D3D_OK}, Case{1, 2, 0, D3DERR_INVALIDCALL}, Case{0, 99998, 0, D3DERR_INVALIDCALL},
                 Case{0, 2, sizeof(Vertex), D3DERR_INVALIDCALL}, Case{0, 1, 4 * sizeof(Vertex), D3DERR_INVALIDCALL},
                 Case{0xFFFFFFFFu, 2, 0, D3DERR_INVALIDCALL}}) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " primitives " << c.primitives << " offset "
                                    << c.streamOffset);
    d_->SetStreamSource(0, vb_, c.streamOffset, sizeof(Vertex));
    EXPECT_EQ(Run([&] { return d_->DrawPrimitive(D3DPT_TRIANGLEFAN, c.start, c.primitives); }), c.result);
  }
  // A fan of one triangle reads three vertices, which is exactly what remains past an offset of
  // one vertex.
  d_->SetStreamSource(0, vb_, sizeof(Vertex), sizeof(Vertex));
  d_->BeginScene();
  EXPECT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 1), D3D_OK) << "three vertices past the offset";
  d_->EndScene();
  // A null stream is refused rather than read from.
  d_->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(Run([&] { return d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2); }), D3DERR_INVALIDCALL) << "no stream";
  // The stream is bound again for anything that runs after.
  d_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
}

TEST_P(DrawRules, IndexedBufferDrawsSeeEveryChangeOfTheirIndices) {
  // The draw is checked once, then the indices change under it: each change is seen at the next
  // draw, whether a part of the buffer was locked or the whole was discarded.
  auto write = [&](UINT first, std::initializer_list<uint16_t> values, DWORD flags) {
    void* p = nullptr;
    // The offset and size are in bytes, two per 16-bit index.
    ASSERT_EQ(ib_->Lock(first * 2, static_cast<UINT>(values.size() * 2), &p, flags), D3D_OK);
    std::memcpy(p, values.begin(), values.size() * 2);
    ib_->Unlock();
  };
  auto draw = [&] { return Run([&] { return d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }); };
  EXPECT_EQ(draw(), D3D_OK);
  EXPECT_EQ(draw(), D3D_OK) << "again";
  // Index 5, the last of the six, becomes 9, past the four vertices.
  write(5, {9}, 0);
  EXPECT_EQ(draw(), D3DERR_INVALIDCALL) << "an index past the buffer";
  write(5, {3}, 0);
  EXPECT_EQ(draw(), D3D_OK) << "put back";
  // The discard lock replaces all six indices, and the last one now refers to vertex 4.
  write(0, {0, 1, 2, 0, 2, 4}, D3DLOCK_DISCARD);
  EXPECT_EQ(draw(), D3DERR_INVALIDCALL) << "discarded and refilled";
  d_->BeginScene();
  // A single triangle reads only indices 0 to 2, which stay within three vertices, so the bad
  // index at position 5 is not reached.
  EXPECT_EQ(d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK) << "the first triangle stays inside";
  d_->EndScene();
  // The original indices are written back and the full draw is accepted again.
  write(0, {0, 1, 2, 0, 2, 3}, 0);
  EXPECT_EQ(draw(), D3D_OK);
}

TEST_P(DrawRules, StagesThatAreNotBuiltRefuseTheDrawAndTheCapsSaySo) {
  D3DCAPS9 caps{};
  d_->GetDeviceCaps(&caps);
  EXPECT_EQ(caps.TextureOpCaps & D3DTEXOPCAPS_SUBTRACT, 0u);
  EXPECT_NE(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE, 0u);
  EXPECT_NE(caps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN, 0u) << "camera-space position, normal, reflection";
  EXPECT_EQ(caps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN_SPHEREMAP, 0u);
  struct Case {
    const char* what;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
    HRESULT result;
  };
  // Stage 0 gives the vertex colour and the texture's alpha (white: no texture), so the stage's
  // texture coordinates are in use.
  const Case cases[] = {
      {"an operation", D3DTSS_COLOROP, D3DTOP_SUBTRACT, D3DERR_INVALIDCALL},
      {"an alpha operation", D3DTSS_ALPHAOP, D3DTOP_BLENDDIFFUSEALPHA, D3DERR_INVALIDCALL},
      {"an argument", D3DTSS_COLORARG1, D3DTA_TEMP, D3DERR_INVALIDCALL},
      {"an argument modifier", D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DERR_INVALIDCALL},
      {"the sphere map", D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP, D3DERR_INVALIDCALL},
      {"the reflection vector", D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3D_OK},
      {"an argument the operation does not read", D3DTSS_COLORARG2, D3DTA_TEMP, D3D_OK},
  };
  // Colour comes from the diffuse and alpha from the texture, which is why the stage's texture
  // coordinates count as in use.
  auto plain = [&] {
    d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plain();
    d_->SetTextureStageState(0, c.type, c.value);
    EXPECT_EQ(Run([&] { return d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)); }), c.result);
  }
  // A stage after the first disabled one is not used, whatever it asks for.
  plain();
  // Stage 1 is left at the Direct3D 9 default, DISABLE, so stage 2 is never reached.
  d_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
  EXPECT_EQ(Run([&] { return d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)); }), D3D_OK);
  // These put stage 0 and stage 2 back to the Direct3D 9 defaults.
  d_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

TEST_P(DrawRules, AClearKeepsToTheScissorRectangleWhileTheTestIsOn) {
  const RECT left{0, 0, 32, 64};
  ASSERT_EQ(d_->SetScissorRect(&left), D3D_OK);
  // The scissor test is still off, so the whole target turns black.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  // With the test on, a clear of the whole target reaches only the left half.
  EXPECT_EQ(d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  const D3DRECT lower{0, 32, 64, 64};
  // The rectangle is clipped to the scissor, so only the lower-left quarter turns green.
  EXPECT_EQ(d_->Clear(1, &lower, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  if (GetParam() == Kind::Gl) {
    const PixelImage image = h_.ReadBackBuffer();
    EXPECT_EQ(image.At(10, 10), 0xFFFF0000u) << ColorText(image.At(10, 10));
    EXPECT_EQ(image.At(10, 50), 0xFF00FF00u) << "inside the rectangle and the scissor";
    EXPECT_EQ(image.At(50, 10), 0xFF000000u) << "outside the scissor";
    EXPECT_EQ(image.At(50, 50), 0xFF000000u) << "inside the rectangle, outside the scissor";
  }
  d_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  EXPECT_EQ(d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  if (GetParam() == Kind::Gl) {
    EXPECT_EQ(h_.ReadBackBuffer().At(50, 10), 0xFF0000FFu) << "the test off: the whole target";
  }
}

TEST_P(DrawRules, D24X8HasNoStencil) {
  IDirect3DSurface9 *automatic = nullptr, *depth = nullptr;
  // The harness's automatic depth surface is D24S8.
  ASSERT_EQ(d_->GetDepthStencilSurface(&automatic), D3D_OK);  // D24S8
  ASSERT_EQ(d_->CreateDepthStencilSurface(64, 64, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr), D3D_OK);
  // A stencil test that passes only where the stencil holds 1: with no stencil bits it passes
  // everywhere, as with no stencil; D24S8 cleared to 0 passes nowhere.
  d_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  d_->SetRenderState(D3DRS_STENCILREF, 1);
  struct Case {
    IDirect3DSurface9* surface;
    const char* what;
    HRESULT stencilClear;
    bool drawn;
  };
  for (Case c : {Case{depth, "D24X8", D3DERR_INVALIDCALL, true}, Case{automatic, "D24S8", D3D_OK, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(d_->SetDepthStencilSurface(c.surface), D3D_OK);
    EXPECT_EQ(d_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // With no stencil bits, a stencil clear is refused, while a depth clear is not.
    EXPECT_EQ(d_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), c.stencilClear);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d_->BeginScene();
    // The quad is drawn red where the stencil test passes: everywhere with D24X8, and nowhere with
    // D24S8 cleared to 0 against a reference of 1.
    EXPECT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)), D3D_OK);
    d_->EndScene();
    if (GetParam() == Kind::Gl) {
      EXPECT_EQ(h_.ReadBackBuffer().At(32, 32) & 0xFFFFFF, c.drawn ? 0xFF0000u : 0u);
    }
  }
  // Stencil is turned off again before the surfaces are released.
  d_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  depth->Release();
  automatic->Release();
}

TEST_P(DrawRules, DefaultPoolRenderTargetTexturesAreReadThroughGetRenderTargetData) {
  struct Case {
    DWORD usage;
    D3DPOOL pool;
    HRESULT result;
  };
  // Only the default-pool render target refuses a lock. Managed and dynamic textures lock
  // normally.
  for (Case c : {Case{D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL}, Case{0, D3DPOOL_MANAGED, D3D_OK},
                 Case{D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3D_OK}}) {
    SCOPED_TRACE(c.usage);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(d_->CreateTexture(8, 8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), c.result);
    if (SUCCEEDED(c.result)) t->UnlockRect(0);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(level->LockRect(&r, nullptr, D3DLOCK_READONLY), c.result) << "nor through its level";
    if (SUCCEEDED(c.result)) level->UnlockRect();
    level->Release();
    t->Release();
  }
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(d_->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
            D3D_OK);
  D3DLOCKED_RECT r{};
  // Cube render targets refuse locks in the same way, face by face.
  EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &r, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DSurface9* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &face), D3D_OK);
  EXPECT_EQ(face->LockRect(&r, nullptr, 0), D3DERR_INVALIDCALL);
  face->Release();
  cube->Release();

  // Drawn red, the target reads back red through a system-memory copy of its size and format.
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(d_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  IDirect3DSurface9 *surface = nullptr, *back = nullptr, *copy = nullptr, *small = nullptr, *scratch = nullptr;
  target->GetSurfaceLevel(0, &surface);
  d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // The destination must match the target's size and format and live in system memory. The other
  // two surfaces fail on size and on pool.
  ASSERT_EQ(d_->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  ASSERT_EQ(d_->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
  ASSERT_EQ(d_->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &scratch, nullptr), D3D_OK);
  // The draw goes into the texture, and the back buffer is bound again before the texture is read.
  ASSERT_EQ(d_->SetRenderTarget(0, surface), D3D_OK);
  d_->BeginScene();
  EXPECT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)), D3D_OK);
  d_->EndScene();
  ASSERT_EQ(d_->SetRenderTarget(0, back), D3D_OK);
  EXPECT_EQ(d_->GetRenderTargetData(surface, copy), D3D_OK);
  EXPECT_EQ(d_->GetRenderTargetData(surface, small), D3DERR_INVALIDCALL) << "another size";
  EXPECT_EQ(d_->GetRenderTargetData(surface, scratch), D3DERR_INVALIDCALL) << "not system memory";
  EXPECT_EQ(d_->GetRenderTargetData(copy, surface), D3DERR_INVALIDCALL) << "not a render target";
  EXPECT_EQ(d_->GetRenderTargetData(surface, nullptr), D3DERR_INVALIDCALL);
  if (GetParam() == Kind::Gl) {
    ASSERT_EQ(copy->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t centre = 0;
    // Row 32 starts at 32 × Pitch bytes, and pixel 32 lies 32 × 4 bytes into it.
    std::memcpy(&centre, static_cast<const uint8_t*>(r.pBits) + 32 * r.Pitch + 32 * 4, 4);
    copy->UnlockRect();
    EXPECT_EQ(centre, 0xFFFF0000u) << ColorText(centre);
  } else {
    // All five calls above are recorded, the refused ones included.
    EXPECT_EQ(D3D9_RecordedCallTexts("GetRenderTargetData").size(), 5u);
  }
  scratch->Release();
  small->Release();
  copy->Release();
  back->Release();
  surface->Release();
  target->Release();
}

TEST_P(DrawRules, SetLodMovesTheMostDetailedLevelOfManagedTextures) {
  // Level 0 (2 x 2) is green, level 1 (1 x 1) blue; the quad magnifies, so it samples the base.
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(d_->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT r{};
    ASSERT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
    // The edge is 2 for level 0 and 1 for level 1.
    const UINT edge = 2 >> level;
    const uint32_t color = level == 0 ? 0xFF00FF00u : 0xFF0000FFu;
    for (UINT y = 0; y < edge; ++y)
      for (UINT x = 0; x < edge; ++x) std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch + x * 4, &color, 4);
    t->UnlockRect(level);
  }
  // SetLOD returns the previous level of detail, which starts at 0.
  EXPECT_EQ(t->SetLOD(1), 0u);
  EXPECT_EQ(t->GetLOD(), 1u);
  EXPECT_EQ(t->SetLOD(5), 1u) << "answers the previous value";
  // 5 is clamped to 1, the last of the two levels.
  EXPECT_EQ(t->GetLOD(), 1u) << "clamped to the last level";
  IDirect3DTexture9* dynamic = nullptr;
  ASSERT_EQ(d_->CreateTexture(2, 2, 2, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
  // The dynamic default-pool texture returns 0 and keeps its level of detail at 0.
  EXPECT_EQ(dynamic->SetLOD(1), 0u);
  EXPECT_EQ(dynamic->GetLOD(), 0u) << "only managed textures have a level of detail";
  dynamic->Release();
  if (GetParam() == Kind::Gl) {
    struct TexVertex {
      float x, y, z, rhw, u, v;
    };
    const TexVertex quad[4] = {{0, 0, 0, 1, 0, 0}, {64, 0, 0, 1, 1, 0}, {64, 64, 0, 1, 1, 1}, {0, 64, 0, 1, 0, 1}};
    d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d_->SetTexture(0, t);
    d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Point mip filtering makes the sampled level exactly the base that SetLOD chose.
    d_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    for (DWORD lod : {1u, 0u}) {
      SCOPED_TRACE(lod);
      t->SetLOD(lod);
      d_->BeginScene();
      ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TexVertex)), D3D_OK);
      d_->EndScene();
      const D3DCOLOR centre = h_.ReadBackBuffer().At(32, 32);
      // Level 1 is blue and level 0 is green, so the centre shows which level was used as the
      // base.
      EXPECT_EQ(centre, lod ? 0xFF0000FFu : 0xFF00FF00u) << ColorText(centre);
    }
    // The texture, stage, sampler and FVF are set back to their values from SetUp.
    d_->SetTexture(0, nullptr);
    d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d_->SetFVF(kFvf);
  }
  t->Release();
}

TEST_P(DrawRules, ADepthSurfaceSmallerThanTheTargetOrOfAnotherSampleTypeRefusesClearsAndDraws) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(d_->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  IDirect3DSurface9 *small = nullptr, *large = nullptr, *sampled = nullptr;
  // The automatic surface is 64 × 64, smaller than the 128 × 128 target.
  ASSERT_EQ(d_->GetDepthStencilSurface(&small), D3D_OK);  // the 64 x 64 automatic one
  ASSERT_EQ(d_->CreateDepthStencilSurface(256, 256, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &large, nullptr),
            D3D_OK);
  ASSERT_EQ(d_->CreateDepthStencilSurface(128, 128, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES, 0, TRUE, &sampled, nullptr),
            D3D_OK);
  ASSERT_EQ(d_->SetRenderTarget(0, surface), D3D_OK);
  struct Case {
    const char* what;
    IDirect3DSurface9* depth;
    HRESULT result;
  };
  for (Case c : {Case{"smaller", small, D3DERR_INVALIDCALL}, Case{"larger", large, D3D_OK},
                 Case{"other sample type", sampled, D3DERR_INVALIDCALL}, Case{"none", nullptr, D3D_OK}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(d_->SetDepthStencilSurface(c.depth), D3D_OK);
    // With no depth surface, only the target is cleared.
    const DWORD flags = c.depth ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER : D3DCLEAR_TARGET;
    EXPECT_EQ(d_->Clear(0, nullptr, flags, 0xFF0000FF, 1.0f, 0), c.result);
    d_->BeginScene();
    EXPECT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, sizeof(Vertex)), c.result);
    d_->EndScene();
    if (GetParam() == Kind::Gl) {
      // A refused clear and draw leave the target as the last accepted ones made it.
      const PixelImage image = h_.ReadSurface(surface);
      if (SUCCEEDED(c.result)) {
        // The red quad covers 0 to 64, so (32, 32) is red after an accepted draw.
        EXPECT_EQ(image.At(32, 32), 0xFFFF0000u) << ColorText(image.At(32, 32));
      }
      if (SUCCEEDED(c.result)) {
        // (100, 100) lies outside the quad and keeps the blue of the accepted clear.
        EXPECT_EQ(image.At(100, 100), 0xFF0000FFu) << ColorText(image.At(100, 100));
      }
    }
  }
  // The back buffer and the automatic depth surface are bound again before the test's own surfaces
  // are released.
  IDirect3DSurface9* back = nullptr;
  d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  d_->SetRenderTarget(0, back);
  d_->SetDepthStencilSurface(small);
  back->Release();
  small->Release();
  large->Release();
  sampled->Release();
  surface->Release();
  target->Release();
}

INSTANTIATE_TEST_SUITE_P(BothDevices, DrawRules, ::testing::Values(Kind::Recording, Kind::Gl),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           // The names are the ones gtest puts into each test's full name.
                           return info.param == Kind::Gl ? std::string("Gl") : std::string("Recording");
                         });

}  // namespace

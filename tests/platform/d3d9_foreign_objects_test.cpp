// A device refuses what another device made, on the GL device and on the recording device alike,
// also once the maker is gone: every call that takes a resource, surface, declaration or program
// answers D3DERR_INVALIDCALL and keeps what it held, and the device goes on drawing with its own.
#include <d3d9.h>
#include <d3d9/d3d9_internal.h>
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

// Pretransformed vertex: x and y are already pixels, rhw is 1, then a diffuse colour. The field
// order must match kScreenFvf because Make fills the buffer with memcpy.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// One of everything a device hands out that another could be given.
struct Objects {
  IDirect3DTexture9* texture = nullptr;
  IDirect3DCubeTexture9* cube = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DTexture9* targetTexture = nullptr;
  IDirect3DSurface9* target = nullptr;  // level 0 of targetTexture
  IDirect3DSurface9* depth = nullptr;
  IDirect3DSurface9* offscreen = nullptr;  // system memory, as large as target
  D3D9Program* program = nullptr;

  // Creates one object of each kind on device d. An ASSERT failing here returns from Make only,
  // not from the test, so callers check HasFatalFailure afterwards. The vertex buffer holds a quad
  // covering pixels 0 to 32 on both axes, in quadColor.
  void Make(IDirect3DDevice9* d, D3DCOLOR quadColor) {
    ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    void* p = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    ASSERT_EQ(vertices->Lock(0, 0, &p, 0), D3D_OK);
    const ScreenVertex quad[4] = {
        {0, 0, 0, 1, quadColor}, {32, 0, 0, 1, quadColor}, {0, 32, 0, 1, quadColor}, {32, 32, 0, 1, quadColor}};
    std::memcpy(p, quad, sizeof quad);
    vertices->Unlock();
    // Twelve bytes are six 16-bit indices. They are never filled, because only the buffer's
    // identity matters to the refusal checks.
    ASSERT_EQ(d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    // A position-only declaration. No draw uses it; it only has to be bound and offered.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    ASSERT_EQ(
        d->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &targetTexture, nullptr),
        D3D_OK);
    // GetSurfaceLevel adds a reference of its own, so target is released separately from
    // targetTexture in Release.
    ASSERT_EQ(targetTexture->GetSurfaceLevel(0, &target), D3D_OK);
    ASSERT_EQ(d->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(d->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &offscreen, nullptr), D3D_OK);
    // A null vertex source gives a program with only a fragment stage. The source is the smallest
    // that compiles.
    ASSERT_EQ(D3D9_ProgramCreate(d, nullptr, "void main() { kz_FragColor = vec4(1.0); }", &program, nullptr), D3D_OK);
  }

  // Releases each non-null interface once, in list order, then the program, which is not an
  // IUnknown and has its own release call. Resetting to a default Objects leaves every pointer
  // null.
  void Release() {
    for (IUnknown* u : std::initializer_list<IUnknown*>{texture, cube, vertices, indices, declaration, target,
                                                        targetTexture, depth, offscreen})
      if (u) u->Release();
    D3D9_ProgramRelease(program);
    *this = Objects{};
  }
};

// Binds the device's own objects, offers it the other device's, and checks it refused each and
// still holds its own.
void ExpectForeignRefused(IDirect3DDevice9* d, const Objects& own, const Objects& foreign) {
  // The back buffer is fetched with a reference so the render target can be put back at the end.
  // The reference is dropped after that, at the SetRenderTarget back to it.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // The device's own objects are bound first, so the getters below can tell a refused call from
  // one that cleared the slot or took the foreign object.
  ASSERT_EQ(d->SetTexture(0, own.texture), D3D_OK);
  ASSERT_EQ(d->SetTexture(1, own.cube), D3D_OK);
  ASSERT_EQ(d->SetStreamSource(0, own.vertices, 0, sizeof(ScreenVertex)), D3D_OK);
  ASSERT_EQ(d->SetIndices(own.indices), D3D_OK);
  ASSERT_EQ(d->SetVertexDeclaration(own.declaration), D3D_OK);
  ASSERT_EQ(d->SetRenderTarget(0, own.target), D3D_OK);
  ASSERT_EQ(d->SetDepthStencilSurface(own.depth), D3D_OK);
  ASSERT_EQ(d->SetCursorProperties(0, 0, own.offscreen), D3D_OK);
  ASSERT_EQ(D3D9_ProgramUse(d, own.program), D3D_OK);

  // Each entry pairs a name for the failure message with a call giving one foreign argument.
  // GetRenderTargetData appears twice: once with a foreign source and once with a foreign
  // destination, each time with the device's own surface on the other side.
  const std::pair<const char*, std::function<HRESULT()>> calls[] = {
      {"SetTexture", [&] { return d->SetTexture(0, foreign.texture); }},
      {"SetTexture (cube)", [&] { return d->SetTexture(1, foreign.cube); }},
      {"SetStreamSource", [&] { return d->SetStreamSource(0, foreign.vertices, 0, sizeof(ScreenVertex)); }},
      {"SetIndices", [&] { return d->SetIndices(foreign.indices); }},
      {"SetVertexDeclaration", [&] { return d->SetVertexDeclaration(foreign.declaration); }},
      {"SetRenderTarget", [&] { return d->SetRenderTarget(0, foreign.target); }},
      {"SetDepthStencilSurface", [&] { return d->SetDepthStencilSurface(foreign.depth); }},
      {"SetCursorProperties", [&] { return d->SetCursorProperties(0, 0, foreign.offscreen); }},
      {"GetRenderTargetData from", [&] { return d->GetRenderTargetData(foreign.target, own.offscreen); }},
      {"GetRenderTargetData into", [&] { return d->GetRenderTargetData(own.target, foreign.offscreen); }},
      {"ProgramUse", [&] { return D3D9_ProgramUse(d, foreign.program); }},
  };
  // EXPECT rather than ASSERT, so every call that was wrongly accepted is reported, not just the
  // first.
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), D3DERR_INVALIDCALL) << name;

  // Each getter returns a new reference, so each result is released before the variable is reused,
  // as texture is for stage 1.
  IDirect3DBaseTexture9* texture = nullptr;
  d->GetTexture(0, &texture);
  EXPECT_EQ(texture, own.texture);
  if (texture) texture->Release();
  d->GetTexture(1, &texture);
  EXPECT_EQ(texture, own.cube);
  if (texture) texture->Release();
  IDirect3DVertexBuffer9* vertices = nullptr;
  UINT offset = 0, stride = 0;
  // Offset and stride are read but not checked; only the buffer's identity is.
  d->GetStreamSource(0, &vertices, &offset, &stride);
  EXPECT_EQ(vertices, own.vertices);
  if (vertices) vertices->Release();
  IDirect3DIndexBuffer9* indices = nullptr;
  d->GetIndices(&indices);
  EXPECT_EQ(indices, own.indices);
  if (indices) indices->Release();
  IDirect3DVertexDeclaration9* declaration = nullptr;
  d->GetVertexDeclaration(&declaration);
  EXPECT_EQ(declaration, own.declaration);
  if (declaration) declaration->Release();
  IDirect3DSurface9* surface = nullptr;
  d->GetRenderTarget(0, &surface);
  EXPECT_EQ(surface, own.target);
  if (surface) surface->Release();
  d->GetDepthStencilSurface(&surface);
  EXPECT_EQ(surface, own.depth);
  if (surface) surface->Release();

  // Back to the plain state of a draw onto the back buffer.
  D3D9_ProgramUse(d, nullptr);
  // The back buffer goes back in as render target 0 before the reference taken at the start is
  // dropped.
  d->SetRenderTarget(0, back);
  back->Release();
  // Depth, textures and indices are unbound, and the FVF replaces the vertex declaration, so
  // DrawOwnQuad's pretransformed layout is the one in force.
  d->SetDepthStencilSurface(nullptr);
  d->SetTexture(0, nullptr);
  d->SetTexture(1, nullptr);
  d->SetIndices(nullptr);
  d->SetFVF(kScreenFvf);
}

// A quad from the device's own vertex buffer, after the foreign objects were refused.
void DrawOwnQuad(IDirect3DDevice9* d, const Objects& own) {
  // Lighting is off so the diffuse colour shows unchanged, and culling is off so the strip's
  // winding does not matter.
  d->SetStreamSource(0, own.vertices, 0, sizeof(ScreenVertex));
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The clear to opaque black is what the first test later reads at (48,48), outside the 32-pixel
  // quad.
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  // Two triangles of the strip starting at vertex 0 cover the whole quad.
  EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  d->EndScene();
}

// Each device is offered the other's objects in both directions before anything is released. The
// first then draws its red quad, and pixel (8,8) lies inside the 0 to 32 square.
TEST(ForeignObjects, TheGlDeviceRefusesAnotherDevicesObjectsAlsoOnceThatDeviceIsGone) {
  DeviceHarness first, second;
  ASSERT_TRUE(first.Create(64, 64)) << first.Error();
  ASSERT_TRUE(second.Create(64, 64)) << second.Error();
  Objects a, b;
  a.Make(first.Device(), 0xFFFF0000);
  b.Make(second.Device(), 0xFF00FF00);
  // Make's ASSERTs only leave Make, so this stops the test if any object failed to be created on
  // either device.
  ASSERT_FALSE(HasFatalFailure());
  ExpectForeignRefused(second.Device(), b, a);
  ExpectForeignRefused(first.Device(), a, b);
  DrawOwnQuad(first.Device(), a);
  EXPECT_TRUE(ColorNear(first.ReadBackBuffer().At(8, 8), 0xFFFF0000, 1));

  // The first device released with its objects still held, as a device re-created under a loaded
  // scene leaves them: the second refuses them and draws its own.
  first.Release();
  // The checks run again, now with a's objects outliving their device.
  ExpectForeignRefused(second.Device(), b, a);
  DrawOwnQuad(second.Device(), b);
  // A single read-back serves both probes: (8,8) is inside the green quad and (48,48) shows the
  // black clear.
  const PixelImage image = second.ReadBackBuffer();
  EXPECT_TRUE(ColorNear(image.At(8, 8), 0xFF00FF00, 1)) << ColorText(image.At(8, 8));
  EXPECT_TRUE(ColorNear(image.At(48, 48), 0xFF000000, 1)) << ColorText(image.At(48, 48));
  // a's objects are released only after their device, the order the test exists to cover.
  a.Release();
  b.Release();
}

// The same checks on the recording device, with no pixels read back; only the calls' results are
// compared. D3D9_RecordingReset brackets the test.
TEST(ForeignObjects, TheRecordingDeviceRefusesAnotherDevicesObjectsAlsoOnceThatDeviceIsGone) {
  D3D9_RecordingReset();
  IDirect3D9* d3d = D3D9_RecordingCreate(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  IDirect3DDevice9* first = nullptr;
  IDirect3DDevice9* second = nullptr;
  D3DPRESENT_PARAMETERS pp = WindowedParams(64, 64);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &first), D3D_OK);
  // Fresh parameters for the second device, since CreateDevice may write into the structure it is
  // given.
  pp = WindowedParams(64, 64);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &second), D3D_OK);
  Objects a, b;
  a.Make(first, 0xFFFF0000);
  b.Make(second, 0xFF00FF00);
  ASSERT_FALSE(HasFatalFailure());
  ExpectForeignRefused(second, b, a);
  ExpectForeignRefused(first, a, b);
  // The first device goes while a still holds its objects.
  first->Release();
  ExpectForeignRefused(second, b, a);
  // The draw inside DrawOwnQuad must still be accepted after the other device is gone.
  DrawOwnQuad(second, b);
  a.Release();
  b.Release();
  // Order: objects, then the remaining device, then the Direct3D object.
  second->Release();
  d3d->Release();
  D3D9_RecordingReset();
}

}  // namespace

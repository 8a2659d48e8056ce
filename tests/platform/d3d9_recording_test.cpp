// Call tests on the recording device: call lists, injected failures, enumeration from a script,
// D3D9 state rules and the CPU side of resources.
#include <d3d9.h>
#include <d3d9/d3d9_internal.h>
#include <d3d9/d3d9_resources.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/present_params.h"

namespace {

// Fixture whose Create builds d3d_ only once, so a test may edit D3D9_RecordingScript() or make
// d3d_ itself before calling Create.
class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset and install come before any Direct3D object exists, so everything a test makes comes
    // from the recording backend.
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
  }
  void TearDown() override {
    if (device_) {
      EXPECT_EQ(device_->Release(), 0u);
    }
    if (d3d_) d3d_->Release();
    D3D9_FactoryOverride(nullptr);
    D3D9_RecordingReset();
  }

  // The 320 x 240 default is also the size later tests expect for the viewport once the back
  // buffer is the render target again.
  static D3DPRESENT_PARAMETERS Params(UINT w = 320, UINT h = 240) { return WindowedParams(w, h); }

  // d3d_ is made on first use only, so a test that already set d3d_ keeps that object, and a null
  // from Direct3DCreate9 gives E_FAIL. A refused creation leaves device_ null, as
  // ScriptedCreateDeviceResultIsReturned checks.
  HRESULT Create(D3DDEVTYPE type = D3DDEVTYPE_HAL) {
    if (!d3d_) d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return E_FAIL;
    D3DPRESENT_PARAMETERS pp = Params();
    return d3d_->CreateDevice(0, type, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_);
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

// 16 bytes of position and rhw, 4 of colour and 8 of texture coordinates make 28, the stride of
// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1. Four vertices make the 112 bytes the draw record
// shows.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

TEST_F(Recording, SmallFrameGivesTheExpectedCallList) {
  ASSERT_EQ(Create(), D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  // Cleared so the texture's creation is not among the nine calls counted below.
  D3D9_ClearRecordedCalls();

  ScreenVertex quad[4] = {{0, 0, 0, 1, 0xffffffff, 0, 0},
                          {8, 0, 0, 1, 0xffffffff, 1, 0},
                          {8, 8, 0, 1, 0xffffffff, 1, 1},
                          {0, 8, 0, 1, 0xffffffff, 0, 1}};
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device_->SetTexture(0, tex);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
  device_->SetTexture(0, nullptr);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  std::vector<D3D9Call> calls = D3D9_RecordedCalls();
  // One record per device call from Clear to Present, which puts the first SetTexture at index 4.
  ASSERT_EQ(calls.size(), 9u);
  std::vector<std::string> texts;
  for (const D3D9Call& c : calls) texts.push_back(c.text);
  // The texture's id is whatever the device gave it; read it from the SetTexture call.
  ASSERT_EQ(calls[4].method, "SetTexture");
  // The second argument of the SetTexture record is the texture's id, which becomes the "texN"
  // name in its text.
  std::string texName = "tex" + std::to_string(static_cast<int>(calls[4].args[1]));
  // The numbers are enum values. 0x3 is D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 137 is D3DRS_LIGHTING,
  // 0x144 is 0x4 | 0x40 | 0x100 for the three FVF flags, and 6 is D3DPT_TRIANGLEFAN.
  const std::vector<std::string> want = {
      "Clear(0, 0x3, 0xff000000, 1, 0)",
      "BeginScene()",
      "SetRenderState(137, 0)",
      "SetFVF(0x144)",
      "SetTexture(0, " + texName + ")",
      "DrawPrimitiveUP(6, 2, 28, 112 bytes)",
      "SetTexture(0, null)",
      "EndScene()",
      "Present()",
  };
  EXPECT_EQ(texts, want);
  // The draw keeps the vertex bytes it was given.
  ASSERT_EQ(calls[5].data.size(), sizeof quad);
  EXPECT_EQ(std::memcmp(calls[5].data.data(), quad, sizeof quad), 0);
  tex->Release();
}

TEST_F(Recording, CreationFailureGivesNoDirect3D) {
  // With failCreate set the factory itself fails, so no IDirect3D9 is made and d3d_ stays null.
  D3D9_RecordingScript().failCreate = true;
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(Recording, HalLessAdapterOffersTheReferenceDevice) {
  // Adapter 0 is edited before Direct3DCreate9, so the object made next sees an adapter with only
  // the reference device.
  D3D9ScriptAdapter& a = D3D9_RecordingScript().adapters[0];
  a.hal = false;
  a.ref = true;
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  D3DCAPS9 caps;
  EXPECT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
  // Create reuses the d3d_ made above, so the HAL request is refused on the edited adapter, and
  // the REF creation below fills device_.
  EXPECT_EQ(Create(D3DDEVTYPE_HAL), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(Create(D3DDEVTYPE_REF), D3D_OK);
}

TEST_F(Recording, ScriptedCreateDeviceResultIsReturned) {
  // The scripted result comes back unchanged and device_ stays null, so TearDown has no device to
  // release.
  D3D9_RecordingScript().halCreateResult = D3DERR_OUTOFVIDEOMEMORY;
  EXPECT_EQ(Create(), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_, nullptr);
}

TEST_F(Recording, BeginSceneFailureSurfaces) {
  ASSERT_EQ(Create(), D3D_OK);
  D3D9_RecordingScript().beginSceneFails = true;
  // A refused BeginScene leaves no scene open, so the EndScene after it is refused too.
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);  // no scene was begun
  D3D9_RecordingScript().beginSceneFails = false;
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  // The second BeginScene fails while the first scene is open, and the EndScene below closes that
  // first scene.
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);  // scenes do not nest
  EXPECT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(Recording, DeniedFormatIsRefusedByChecksAndCreation) {
  // Set before Create so both the format checks and the texture creation see the denied list;
  // R16F, not on it, passes both.
  D3D9_RecordingScript().deniedFormats = {D3DFMT_R32F};
  ASSERT_EQ(Create(), D3D_OK);
  EXPECT_EQ(
      d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F),
      D3DERR_NOTAVAILABLE);
  EXPECT_EQ(
      d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R16F),
      D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &tex, nullptr),
            D3DERR_INVALIDCALL);
  // A refused creation leaves the out pointer null.
  EXPECT_EQ(tex, nullptr);
  ASSERT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R16F, D3DPOOL_DEFAULT, &tex, nullptr),
            D3D_OK);
  tex->Release();
}

TEST_F(Recording, LostDeviceReportsLostThenNotResetUntilReset) {
  ASSERT_EQ(Create(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // After the injection, Present, TestCooperativeLevel and Reset all answer lost through the calls
  // below. Only after the second lost Present does TestCooperativeLevel move to not-reset, and it
  // stays there, call after call, until a Reset succeeds.
  D3D9_InjectDeviceLost(2);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS pp = Params();
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);  // too early
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(Recording, EnumerationFollowsTheScript) {
  D3D9RecordingScript& s = D3D9_RecordingScript();
  // The second adapter starts as a copy of the first and changes only its description, desktop
  // mode and mode list.
  D3D9ScriptAdapter second = s.adapters[0];
  std::strcpy(second.identifier.Description, "Second adapter");
  second.desktopMode = {1024, 768, 75, D3DFMT_X8R8G8B8};
  // Two of the three modes are X8R8G8B8, one is R5G6B5 and none is A2R10G10B10, which gives the
  // per-format counts below.
  second.modes = {{800, 600, 60, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
  s.adapters.push_back(second);
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  ASSERT_EQ(d3d_->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d_->GetAdapterIdentifier(1, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Second adapter");
  // Only adapters 0 and 1 exist.
  EXPECT_EQ(d3d_->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d_->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 2u);
  EXPECT_EQ(d3d_->GetAdapterModeCount(1, D3DFMT_R5G6B5), 1u);
  EXPECT_EQ(d3d_->GetAdapterModeCount(1, D3DFMT_A2R10G10B10), 0u);
  D3DDISPLAYMODE m;
  // Mode indexes count only modes of the asked format. Index 1 of X8R8G8B8 skips the R5G6B5 mode
  // and is 1024 x 768 at 75 Hz, and index 2 is past both.
  ASSERT_EQ(d3d_->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &m), D3D_OK);
  EXPECT_EQ(m.Width, 1024u);
  EXPECT_EQ(m.RefreshRate, 75u);
  EXPECT_EQ(d3d_->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 2, &m), D3DERR_INVALIDCALL);
  ASSERT_EQ(d3d_->GetAdapterDisplayMode(1, &m), D3D_OK);
  EXPECT_EQ(m.Height, 768u);
  DWORD quality = 0;
  // The multisample and depth checks ask adapter 0, not the scripted second one.
  EXPECT_EQ(
      d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES, &quality),
      D3D_OK);
  EXPECT_EQ(quality, 1u);
  EXPECT_EQ(
      d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_16_SAMPLES, &quality),
      D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
  EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D32),
            D3DERR_NOTAVAILABLE);
}

TEST_F(Recording, ResetFailsWhileDefaultPoolTargetLivesAndManagedBytesSurvive) {
  ASSERT_EQ(Create(), D3D_OK);
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Writes the fourth DWORD of the managed level, which is read back after the reset below.
  static_cast<DWORD*>(lr.pBits)[3] = 0x12345678;
  ASSERT_EQ(managed->UnlockRect(0), D3D_OK);

  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(
      device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
      D3D_OK);
  D3DPRESENT_PARAMETERS pp = Params(400, 300);
  // The live default-pool render target makes Reset refuse, and the device then reports not-reset
  // until a Reset succeeds.
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  target->Release();
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<DWORD*>(lr.pBits)[3], 0x12345678u);
  managed->UnlockRect(0);
  managed->Release();

  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  // The back buffer takes its size from the reset's 400 x 300 parameters.
  EXPECT_EQ(desc.Width, 400u);
  EXPECT_EQ(desc.Height, 300u);
  // A back buffer reference kept by the caller blocks the next reset too.
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  bb->Release();
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
}

TEST_F(Recording, DefaultStatesAtCreationAndAfterReset) {
  ASSERT_EQ(Create(), D3D_OK);
  struct Expect {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // The same table is checked after creation and again after Reset.
  const Expect renderStates[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILMASK, 0xffffffff},
      {D3DRS_TEXTUREFACTOR, 0xffffffff},
      {D3DRS_COLORWRITEENABLE, 0xf},
  };
  auto check = [&] {
    for (const Expect& e : renderStates) {
      DWORD v = 0;
      device_->GetRenderState(e.state, &v);
      EXPECT_EQ(v, e.value) << "render state " << e.state;
    }
    DWORD v = 0;
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    // Stage 3's default coordinate index is 3, its own stage number.
    device_->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    device_->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    device_->GetSamplerState(5, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
  };
  check();
  // Three states are moved from their defaults; the second check shows that Reset puts each one
  // back.
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  D3DPRESENT_PARAMETERS pp = Params();
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  check();
}

TEST_F(Recording, SetRenderTargetResetsTheViewport) {
  ASSERT_EQ(Create(), D3D_OK);
  D3DVIEWPORT9 vp{10, 20, 100, 50, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &surface), D3D_OK);
  // Setting target 0 replaces the 10, 20, 100 x 50 viewport with one covering the whole 64 x 32
  // surface.
  ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.Height, 32u);
  // A viewport larger than the target is refused.
  D3DVIEWPORT9 big{0, 0, 65, 32, 0.0f, 1.0f};
  // 65 is one column wider than the 64-wide target.
  EXPECT_EQ(device_->SetViewport(&big), D3DERR_INVALIDCALL);
  // A surface that is not a render target cannot become one.
  IDirect3DTexture9* plain = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
  IDirect3DSurface9* plainSurface = nullptr;
  plain->GetSurfaceLevel(0, &plainSurface);
  EXPECT_EQ(device_->SetRenderTarget(0, plainSurface), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  plainSurface->Release();
  plain->Release();

  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  device_->SetRenderTarget(0, bb);
  device_->GetViewport(&vp);
  // With the back buffer as target again, the viewport covers the 320 x 240 size from Params.
  EXPECT_EQ(vp.Width, 320u);
  EXPECT_EQ(vp.Height, 240u);
  bb->Release();
  surface->Release();
  rt->Release();
}

TEST_F(Recording, RecordedStateBlockCapturesAndRestores) {
  ASSERT_EQ(Create(), D3D_OK);
  // Recording a block does not change the device.
  ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAREF, 8);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(device_->EndStateBlock(&block), D3D_OK);
  DWORD v = 0;
  device_->GetRenderState(D3DRS_ALPHAREF, &v);
  // ALPHAREF still holds its default of 0: the sets made between Begin and End went into the block
  // and were not applied.
  EXPECT_EQ(v, 0u);

  ASSERT_EQ(block->Apply(), D3D_OK);
  device_->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 8u);
  device_->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(TRUE));

  // Capture takes the current values of the states the block holds, and only those.
  device_->SetRenderState(D3DRS_ALPHAREF, 100);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // Capture refreshes only the states the block holds. ALPHAREF takes 100, while ZWRITEENABLE,
  // which the block does not hold, is left out.
  ASSERT_EQ(block->Capture(), D3D_OK);
  device_->SetRenderState(D3DRS_ALPHAREF, 3);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  block->Apply();
  device_->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 100u);
  device_->GetRenderState(D3DRS_ZWRITEENABLE, &v);
  // ALPHAREF goes back to the captured 100 rather than the 3 set after it. ZWRITEENABLE keeps the
  // TRUE set before Apply, because Apply does not touch it.
  EXPECT_EQ(v, static_cast<DWORD>(TRUE));
  block->Release();

  // A full block brings back a texture binding and a transform.
  IDirect3DTexture9* tex = nullptr;
  device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
  device_->SetTexture(2, tex);
  D3DMATRIX world{};
  // The world transform is scaled by 2 so that the restore can be told apart from the identity set
  // after it.
  world._11 = world._22 = world._33 = world._44 = 2.0f;
  device_->SetTransform(D3DTS_WORLD, &world);
  // D3DSBT_ALL takes the values current at creation: the texture on stage 2 and the scaled world
  // transform.
  ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
  device_->SetTexture(2, nullptr);
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  device_->SetTransform(D3DTS_WORLD, &identity);
  block->Apply();
  IDirect3DBaseTexture9* bound = nullptr;
  // GetTexture adds a reference, which is released below.
  device_->GetTexture(2, &bound);
  EXPECT_EQ(bound, tex);
  if (bound) bound->Release();
  D3DMATRIX got;
  device_->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(got._11, 2.0f);
  device_->SetTexture(2, nullptr);
  block->Release();
  tex->Release();
}

TEST_F(Recording, TextureLevelsAndLockedRectangles) {
  ASSERT_EQ(Create(), D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  // Levels 0 asks for the full chain down to 1 x 1.
  ASSERT_EQ(device_->CreateTexture(16, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
  D3DSURFACE_DESC d;
  ASSERT_EQ(tex->GetLevelDesc(3, &d), D3D_OK);
  EXPECT_EQ(d.Width, 2u);
  EXPECT_EQ(d.Height, 1u);
  // The levels run from 0 to 4, so 5 is out of range.
  EXPECT_EQ(tex->GetLevelDesc(5, &d), D3DERR_INVALIDCALL);

  D3DLOCKED_RECT whole, part;
  ASSERT_EQ(tex->LockRect(0, &whole, nullptr, 0), D3D_OK);
  // 16 texels at 2 bytes each of R5G6B5 give 32.
  EXPECT_EQ(whole.Pitch, 32);
  EXPECT_EQ(tex->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  tex->UnlockRect(0);
  RECT r{3, 2, 5, 4};
  ASSERT_EQ(tex->LockRect(0, &part, &r, 0), D3D_OK);
  // The rectangle starts at row 2, column 3, which is 2 × 32 + 3 × 2 = 70 bytes past the pointer
  // the whole-level lock gave.
  EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * 32 + 3 * 2);
  tex->UnlockRect(0);
  RECT outside{0, 0, 17, 1};
  // A right edge of 17 lies past the 16-texel width.
  EXPECT_EQ(tex->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked

  // A level surface shares the texture's reference count and bytes.
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(1, &s), D3D_OK);
  EXPECT_EQ(tex->Release(), 1u);  // the surface keeps the texture alive
  ASSERT_EQ(s->LockRect(&part, nullptr, 0), D3D_OK);
  // Level 1 is 8 x 2, so its pitch is 8 × 2 bytes = 16.
  EXPECT_EQ(part.Pitch, 16);
  s->UnlockRect();
  // The surface's release reaches zero and frees the texture with it, so tex is not released again
  // before it is reused below.
  EXPECT_EQ(s->Release(), 0u);

  // A default-pool texture that is neither dynamic nor a target cannot be locked.
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->LockRect(0, &whole, nullptr, 0), D3DERR_INVALIDCALL);
  tex->Release();
}

// The device cursor as the application frame makes it: an A8R8G8B8 scratch surface filled by a
// lock; scratch surfaces leave Reset alone, default-pool surfaces block it.
TEST_F(Recording, CursorSurfacesAndTheSurfacesResetWaitsFor) {
  ASSERT_EQ(Create(), D3D_OK);
  IDirect3DSurface9* icon = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &icon, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(icon->LockRect(&lr, nullptr, 0), D3D_OK);
  // 32 texels at 4 bytes each give 128.
  EXPECT_EQ(lr.Pitch, 128);
  // With 32 DWORDs per row, index 33 is row 1, column 1, the pixel at the hot spot given to
  // SetCursorProperties below.
  static_cast<DWORD*>(lr.pBits)[33] = 0xFF808080u;
  ASSERT_EQ(icon->UnlockRect(), D3D_OK);
  IDirect3DSurface9* opaque = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, &opaque, nullptr), D3D_OK);
  IDirect3DSurface9* bb = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3D9_ClearRecordedCalls();
  EXPECT_EQ(device_->SetCursorProperties(1, 1, icon), D3D_OK);
  // Hot-spot coordinates run from 0 to 31 on a 32-wide image.
  EXPECT_EQ(device_->SetCursorProperties(32, 0, icon), D3DERR_INVALIDCALL);  // hot spot outside
  EXPECT_EQ(device_->SetCursorProperties(0, 0, opaque), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetCursorProperties(0, 0, bb), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetCursorProperties(0, 0, nullptr), D3DERR_INVALIDCALL);
  device_->SetCursorPosition(640, 360, 0);
  // ShowCursor returns the previous visibility: hidden at first, then shown.
  EXPECT_FALSE(device_->ShowCursor(TRUE));
  EXPECT_TRUE(device_->ShowCursor(FALSE));
  EXPECT_EQ(device_->SetSoftwareVertexProcessing(TRUE), D3D_OK);
  EXPECT_TRUE(device_->GetSoftwareVertexProcessing());
  std::vector<std::string> calls = D3D9_RecordedCallTexts();
  // The five SetCursorProperties records come first, refused ones included. SetCursorPosition
  // follows at 5, then the two ShowCursor calls, and SetSoftwareVertexProcessing ends the list at
  // 8. The GetSoftwareVertexProcessing call adds no record.
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[5], "SetCursorPosition(640, 360, 0x0)");
  EXPECT_EQ(calls[8], "SetSoftwareVertexProcessing(1)");
  bb->Release();
  opaque->Release();

  D3DPRESENT_PARAMETERS pp = Params();
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
            D3D_OK);
  // A colour format is refused as a depth format.
  EXPECT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &opaque, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);  // the depth surface is a default-pool resource
  depth->Release();
  IDirect3DSurface9* plain = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
  // A plain surface in the managed pool is refused, while the default-pool one above is made and
  // blocks Reset.
  EXPECT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &opaque, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  plain->Release();
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);  // the scratch icon does not count
  ASSERT_EQ(icon->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The scratch icon's pixel survives the reset.
  EXPECT_EQ(static_cast<DWORD*>(lr.pBits)[33], 0xFF808080u);
  icon->UnlockRect();
  icon->Release();
}

TEST_F(Recording, BufferLocksStayInsideTheBuffer) {
  ASSERT_EQ(Create(), D3D_OK);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(100, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* p = nullptr;
  void* base = nullptr;
  // Offset and size 0 lock the whole buffer and give the base the later offset is measured from.
  ASSERT_EQ(vb->Lock(0, 0, &base, 0), D3D_OK);
  vb->Unlock();
  // 40 + 60 ends exactly at the 100-byte size, so the lock is accepted.
  ASSERT_EQ(vb->Lock(40, 60, &p, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(base), 40);
  // A second lock while the buffer is locked is refused.
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
  vb->Unlock();
  // 40 + 61 = 101 passes the 100-byte size; the refused lock leaves p null.
  EXPECT_EQ(vb->Lock(40, 61, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(vb->Lock(101, 0, &p, 0), D3DERR_INVALIDCALL);
  // 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10, which lies inside the buffer. The refusal shows
  // the range is checked without that wrap.
  EXPECT_EQ(vb->Lock(0xFFFFFFF0u, 0x20, &p, 0), D3DERR_INVALIDCALL);
  D3DVERTEXBUFFER_DESC desc;
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 100u);
  EXPECT_EQ(desc.FVF, 0x152u);
  vb->Release();

  IDirect3DIndexBuffer9* ib = nullptr;
  // Only index formats are taken for an index buffer.
  EXPECT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  ib->Release();
}

TEST_F(Recording, VertexDeclarationsBindBySemantic) {
  ASSERT_EQ(Create(), D3D_OK);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                        {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
  UINT count = 0;
  decl->GetDeclaration(nullptr, &count);
  // The count includes the D3DDECL_END terminator: four elements plus the end make 5.
  EXPECT_EQ(count, 5u);
  device_->SetVertexDeclaration(decl);
  DWORD fvf = 1;
  device_->GetFVF(&fvf);
  // fvf starts at 1 so that the 0 written here shows. Setting a declaration clears the FVF, and
  // the SetFVF below clears the declaration in turn.
  EXPECT_EQ(fvf, 0u);
  device_->SetFVF(0x152);
  IDirect3DVertexDeclaration9* got = nullptr;
  device_->GetVertexDeclaration(&got);
  EXPECT_EQ(got, nullptr);
  decl->Release();

  // Without a position nothing can be drawn: the declaration is refused.
  const D3DVERTEXELEMENT9 noPosition[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                          D3DDECL_END()};
  EXPECT_EQ(device_->CreateVertexDeclaration(noPosition, &decl), D3DERR_INVALIDCALL);
  const D3DVERTEXELEMENT9 badType[] = {{0, 0, 40, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  // 40 lies beyond D3DDECLTYPE_UNUSED (17), the last declaration type.
  EXPECT_EQ(device_->CreateVertexDeclaration(badType, &decl), D3DERR_INVALIDCALL);
}

TEST_F(Recording, EffectProgramsAreRecordedWithoutCompiling) {
  ASSERT_EQ(Create(), D3D_OK);
  D3D9Program* program = nullptr;
  // errors starts non-empty so the check below shows that a successful create empties it.
  std::string errors = "stale";
  ASSERT_EQ(D3D9_ProgramCreate(device_, nullptr,
                               "uniform vec4 colour, tint;\n"
                               "uniform mat4 bones[32]; // skinning\n"
                               "/* uniform float hidden; */\n"
                               "uniform sampler2D image;\n"
                               "void main() { kz_FragColor = colour; }\n",
                               &program, &errors),
            D3D_OK);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(D3D9_ProgramHasUniform(program, "colour"));
  EXPECT_TRUE(D3D9_ProgramHasUniform(program, "tint"));
  EXPECT_TRUE(D3D9_ProgramHasUniform(program, "bones"));
  // A uniform inside a block comment is not found. The line comment after bones does not hide it,
  // and the comma list yields both colour and tint.
  EXPECT_FALSE(D3D9_ProgramHasUniform(program, "hidden"));
  D3D9_ClearRecordedCalls();
  const float c[4] = {1, 0, 0, 1};
  EXPECT_EQ(D3D9_ProgramSetFloats(program, "colour", c, 4), D3D_OK);
  std::vector<D3DMATRIX> bones(40);
  EXPECT_EQ(D3D9_ProgramSetMatrices(program, "bones", bones.data(), 40), D3D_OK);  // 32 are kept
  EXPECT_EQ(D3D9_ProgramSetInts(program, "colour", nullptr, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D9_ProgramSetSamplerStage(program, "image", 2), D3D_OK);
  // A sampler stage is refused for a uniform that is not a sampler.
  EXPECT_EQ(D3D9_ProgramSetSamplerStage(program, "colour", 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D9_ProgramUse(device_, program), D3D_OK);
  EXPECT_EQ(D3D9_ProgramUse(device_, nullptr), D3D_OK);
  // Filtered to "Program", the list holds the three accepted sets and the two ProgramUse calls;
  // the two refused sets leave no record.
  std::vector<std::string> texts = D3D9_RecordedCallTexts("Program");
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0].substr(0, 17), "ProgramSet colour");
  EXPECT_EQ(texts[4], "ProgramUse(null)");
  // The recording device has no GL context to make current, and its textures carry GL name 0.
  EXPECT_FALSE(D3D9_MakeCurrent(device_));
  IDirect3DTexture9* tex = nullptr;
  device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
  EXPECT_EQ(D3D9_TextureGLName(tex), 0u);
  tex->Release();
  D3D9_ProgramRelease(program);
}

// The vertex formats the engine draws, with the strides and element offsets Direct3D gives them.
TEST(VertexLayouts, FlexibleVertexFormatsHaveDirect3DStridesAndOffsets) {
  struct Case {
    DWORD fvf;
    UINT size;
  };
  // Sizes add up per element. 0x144 is 16 + 4 + 8 = 28. 0x152 is 12 position + 12 normal + 4
  // colour + 8 texture = 36. 0x1158 is 12 + 8 for two betas + 12 + 4 + 8 = 44. The last case is 12
  // + 12 for a three-float set + 4 for a one-float set = 28.
  const Case cases[] = {
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},                                          // 0x144
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},                                                        // 0x44
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36},                             // 0x152
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 40},           // 0x1D2
      {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 44},  // 0x1158
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},                                              // 0x112
      {D3DFVF_XYZ, 12},
      {D3DFVF_XYZB1, 16},
      {D3DFVF_XYZB5, 32},
      {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE, 20},
      {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1), 28},
  };
  for (const Case& c : cases) EXPECT_EQ(kzd3d9::FvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
  EXPECT_EQ(kzd3d9::FvfVertexSize(D3DFVF_NORMAL), 0u);       // no position: not drawable
  // The coordinate-set count sits in bits 8 to 11, and Direct3D allows at most eight sets.
  EXPECT_EQ(kzd3d9::FvfVertexSize(D3DFVF_XYZ | 0x900), 0u);  // nine coordinate sets

  kzd3d9::VertexLayout l;
  // With D3DFVF_LASTBETA_UBYTE4, the second beta of XYZB2 becomes four blend indices at 16,
  // leaving one weight float at 12. Normal, colour and texture then follow at 20, 32 and 36,
  // ending at the 44-byte stride.
  ASSERT_TRUE(kzd3d9::LayoutFromFvf(0x1158, &l));
  struct Attr {
    uint8_t location;
    uint16_t offset;
    uint8_t type;
  };
  const Attr want[] = {
      {kzd3d9::kAttribPosition, 0, D3DDECLTYPE_FLOAT3},      {kzd3d9::kAttribBlendWeight, 12, D3DDECLTYPE_FLOAT1},
      {kzd3d9::kAttribBlendIndices, 16, D3DDECLTYPE_UBYTE4}, {kzd3d9::kAttribNormal, 20, D3DDECLTYPE_FLOAT3},
      {kzd3d9::kAttribColor0, 32, D3DDECLTYPE_D3DCOLOR},     {kzd3d9::kAttribTexCoord0, 36, D3DDECLTYPE_FLOAT2}};
  ASSERT_EQ(l.count, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(l.attribs[i].location, want[i].location);
    EXPECT_EQ(l.attribs[i].offset, want[i].offset);
    EXPECT_EQ(l.attribs[i].type, want[i].type);
  }
}

}  // namespace

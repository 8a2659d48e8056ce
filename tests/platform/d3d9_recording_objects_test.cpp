// Call tests on the objects of the recording device: every call of a texture, surface, buffer or
// state block is recorded with its arguments, refused calls too; program sets are recorded once
// accepted. Objects that outlive their device go on recording, and so do the surfaces they give.
#include <d3d9/d3d9_internal.h>
#include <d3d9/d3d9_resources.h>

#include <string>
#include <vector>

#include "d3dx_device.h"

namespace {

using RecordedObjects = RecordingDeviceTest;

// The object the last recorded call names last: the one a creation call made ("tex3").
std::string LastCreated() {
  // Takes the text of the newest recorded call, finds its last ", " and keeps what lies between it
  // and the final character. For "X(8, tex3)" the separator is at 3, so substr(5, 10 - 3 - 3)
  // gives "tex3". An empty record, or a text with no ", ", gives "".
  std::vector<std::string> texts = D3D9_RecordedCallTexts();
  if (texts.empty()) return "";
  const std::string& t = texts.back();
  size_t from = t.rfind(", ");
  return from == std::string::npos ? "" : t.substr(from + 2, t.size() - from - 3);
}

std::string SurfaceName(IDirect3DSurface9* surface) {
  // Builds the name the recorded texts use for a surface from its serial. This lets the expected
  // lists name surfaces that came from GetSurfaceLevel, GetBackBuffer or GetDepthStencilSurface,
  // which no creation call names. The static_cast holds only for surfaces this implementation
  // made.
  return "surf" + std::to_string(static_cast<kzd3d9::Surface*>(surface)->Serial());
}

TEST_F(RecordedObjects, ResourceCallsAreRecordedWithTheirArgumentsRefusedOnesToo) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  // Each name is read straight after its own creation call, since LastCreated only looks at the
  // newest record.
  const std::string t = LastCreated();
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  const std::string c = LastCreated();
  IDirect3DSurface9* off = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &off, nullptr), D3D_OK);
  const std::string o = LastCreated();
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  const std::string v = LastCreated();
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  const std::string i = LastCreated();
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
  // Cleared so the list compared below starts with GetSurfaceLevel; the creation calls and the
  // back-buffer and depth fetches are not in it.
  D3D9_ClearRecordedCalls();

  D3DLOCKED_RECT lr{};
  void* p = nullptr;
  IDirect3DSurface9* level = nullptr;
  EXPECT_EQ(tex->GetSurfaceLevel(1, &level), D3D_OK);
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  // The texture was made with two levels, 0 and 1, so level 2 is refused, yet the want list still
  // holds this call.
  EXPECT_EQ(tex->LockRect(2, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // no such level
  EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(level->UnlockRect(), D3D_OK);
  IDirect3DSurface9* face = nullptr;
  // Faces are recorded by number: D3DCUBEMAP_FACE_NEGATIVE_Y is 3 and D3DCUBEMAP_FACE_POSITIVE_Z
  // is 4 in the want list.
  EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
  EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Z, 0, &lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
  EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Z, 0), D3D_OK);
  EXPECT_EQ(face->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(face->UnlockRect(), D3D_OK);
  EXPECT_EQ(off->LockRect(&lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(off->UnlockRect(), D3D_OK);
  // The refused second unlock is still recorded, hence "UnlockRect(o)" twice in a row below.
  EXPECT_EQ(off->UnlockRect(), D3DERR_INVALIDCALL);  // not locked
  EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(back->UnlockRect(), D3D_OK);
  EXPECT_EQ(depth->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // depth cannot be locked
  EXPECT_EQ(vb->Lock(16, 32, &p, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(ib->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(ib->Unlock(), D3D_OK);
  // 8 + 8 = 16 bytes reaches past the end of the 12-byte buffer.
  EXPECT_EQ(ib->Lock(8, 8, &p, 0), D3DERR_INVALIDCALL);  // past the end

  const std::string l = SurfaceName(level), f = SurfaceName(face), b = SurfaceName(back), d = SurfaceName(depth);
  // Lock texts hold the object, the level, face or byte range, and the flags in hex
  // (D3DLOCK_READONLY 0x10, D3DLOCK_NOSYSLOCK 0x800, D3DLOCK_DISCARD 0x2000). They hold neither
  // the rectangle nor the output pointers.
  const std::vector<std::string> want = {
      "IDirect3DTexture9::GetSurfaceLevel(" + t + ", 1)",
      "IDirect3DTexture9::LockRect(" + t + ", 0, 0x10)",
      "IDirect3DTexture9::UnlockRect(" + t + ", 0)",
      "IDirect3DTexture9::LockRect(" + t + ", 2, 0x0)",
      "IDirect3DSurface9::LockRect(" + l + ", 0x0)",
      "IDirect3DSurface9::UnlockRect(" + l + ")",
      "IDirect3DCubeTexture9::GetCubeMapSurface(" + c + ", 3, 0)",
      "IDirect3DCubeTexture9::LockRect(" + c + ", 4, 0, 0x800)",
      "IDirect3DCubeTexture9::UnlockRect(" + c + ", 4, 0)",
      "IDirect3DSurface9::LockRect(" + f + ", 0x10)",
      "IDirect3DSurface9::UnlockRect(" + f + ")",
      "IDirect3DSurface9::LockRect(" + o + ", 0x0)",
      "IDirect3DSurface9::UnlockRect(" + o + ")",
      "IDirect3DSurface9::UnlockRect(" + o + ")",
      "IDirect3DSurface9::LockRect(" + b + ", 0x10)",
      "IDirect3DSurface9::UnlockRect(" + b + ")",
      "IDirect3DSurface9::LockRect(" + d + ", 0x0)",
      "IDirect3DVertexBuffer9::Lock(" + v + ", 16, 32, 0x2000)",
      "IDirect3DVertexBuffer9::Unlock(" + v + ")",
      "IDirect3DIndexBuffer9::Lock(" + i + ", 0, 0, 0x10)",
      "IDirect3DIndexBuffer9::Unlock(" + i + ")",
      "IDirect3DIndexBuffer9::Lock(" + i + ", 8, 8, 0x0)",
  };
  EXPECT_EQ(D3D9_RecordedCallTexts(), want);

  // Surfaces taken from a texture or cube texture are released before the container they came
  // from.
  for (IUnknown* u : std::initializer_list<IUnknown*>{level, face, back, depth, off, vb, ib, cube, tex}) u->Release();
}

TEST_F(RecordedObjects, StateBlockCallsAndAcceptedProgramSetsAreRecorded) {
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
  const std::string s = LastCreated();
  D3D9Program* program = nullptr;
  ASSERT_EQ(D3D9_ProgramCreate(device_, nullptr,
                               "uniform vec4 colour;\n"
                               "uniform int flag;\n"
                               "uniform mat4 bones[2];\n"
                               "uniform sampler2D image;\n"
                               "void main() {}\n",
                               &program, nullptr),
            D3D_OK);
  const std::string pr = LastCreated();
  D3D9_ClearRecordedCalls();

  EXPECT_EQ(block->Capture(), D3D_OK);
  EXPECT_EQ(block->Apply(), D3D_OK);
  const float colour[4] = {1, 0, 0, 1};
  const int seven = 7;
  const D3DMATRIX bones[3] = {};
  EXPECT_EQ(D3D9_ProgramSetFloats(program, "colour", colour, 4), D3D_OK);
  // A set naming a uniform the source never declares is refused and, unlike the refused resource
  // calls, leaves no record.
  EXPECT_EQ(D3D9_ProgramSetFloats(program, "missing", colour, 4), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D9_ProgramSetInts(program, "flag", &seven, 1), D3D_OK);
  EXPECT_EQ(D3D9_ProgramSetInts(program, "flag", nullptr, 1), D3DERR_INVALIDCALL);
  // bones is declared with two elements; three are accepted, and the record shows the count of
  // three that was given.
  EXPECT_EQ(D3D9_ProgramSetMatrices(program, "bones", bones, 3), D3D_OK);  // two are kept
  EXPECT_EQ(D3D9_ProgramSetSamplerStage(program, "image", 2), D3D_OK);
  EXPECT_EQ(D3D9_ProgramSetSamplerStage(program, "image", 99), D3DERR_INVALIDCALL);

  // An int set adds the value after the count (7 here). The accepted sampler set records 1, and
  // neither refused set appears.
  const std::vector<std::string> want = {
      "IDirect3DStateBlock9::Capture(" + s + ")", "IDirect3DStateBlock9::Apply(" + s + ")",
      "ProgramSet colour(" + pr + ", 4)",         "ProgramSet flag(" + pr + ", 1, 7)",
      "ProgramSet bones(" + pr + ", 3)",          "ProgramSet image(" + pr + ", 1)",
  };
  EXPECT_EQ(D3D9_RecordedCallTexts(), want);
  D3D9_ProgramRelease(program);
  block->Release();
}

TEST_F(RecordedObjects, ObjectsOutlivingTheirDeviceGoOnRecording) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  const std::string t = LastCreated();
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(device_->CreateStateBlock(D3DSBT_PIXELSTATE, &block), D3D_OK);
  const std::string s = LastCreated();
  // The device's count reaches zero while the texture and state block are still alive, so neither
  // holds a reference this release has to wait for.
  EXPECT_EQ(device_->Release(), 0u);
  // Cleared so the freed device is not used again.
  device_ = nullptr;
  D3D9_ClearRecordedCalls();

  IDirect3DSurface9* level = nullptr;
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);  // made after the device is gone
  // The level surface still locks and unlocks without a device, and it is recorded under its
  // serial name.
  EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(level->UnlockRect(), D3D_OK);
  // With no device, Capture and Apply are refused, but each is still recorded, as the want list
  // shows.
  EXPECT_EQ(block->Capture(), D3DERR_INVALIDCALL);
  EXPECT_EQ(block->Apply(), D3DERR_INVALIDCALL);

  const std::string l = SurfaceName(level);
  const std::vector<std::string> want = {
      "IDirect3DTexture9::GetSurfaceLevel(" + t + ", 0)", "IDirect3DSurface9::LockRect(" + l + ", 0x0)",
      "IDirect3DSurface9::UnlockRect(" + l + ")",         "IDirect3DStateBlock9::Capture(" + s + ")",
      "IDirect3DStateBlock9::Apply(" + s + ")",
  };
  EXPECT_EQ(D3D9_RecordedCallTexts(), want);
  level->Release();
  block->Release();
  // The level is released before the texture it came from.
  tex->Release();
}

}  // namespace

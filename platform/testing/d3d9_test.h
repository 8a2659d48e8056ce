// Test seams of the Direct3D 9 stand-in: the factory override, the recording device (every call
// recorded with its arguments, scriptable adapters, modes and capabilities, injected failures) and
// the knobs of the GL device that tests need (present clock, clip convention).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d3d9.h"

// Direct3DCreate9 calls create instead of making the GL implementation; null restores it.
void D3D9_FactoryOverride(IDirect3D9* (*create)(UINT sdkVersion));

// ---- Recording device ----

// One recorded call. Device methods are named plainly ("SetRenderState"); methods of the Direct3D
// object and of resources carry their interface ("IDirect3D9::CreateDevice",
// "IDirect3DTexture9::LockRect"). Objects are given by their id, null by 0; in the text they read
// "tex3", "vb2", "surf1", "decl4", "sb5" and "null". Matrices, lights and materials are their floats.
struct D3D9Call {
  std::string method;
  std::vector<double> args;
  std::vector<uint8_t> data;  // bytes handed over by the call (vertices and indices of UP draws)
  std::string text;           // "SetRenderState(137, 1)"
};

// One adapter of the recording Direct3D object.
struct D3D9ScriptAdapter {
  D3DADAPTER_IDENTIFIER9 identifier{};
  D3DDISPLAYMODE desktopMode{};
  std::vector<D3DDISPLAYMODE> modes;  // all formats; EnumAdapterModes filters by format
  bool hal = true;                    // a HAL device exists
  bool ref = false;                   // a reference device exists
  D3DCAPS9 halCaps{};
  D3DCAPS9 refCaps{};
  std::vector<D3DFORMAT> backBufferFormats;    // accepted by CheckDeviceType
  std::vector<D3DFORMAT> depthStencilFormats;  // accepted with D3DUSAGE_DEPTHSTENCIL
  std::vector<D3DFORMAT> renderTargetFormats;  // accepted with D3DUSAGE_RENDERTARGET
  std::vector<D3DFORMAT> textureFormats;       // accepted without a usage
  std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
  DWORD multiSampleQualities = 1;
  // (surface format, type) pairs that CheckDeviceMultiSampleType refuses although both are offered.
  std::vector<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>> multiSampleRefused;
};

struct D3D9RecordingScript {
  std::vector<D3D9ScriptAdapter> adapters;
  bool failCreate = false;               // Direct3DCreate9 gives null
  HRESULT halCreateResult = D3D_OK;      // CreateDevice with D3DDEVTYPE_HAL
  HRESULT refCreateResult = D3D_OK;      // CreateDevice with D3DDEVTYPE_REF
  std::vector<D3DFORMAT> deniedFormats;  // refused by every check and by resource creation
  bool beginSceneFails = false;          // BeginScene gives D3DERR_INVALIDCALL
  bool programCompileFails = false;      // program (effect) compiles fail with a compiler text
};

// The adapter the recording object offers by default: what the GL device reports for a
// 1280x720 desktop at 60 Hz.
D3D9ScriptAdapter D3D9_DefaultScriptAdapter();
// The script read by recording objects and devices (the live flags are read at every call).
D3D9RecordingScript& D3D9_RecordingScript();
// Back to the default script, no recorded calls, no pending injection.
void D3D9_RecordingReset();
// A recording Direct3D object; D3D9_FactoryOverride(D3D9_RecordingCreate) installs it.
IDirect3D9* D3D9_RecordingCreate(UINT sdkVersion);
void D3D9_RecordingInstall();

std::vector<D3D9Call> D3D9_RecordedCalls();
// The texts of the recorded calls, optionally only those whose method starts with prefix.
std::vector<std::string> D3D9_RecordedCallTexts(const char* prefix = nullptr);
void D3D9_ClearRecordedCalls();

// The next Present of a recording device gives D3DERR_DEVICELOST; TestCooperativeLevel then
// gives D3DERR_DEVICELOST lostReports times and D3DERR_DEVICENOTRESET until a Reset succeeds.
void D3D9_InjectDeviceLost(int lostReports);

// ---- GL device knobs ----

// Clock and sleep used by Present's pacing (seconds); null restores the real ones.
void D3D9_SetPresentClock(double (*now)(), void (*sleep)(double seconds));
// Clip convention of devices created afterwards: -1 automatic (clip control where the GL
// driver has it), 0 never, 1 always (fails creation where it is missing).
void D3D9_ForceClipControl(int mode);
// Devices created afterwards act as if the GL driver had no mirror-clamp addressing (on: the
// MIRRORONCE address cap is left out and draws sampling with it are refused); off restores.
void D3D9_HideMirrorClamp(bool hide);

// While keeping is on, each Present of a GL device keeps a copy of the frame it shows in its
// window (the back buffer as stretched to the window, with the full-screen device cursor drawn
// over it), read before the buffers are swapped. Off by default: Present then reads nothing back.
// Switching it either way forgets the frame kept.
struct D3D9PresentedFrame {
  UINT width = 0;
  UINT height = 0;
  std::vector<D3DCOLOR> pixels;  // A8R8G8B8, top row first
};
void D3D9_GlPresentedFrameKeep(bool keep);
// The last frame kept; empty when none was.
D3D9PresentedFrame D3D9_GlPresentedFrame();

// Formats the GL Direct3D object and its devices refuse from now on, in every format check and
// resource creation, as a device without them would; an empty list accepts them again.
void D3D9_GlDenyFormats(const std::vector<D3DFORMAT>& formats);

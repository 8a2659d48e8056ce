// The Direct3D application frame: creation of the Direct3D object, the window and the device.
#include "app/app_frame.h"

#include <cstdio>
#include <cstring>

#include "app/app_msgproc.h"
#include "app/main_loop.h"
#include "core/d3d_util.h"
#include "core/d3dapp.h"
#include "core/device_enum.h"
#include "core/kz.h"
#include "core/util.h"
#include "render/texture_font.h"

namespace {

// Registered as the class name and passed to CreateWindowA; the two must match for the window to
// be created.
constexpr const char* kWindowClass = "D3D Window";
constexpr int kIconResource = 101;
// Passed unchanged to Direct3DCreate9; when that returns null, App_Create shows the no-Direct3D
// box and stops.
constexpr UINT kDirect3DVersion = 31;

// The cursor the window class was registered with; the device cursor is made from it.
HCURSOR g_classCursor = nullptr;

// Caches the window and client rectangles; App_PresentParamsBuild takes the windowed back-buffer
// size from ClientRect, so this must run before the first device is built. Without a main window
// nothing changes.
void WindowRectsRead() {
  if (!D3DApp.MainWindow) return;
  GetWindowRect(D3DApp.MainWindow, &D3DApp.WindowRect);
  GetClientRect(D3DApp.MainWindow, &D3DApp.ClientRect);
}

// Puts the window back at the cached WindowRect, not topmost, and shows it; used after a windowed
// device is created and on the fallback to the reference device.
void WindowRectRestore() {
  const RECT& r = D3DApp.WindowRect;
  SetWindowPos(D3DApp.MainWindow, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
}

// Creates a window whose client area is CreationWidth by CreationHeight, centred on the primary
// screen. AdjustWindowRect is told there is a menu, so the outer size includes a menu bar.
// Example: a 1280x720 client whose frame adds 16 by 59 gives a 1296x779 window, placed at x =
// (1920 - 1296) / 2 = 312 on a 1920-wide screen. Returns E_FAIL when CreateWindowA gives no
// window.
HRESULT WindowCreate(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = App_WndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kWindowClass;
  // Kept so App_CursorApply can make the full-screen device cursor from the same arrow.
  g_classCursor = wc.hCursor;
  RegisterClassA(&wc);  // already registered by an earlier start: the class stays as it was

  D3DApp.WindowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
  RECT r{0, 0, D3DApp.CreationWidth, D3DApp.CreationHeight};
  AdjustWindowRect(&r, D3DApp.WindowStyle, TRUE);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HWND window = CreateWindowA(kWindowClass, WindowCaption, D3DApp.WindowStyle,
                              (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                              width, height, nullptr, nullptr, instance, nullptr);
  if (!window) return E_FAIL;
  D3DApp.MainWindow = window;
  D3DApp.Instance = instance;
  return S_OK;
}

}  // namespace

// App_DeviceRestore takes its aspect ratio from BackBufferDesc, so this runs before each restore.
// When the back buffer cannot be got, the old description stays.
void App_BackBufferDescRead() {
  if (!D3DDevice) return;
  IDirect3DSurface9* back = nullptr;
  if (SUCCEEDED(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
    back->GetDesc(&D3DApp.BackBufferDesc);
    back->Release();
  }
}

// An unknown vertex-processing value gives 0, which names no vertex-processing kind.
DWORD App_BehaviourFlags(int vertexProcessing) {
  switch (vertexProcessing) {
    case SOFTWARE_VP: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP: return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case PURE_HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default: return 0;
  }
}

// The enumeration's filter for device combinations. A pure device is always refused, as is a
// combination whose back-buffer format cannot be a render target with blending after the pixel
// shader; otherwise the device must have at least one of the two alpha texture caps. Null caps or
// no Direct3D object refuse too.
bool App_DeviceConfirm(const D3DCAPS9* caps, DWORD behaviourFlags, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat) {
  if (!caps || !D3DApp.D3D) return false;
  if (behaviourFlags & D3DCREATE_PUREDEVICE) return false;
  if (FAILED(D3DApp.D3D->CheckDeviceFormat(caps->AdapterOrdinal, caps->DeviceType, adapterFormat,
                                           D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                           D3DRTYPE_SURFACE, backBufferFormat)))
    return false;
  return (caps->TextureCaps & (D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE)) != 0;
}

// The form the enumeration calls back through ConfirmCallback: it takes the vertex-processing
// choice and turns it into flags.
bool App_DeviceConfirmFlags(const D3DCAPS9* caps, int vertexProcessing, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat) {
  return App_DeviceConfirm(caps, App_BehaviourFlags(vertexProcessing), adapterFormat, backBufferFormat);
}

// Builds e.g. "HAL (hw vp): " plus the adapter description for a HAL device with hardware vertex
// processing, or "REF (simulated hw vp)" for a reference device, which gets no description. Pure
// hardware is tested before plain hardware because a pure device carries both flags. Nothing is
// written when out is null or size is below 1.
void App_DeviceTextBuild(char* out, int size, D3DDEVTYPE type, DWORD behaviourFlags, const char* description) {
  if (!out || size < 1) return;
  const bool hal = type == D3DDEVTYPE_HAL;
  const char* typeText = hal ? "HAL" : type == D3DDEVTYPE_REF ? "REF" : type == D3DDEVTYPE_SW ? "SW" : "";
  const char* vp = "";
  if ((behaviourFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (behaviourFlags & D3DCREATE_PUREDEVICE))
    vp = hal ? " (pure hw vp)" : " (simulated pure hw vp)";
  else if (behaviourFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
    vp = hal ? " (hw vp)" : " (simulated hw vp)";
  else if (behaviourFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
    vp = hal ? " (mixed vp)" : " (simulated mixed vp)";
  else if (behaviourFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    vp = " (sw vp)";
  // The whole text stays within 89 characters (a buffer of 90).
  char text[90];
  // The description is added only for a HAL device; snprintf cuts the text at the end of its
  // buffer.
  if (hal && description)
    std::snprintf(text, sizeof text, "%s%s: %s", typeText, vp, description);
  else
    std::snprintf(text, sizeof text, "%s%s", typeText, vp);
  Str_CopyN(out, text, size);
}

// Windowed, the saved windowed style comes back and a menu taken away earlier is put back. Full
// screen, the window becomes a frameless popup and its menu is taken off and kept in D3DApp.Menu;
// the null checks make a repeated call in the same mode leave the menu alone.
void App_WindowStyleAdjust() {
  HWND window = D3DApp.MainWindow;
  if (!window) return;
  if (D3DApp.Windowed) {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(D3DApp.WindowStyle));
    if (D3DApp.Menu) {
      SetMenu(window, D3DApp.Menu);
      D3DApp.Menu = nullptr;
    }
  } else {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    if (!D3DApp.Menu) {
      D3DApp.Menu = GetMenu(window);
      SetMenu(window, nullptr);
    }
  }
}

// Rebuilds the present parameters from scratch out of DeviceSettings, so no value of an earlier
// mode is carried over; the depth-stencil fields are set only when the enumeration uses a depth
// buffer.
void App_PresentParamsBuild() {
  DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  D3DPRESENT_PARAMETERS& p = D3DApp.PresentParams;
  p = D3DPRESENT_PARAMETERS{};
  p.Windowed = s.Windowed;
  p.BackBufferCount = 1;
  p.MultiSampleType = s.MultiSampleType();
  p.MultiSampleQuality = s.MultiSampleQuality();
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = D3DApp.MainWindow;
  p.EnableAutoDepthStencil = DeviceEnum.UsesDepthBuffer;
  if (DeviceEnum.UsesDepthBuffer) {
    p.AutoDepthStencilFormat = s.DepthStencilFormat();
    p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  }
  DEVICE_COMBO* combo = s.Combo();
  // With no combination chosen the format stays unknown.
  p.BackBufferFormat = combo ? combo->BackBufferFormat : D3DFMT_UNKNOWN;
  if (s.Windowed) {
    // Windowed, the back buffer matches the cached client area, e.g. a 1280x720 client gives a
    // 1280x720 back buffer, and the refresh rate must be 0; full screen takes the chosen display
    // mode's size and rate.
    p.BackBufferWidth = static_cast<UINT>(D3DApp.ClientRect.right - D3DApp.ClientRect.left);
    p.BackBufferHeight = static_cast<UINT>(D3DApp.ClientRect.bottom - D3DApp.ClientRect.top);
    p.FullScreen_RefreshRateInHz = 0;
    p.PresentationInterval = s.WindowedPresentInterval;
  } else {
    p.BackBufferWidth = s.FullscreenDisplayMode.Width;
    p.BackBufferHeight = s.FullscreenDisplayMode.Height;
    p.FullScreen_RefreshRateInHz = s.FullscreenDisplayMode.RefreshRate;
    p.PresentationInterval = s.FullscreenPresentInterval;
  }
  // V-sync switched off holds through every reset and mode switch.
  if (!SysState.VSync) p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Without a device nothing happens. Clipping changes only when ClipCursorFullscreen is set: full
// screen confines the cursor to the window's rectangle (an empty rectangle when there is no
// window), windowed frees it.
void App_CursorApply() {
  if (!D3DDevice) return;
  if (!D3DApp.Windowed && D3DApp.ShowCursorFullscreen) {
    Util_DeviceCursorSet(D3DDevice, g_classCursor, true);
    D3DDevice->ShowCursor(TRUE);
  }
  if (D3DApp.ClipCursorFullscreen) {
    if (!D3DApp.Windowed) {
      RECT r{};
      if (D3DApp.MainWindow) GetWindowRect(D3DApp.MainWindow, &r);
      ClipCursor(&r);
    } else {
      ClipCursor(nullptr);
    }
  }
}

// Order matters: Windowed and the window style are set before the present parameters are built
// from them, and after creation the back-buffer description is read before App_DeviceRestore uses
// it for the projection. The null-reference warning box comes before creation is tried.
HRESULT App_DeviceCreate() {
  DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  D3DApp.Windowed = s.Windowed;
  App_WindowStyleAdjust();
  App_PresentParamsBuild();

  DEVICE_INFO* device = s.Device();
  DEVICE_COMBO* combo = s.Combo();
  if (device && (device->Caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE))
    App_ErrorShow(D3DAPPERR_NULLREFDEVICE, APP_ERROR_WARNING);

  const DWORD flags = App_BehaviourFlags(s.VertexProcessing());
  // -1 is returned when there is no Direct3D object.
  if (!D3DApp.D3D) return static_cast<HRESULT>(-1);
  if (!device || !combo) return D3DAPPERR_NOCOMPATIBLEDEVICES;

  // CreateDevice gets the focus window, which App_Create sets to the main window when none was
  // given, and always the multithreaded flag on top of the vertex-processing flags.
  HRESULT hr = D3DApp.D3D->CreateDevice(combo->AdapterOrdinal, combo->DeviceType, D3DApp.FocusWindow,
                                        flags | D3DCREATE_MULTITHREADED, &D3DApp.PresentParams, &D3DDevice);
  if (SUCCEEDED(hr)) {
    if (D3DApp.Windowed && D3DApp.MainWindow) WindowRectRestore();
    D3DDevice->GetDeviceCaps(&D3DApp.Caps);
    D3DApp.BehaviourFlags = flags;
    ADAPTER_INFO* adapter = s.Adapter();
    App_DeviceTextBuild(D3DApp.DeviceText, sizeof D3DApp.DeviceText, combo->DeviceType, flags,
                        adapter ? adapter->Identifier.Description : nullptr);
    // A reference device turns off skinning and anti-aliasing in the engine.
    if (combo->DeviceType == D3DDEVTYPE_REF) {
      KZ.SkinningLevel = 0;
      KZ.AntiAlias = false;
    }
    App_BackBufferDescRead();
    App_CursorApply();
    hr = App_DeviceObjectsInit();
    if (SUCCEEDED(hr)) {
      D3DApp.DeviceObjectsCreated = true;
      hr = App_DeviceRestore();
      if (SUCCEEDED(hr)) {
        D3DApp.DeviceObjectsRestored = true;
        return S_OK;
      }
      // A failed restore is undone in reverse: invalidate, delete, then release the device, so hr,
      // still the failing code, reaches the check below with D3DDevice null.
      App_DeviceObjectsInvalidate();
    }
    App_DeviceObjectsDelete();
    D3DApp.DeviceObjectsCreated = false;
    D3DDevice->Release();
    D3DDevice = nullptr;
  }

  // Missing media or a missing file is returned at once, since another device would not help; a
  // failure of any device other than HAL is returned as it is, and so is a HAL failure when
  // App_WindowedModeFind finds nothing.
  if (hr == D3DAPPERR_MEDIANOTFOUND || hr == HRESULT_FROM_WIN32_FILE_NOT_FOUND || combo->DeviceType != D3DDEVTYPE_HAL ||
      !App_WindowedModeFind(false, true))
    return hr;
  // The hardware device failed and a reference device exists: go on windowed with it.
  D3DApp.Windowed = true;
  App_WindowStyleAdjust();
  if (D3DApp.MainWindow) WindowRectRestore();
  App_ErrorShow(hr, APP_ERROR_SWITCHED_TO_REF);
  // The retry builds from DeviceSettings as they now stand, in windowed style.
  return App_DeviceCreate();
}

// Each of the three device-object steps succeeds without doing anything when there is no texture
// font.
HRESULT App_DeviceObjectsInit() {
  if (!D3DApp.TextureFont) return S_OK;
  return D3DApp.TextureFont->CreateDeviceObjects(D3DDevice);
}

HRESULT App_DeviceObjectsInvalidate() {
  if (!D3DApp.TextureFont) return S_OK;
  return D3DApp.TextureFont->OnDeviceLost();
}

HRESULT App_DeviceObjectsDelete() {
  if (!D3DApp.TextureFont) return S_OK;
  return D3DApp.TextureFont->ReleaseDeviceObjects();
}

// A failure to reset the texture font is returned before the projection is set. The projection has
// a 45-degree field of view, near 0.1 and far 65000, and the aspect comes from the back buffer:
// 1280x720 gives 1.778, and a zero height falls back to 1.
HRESULT App_DeviceRestore() {
  if (D3DApp.TextureFont) {
    const HRESULT hr = D3DApp.TextureFont->OnDeviceReset();
    if (FAILED(hr)) return hr;
  }
  if (!D3DDevice) return E_FAIL;
  const float height = static_cast<float>(D3DApp.BackBufferDesc.Height);
  const float aspect = height > 0.0f ? static_cast<float>(D3DApp.BackBufferDesc.Width) / height : 1.0f;
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4.0f, aspect, 0.1f, 65000.0f);
  D3DDevice->SetTransform(D3DTS_PROJECTION, &projection);
  return S_OK;
}

// Tears down in reverse of creation, the text font first. Invalidate runs only if the objects were
// restored and delete only if they were created, each clearing its flag, so a second call finds
// everything cleared or null and does nothing.
void App_DeviceRelease() {
  if (D3DApp.TextFont) {
    D3DApp.TextFont->Release();
    D3DApp.TextFont = nullptr;
  }
  if (D3DApp.DeviceObjectsCreated) {
    if (D3DApp.DeviceObjectsRestored) {
      App_DeviceObjectsInvalidate();
      D3DApp.DeviceObjectsRestored = false;
    }
    App_DeviceObjectsDelete();
    D3DApp.DeviceObjectsCreated = false;
  }
  if (D3DDevice) {
    D3DDevice->Release();
    D3DDevice = nullptr;
  }
}

void App_Direct3DRelease() {
  if (D3DApp.D3D) {
    D3DApp.D3D->Release();
    D3DApp.D3D = nullptr;
  }
}

// Each step needs the one before: Direct3D, enumeration with App_DeviceConfirmFlags as filter, a
// window only if none exists yet, the focus window, the style and rectangles read back, the
// initial settings, the timer, then the device. The first failure skips the rest, releases
// Direct3D, clears the enumeration's pointer to it and shows a must-exit box.
HRESULT App_Create(HINSTANCE instance) {
  D3DApp.D3D = Direct3DCreate9(kDirect3DVersion);
  if (!D3DApp.D3D) return App_ErrorShow(D3DAPPERR_NODIRECT3D, APP_ERROR_MUST_EXIT);

  DeviceEnum.D3D = D3DApp.D3D;
  DeviceEnum.ConfirmCallback = App_DeviceConfirmFlags;
  HRESULT hr = DeviceEnum.Enumerate();
  if (SUCCEEDED(hr) && !D3DApp.MainWindow) hr = WindowCreate(instance);
  if (SUCCEEDED(hr)) {
    if (!D3DApp.FocusWindow) D3DApp.FocusWindow = D3DApp.MainWindow;
    // The style is read back from the window, so App_WindowStyleAdjust restores this exact style
    // when full screen is left.
    if (D3DApp.MainWindow) D3DApp.WindowStyle = static_cast<unsigned>(GetWindowLongA(D3DApp.MainWindow, GWL_STYLE));
    WindowRectsRead();
    hr = App_SettingsChoose();
  }
  if (SUCCEEDED(hr)) {
    Util_Timer(TIMER_START);
    hr = App_DeviceCreate();
  }
  if (FAILED(hr)) {
    App_Direct3DRelease();
    DeviceEnum.D3D = nullptr;
    return App_ErrorShow(hr, APP_ERROR_MUST_EXIT);
  }
  App_Pause(false);
  return S_OK;
}

bool App_DeviceExists() { return D3DDevice != nullptr; }

void App_DeviceCursorShow() {
  if (D3DDevice) D3DDevice->ShowCursor(TRUE);
}

// The 0 flag asks for no immediate cursor update.
void App_DeviceCursorMove(int x, int y) {
  if (D3DDevice) D3DDevice->SetCursorPosition(x, y, 0);
}

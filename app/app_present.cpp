// While the device lives: resets, display-mode switches, render and present, statistics, and the
// engine's V-sync, anti-alias and background-colour switches.
#include "app/app_present.h"

#include <cstdio>
#include <vector>

#include "app/app_frame.h"
#include "app/device_dialog.h"
#include "app/device_recreate.h"
#include "app/frame_render.h"
#include "app/main_loop.h"
#include "audio/avi_frame.h"
#include "audio/avi_record.h"
#include "core/d3d_util.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "core/util.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"

namespace {

// When KZ.RunMode has this value and a recorder exists, each presented frame is also written to
// the recording.
constexpr int kRecordingRunMode = 10;

// Does nothing without a main window.
void WindowRectRestore(const RECT& r) {
  if (!D3DApp.MainWindow) return;
  SetWindowPos(D3DApp.MainWindow, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
}

// The code shown for a failed reset: the video-memory code when that was the cause.
HRESULT ResetFailureCode(HRESULT hr) {
  // Every other reset failure is reported with the frame's reset-failed code.
  return hr == D3DERR_OUTOFVIDEOMEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DAPPERR_RESETFAILED;
}

// Draws one frame while frames are not moving (paused by the menu).
void SingleStepOnce() {
  if (D3DApp.FrameMoving) return;
  D3DApp.SingleStep = true;
  Util_Timer(TIMER_START);
  Util_Timer(TIMER_STOP);
}

}  // namespace

// Without a device it succeeds at once. Unless a mode switch is under way (IgnoreSizeChange), the
// rectangles are reread and the back buffer follows a changed client size, e.g. a client grown
// from 1280x720 to 1600x900 gives a 1600x900 back buffer; an unchanged size leaves the parameters
// alone, so a caller's own changes (V-sync, multisampling) survive.
HRESULT App_DeviceReset() {
  if (!D3DDevice) return S_OK;
  if (!D3DApp.IgnoreSizeChange && D3DApp.MainWindow) {
    const RECT oldClient = D3DApp.ClientRect;
    GetWindowRect(D3DApp.MainWindow, &D3DApp.WindowRect);
    GetClientRect(D3DApp.MainWindow, &D3DApp.ClientRect);
    const LONG width = D3DApp.ClientRect.right - D3DApp.ClientRect.left;
    const LONG height = D3DApp.ClientRect.bottom - D3DApp.ClientRect.top;
    if (width != oldClient.right - oldClient.left || height != oldClient.bottom - oldClient.top) {
      D3DApp.PresentParams.BackBufferWidth = static_cast<UINT>(width);
      D3DApp.PresentParams.BackBufferHeight = static_cast<UINT>(height);
    }
  }
  // The flag is cleared before anything else, so any later failure leaves the objects marked as
  // not restored.
  if (D3DApp.DeviceObjectsRestored) {
    D3DApp.DeviceObjectsRestored = false;
    App_DeviceObjectsInvalidate();
  }
  // Objects of the default pool must be gone before the reset.
  if (D3DApp.TextFont) {
    D3DApp.TextFont->Release();
    D3DApp.TextFont = nullptr;
  }
  // Shaders and render targets also go before Reset, since it cannot succeed while default-pool
  // objects live; the render targets are made again once it succeeds.
  Shader_Release();
  RenderTarget_ReleaseAll();

  HRESULT hr = D3DDevice->Reset(&D3DApp.PresentParams);
  // A failed reset marks the device lost; App_RenderPresent then tests the cooperative level and
  // calls this again.
  if (FAILED(hr)) {
    D3DApp.DeviceLost = true;
    return hr;
  }
  RenderTarget_CreateAll();
  RenderTarget_DirtySet(0);
  App_BackBufferDescRead();
  App_CursorApply();
  hr = App_DeviceRestore();
  // After a failed restore the objects are invalidated again and DeviceObjectsRestored stays
  // false, so WM_PAINT draws nothing until a later reset succeeds.
  if (FAILED(hr)) {
    App_DeviceObjectsInvalidate();
    return hr;
  }
  D3DApp.DeviceObjectsRestored = true;
  SingleStepOnce();
  return S_OK;
}

HRESULT App_DeviceResetCall() { return App_DeviceReset(); }

// Returns S_OK while a mode switch ignores size changes or when the client size is unchanged.
// Otherwise the back buffer gets the new client size; App_DeviceReset then finds the rectangles
// unchanged and keeps that size. A failed reset shows a must-exit box.
HRESULT App_SizeChange() {
  if (D3DApp.IgnoreSizeChange || !D3DApp.MainWindow) return S_OK;
  const RECT oldClient = D3DApp.ClientRect;
  GetWindowRect(D3DApp.MainWindow, &D3DApp.WindowRect);
  GetClientRect(D3DApp.MainWindow, &D3DApp.ClientRect);
  const LONG width = D3DApp.ClientRect.right - D3DApp.ClientRect.left;
  const LONG height = D3DApp.ClientRect.bottom - D3DApp.ClientRect.top;
  if (width == oldClient.right - oldClient.left && height == oldClient.bottom - oldClient.top) return S_OK;
  App_Pause(true);
  D3DApp.PresentParams.BackBufferWidth = static_cast<UINT>(width);
  D3DApp.PresentParams.BackBufferHeight = static_cast<UINT>(height);
  const HRESULT hr = App_DeviceReset();
  if (FAILED(hr)) App_ErrorShow(ResetFailureCode(hr), APP_ERROR_MUST_EXIT);
  App_Pause(false);
  return hr;
}

HRESULT App_FullscreenToggle() {
  // Without a device (closing, or none could be made) there is nothing to switch.
  if (!D3DDevice) return S_OK;
  DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  // Without a setting for the other mode (no full-screen mode was found, or no windowed
  // combination) there is nothing to switch to: the device stays as it is, and the caller goes
  // on in the current mode (the menu command does not take it for a failed reset).
  if (!(D3DApp.Windowed ? s.FullscreenCombo : s.WindowedCombo)) return S_FALSE;
  // The old adapter and device type decide below whether a reset is enough; without a combination,
  // adapter 0 and HAL are assumed.
  const DEVICE_COMBO* before = s.Combo();
  const UINT oldAdapter = before ? before->AdapterOrdinal : 0;
  const D3DDEVTYPE oldType = before ? before->DeviceType : D3DDEVTYPE_HAL;
  App_Pause(true);
  // Held for the whole switch, so the WM_SIZE messages caused by the style change and the reset
  // neither force 16:9 nor reset the device again.
  D3DApp.IgnoreSizeChange = true;

  const bool entering = D3DApp.Windowed;
  // The windowed place and size, before the window becomes a full-screen popup.
  if (entering && D3DApp.MainWindow) GetWindowRect(D3DApp.MainWindow, &D3DApp.SavedWindowRect);

  D3DApp.Windowed = !D3DApp.Windowed;
  // The settings must agree with the frame's flag, since s.Combo() and App_PresentParamsBuild read
  // the settings.
  s.Windowed = D3DApp.Windowed;
  App_WindowStyleAdjust();

  HRESULT hr;
  const DEVICE_COMBO* after = s.Combo();
  // The same adapter and device type keep the device and only need new present parameters and a
  // reset; anything else needs a new device.
  if (after && after->AdapterOrdinal == oldAdapter && after->DeviceType == oldType) {
    App_PresentParamsBuild();
    hr = App_DeviceReset();
  } else {
    hr = App_DeviceRecreate();
  }
  D3DApp.IgnoreSizeChange = false;

  // Only a failed entry into full screen goes back to windowed and shows a must-exit box here; a
  // failed return to windowed just returns the code, and the menu command then shows the
  // reset-failed box.
  if (FAILED(hr)) {
    if (entering) {
      D3DApp.Windowed = true;
      s.Windowed = true;
      App_WindowStyleAdjust();
      WindowRectRestore(D3DApp.SavedWindowRect);
      App_ErrorShow(ResetFailureCode(hr), APP_ERROR_MUST_EXIT);
    }
    App_Pause(false);
    return hr;
  }
  // On leaving full screen the window gets back the place and size saved on entry.
  if (D3DApp.Windowed) WindowRectRestore(D3DApp.SavedWindowRect);
  KZ.App_WindowSizeUpdate();
  App_Pause(false);
  return S_OK;
}

// Returns E_FAIL with no box when there is no windowed combination; a failed recreate shows a
// must-exit box with its own code.
HRESULT App_WindowedForce() {
  if (D3DApp.Windowed) return S_OK;
  if (!D3DApp.DeviceSettings.WindowedCombo) return E_FAIL;
  D3DApp.Windowed = true;
  D3DApp.DeviceSettings.Windowed = true;
  App_Pause(true);
  const HRESULT hr = App_DeviceRecreate();
  if (FAILED(hr)) {
    App_ErrorShow(hr, APP_ERROR_MUST_EXIT);
    App_Pause(false);
    return hr;
  }
  // The screen size follows the new back buffer, as after a switch by the menu.
  KZ.App_WindowSizeUpdate();
  App_Pause(false);
  return S_OK;
}

HRESULT App_DeviceSelect() {
  // The dialog is shown over a window, so full screen is left first.
  if (!D3DApp.Windowed && FAILED(App_FullscreenToggle())) {
    App_ErrorShow(D3DAPPERR_RESETFAILED, APP_ERROR_MUST_EXIT);
    return E_FAIL;
  }
  CDeviceDialog dialog(&DeviceEnum, &D3DApp.DeviceSettings);
  // Returns S_OK when the dialog is cancelled, leaving the device as it was; only the dialog's
  // Settings, copied in after OK, drive the recreate.
  if (dialog.ShowDialog(D3DApp.MainWindow) != IDOK) return S_OK;

  D3DApp.DeviceSettings = dialog.Settings;
  const HRESULT hr = App_DeviceRecreate();
  if (FAILED(hr)) {
    // A full-screen choice that failed is put back to windowed, with the saved window rectangle,
    // before the must-exit box.
    if (!D3DApp.Windowed) {
      D3DApp.Windowed = true;
      D3DApp.DeviceSettings.Windowed = true;
      App_WindowStyleAdjust();
      WindowRectRestore(D3DApp.SavedWindowRect);
    }
    App_ErrorShow(hr, APP_ERROR_MUST_EXIT);
    return hr;
  }
  KZ.App_WindowSizeUpdate();
  SingleStepOnce();
  return S_OK;
}

// Nothing is drawn while a video plays or without a device.
void App_RenderPresent() {
  if (D3DApp.VideoPlaying || !D3DDevice) return;
  if (D3DApp.DeviceLost) {
    const HRESULT level = D3DDevice->TestCooperativeLevel();
    if (FAILED(level)) {
      // While the device is still lost it waits; once it can be reset, a windowed device takes the
      // desktop's current format as its back-buffer format and is reset, and drawing resumes on a
      // later call once the level test succeeds.
      if (level != D3DERR_DEVICENOTRESET) return;
      DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
      if (D3DApp.Windowed && s.WindowedAdapter && D3DApp.D3D) {
        D3DApp.D3D->GetAdapterDisplayMode(s.WindowedAdapter->AdapterOrdinal, &s.WindowedDisplayMode);
        D3DApp.PresentParams.BackBufferFormat = s.WindowedDisplayMode.Format;
      }
      App_DeviceReset();
      return;
    }
    D3DApp.DeviceLost = false;
    KZ.Log_Print("デバイスロストから復帰");
  }

  Util_Timer(TIMER_GETAPPTIME);
  const float elapsed = Util_Timer(TIMER_GETELAPSEDTIME);
  // With frames moving and no time passed since the last frame, nothing is drawn; while frames are
  // paused every call draws.
  if (elapsed == 0.0f && D3DApp.FrameMoving) return;
  D3DApp.SingleStep = false;

  RenderFrame();
  Stats_Update();

  // Only a lost device is acted on here; the next call then goes to the cooperative-level test
  // above.
  if (D3DDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
    D3DApp.DeviceLost = true;
    KZ.Log_Print("デバイスロスト発生");
  }

  if (KZ.RunMode == kRecordingRunMode && D3DApp.AviRecorder) App_AviFrameCapture();
}

// Redraws for WM_PAINT with no timer check, no statistics and no lost-device handling.
void App_Paint() {
  if (D3DApp.VideoPlaying || !D3DDevice) return;
  RenderFrame();
  D3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// Counts frames and, once more than a second has passed since the last update, computes the rate
// and rebuilds StatsText; e.g. 150 frames over 2.5 s gives 60.00 fps.
void Stats_Update() {
  D3DApp.StatsFrames += 1;
  const float now = Util_Timer(TIMER_GETABSOLUTETIME);
  if (now - D3DApp.StatsLastTime <= 1.0f) return;
  D3DApp.StatsFrameRate = static_cast<float>(D3DApp.StatsFrames) / (now - D3DApp.StatsLastTime);
  D3DApp.StatsLastTime = now;
  D3DApp.StatsFrames = 0;

  DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  const D3DFORMAT backFormat = D3DApp.BackBufferDesc.Format;
  const D3DFORMAT modeFormat = s.DisplayMode().Format;
  char formats[64];
  // One format name when the back buffer and the display mode agree, otherwise both.
  if (backFormat == modeFormat)
    std::snprintf(formats, sizeof formats, "%s", Util_FormatName(backFormat, false));
  else
    std::snprintf(formats, sizeof formats, "backbuf %s, adapter %s", Util_FormatName(backFormat, false),
                  Util_FormatName(modeFormat, false));
  char depth[40] = "";
  if (DeviceEnum.UsesDepthBuffer)
    std::snprintf(depth, sizeof depth, " (%s)", Util_FormatName(s.DepthStencilFormat(), false));
  char multisample[40] = "";
  const int type = static_cast<int>(s.MultiSampleType());
  // For 2 to 16 samples the type's value is the sample count, so 4 samples prints " (4x
  // Multisample)"; other types add nothing.
  if (type == D3DMULTISAMPLE_NONMASKABLE)
    std::snprintf(multisample, sizeof multisample, " (Nonmaskable Multisample)");
  else if (type >= static_cast<int>(D3DMULTISAMPLE_2_SAMPLES) && type <= static_cast<int>(D3DMULTISAMPLE_16_SAMPLES))
    std::snprintf(multisample, sizeof multisample, " (%dx Multisample)", type);
  // Cut to the 89 characters the text holds.
  std::snprintf(D3DApp.StatsText, sizeof D3DApp.StatsText, "%.02f fps (%dx%d), %s%s%s", D3DApp.StatsFrameRate,
                static_cast<int>(D3DApp.BackBufferDesc.Width), static_cast<int>(D3DApp.BackBufferDesc.Height), formats,
                depth, multisample);
}

// A plainer fill of the present parameters: no back-buffer count, format or depth settings, and
// 4-sample multisampling only when windowed with anti-aliasing on and a skinning level of 1 or
// more. ScreenWidth and ScreenHeight follow the chosen back buffer.
void App_PresentParamsSimple() {
  D3DPRESENT_PARAMETERS& p = D3DApp.PresentParams;
  p = D3DPRESENT_PARAMETERS{};
  p.Windowed = D3DApp.Windowed;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  const bool multisample = KZ.AntiAlias && KZ.SkinningLevel >= 1 && D3DApp.Windowed;
  p.MultiSampleType = multisample ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
  if (D3DApp.Windowed || multisample) {
    RECT client{};
    if (D3DApp.MainWindow) GetClientRect(D3DApp.MainWindow, &client);
    p.BackBufferWidth = static_cast<UINT>(client.right - client.left);
    p.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
  } else {
    // Full screen uses a fixed 640x480 back buffer.
    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
  }
  ScreenWidth = static_cast<int>(p.BackBufferWidth);
  ScreenHeight = static_cast<int>(p.BackBufferHeight);
}

namespace {
// The recording whose frame capture is running, and the one whose failure was logged: a folder
// that cannot be written logs once per recording, not once per frame.
const AVI_WRITER* CaptureRunning = nullptr;
const AVI_WRITER* CaptureFailureLogged = nullptr;

// False when the failure of a save is not to be logged again.
bool SaveFailureLogs() {
  // Outside a capture every failure is logged; during one, only the first failure for each
  // recorder.
  if (!CaptureRunning) return true;
  if (CaptureFailureLogged == CaptureRunning) return false;
  CaptureFailureLogged = CaptureRunning;
  return true;
}
}  // namespace

// Saves the back buffer as avi.bmp in the program folder, reads it back and copies its pixels into
// the recorder's frame bits before a frame is written. CaptureRunning is set only around the save,
// so only its failures are held to one log per recorder.
void App_AviFrameCapture() {
  AVI_WRITER* writer = D3DApp.AviRecorder;
  if (!writer) return;
  CaptureRunning = writer;
  KZ.Screen_Save("avi.bmp");
  CaptureRunning = nullptr;
  char path[512];
  const int length = std::snprintf(path, sizeof path, "%s\\%s", KZ.ProgramFolder, "avi.bmp");
  int width = 0, height = 0;
  std::vector<uint32_t> image;
  if (length > 0 && static_cast<size_t>(length) < sizeof path && Bmp_Read(path, &width, &height, &image))
    AVI_FrameCopy(AVI_WriterBits(writer), image.data(), width, height);
  // Without an image the previous frame is written again.
  AVI_WriteFrame(writer);
}

namespace KZ_Lib {

// Windowed with a device, the interval changes and the device is reset at once; otherwise the
// setting is only stored, and the next App_PresentParamsBuild forces immediate presentation when
// it is off. Time_Reset follows either way.
void LIBRARY::V_SyncSet(bool on) {
  if (D3DApp.Windowed && D3DDevice) {
    D3DApp.PresentParams.PresentationInterval = on ? D3DPRESENT_INTERVAL_ONE
                                                   : static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE);
    App_DeviceReset();
  }
  SysState.VSync = on;
  Log_Print(on ? "垂直同期を待つ KZ.V_SyncSet()" : "垂直同期を待たない KZ.V_SyncSet()");
  Time_Reset();
}

bool LIBRARY::V_SyncGet() { return SysState.VSync; }

// Anti-aliasing can be turned on only windowed and only when MultiSample4 is set; full screen
// always turns it off without a reset.
void LIBRARY::AntiAliasSet(bool on) {
  if (D3DApp.Windowed) {
    auto apply = [](bool multisample) {
      const D3DMULTISAMPLE_TYPE type = multisample ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
      D3DApp.PresentParams.MultiSampleType = type;
      D3DApp.PresentParams.MultiSampleQuality = 0;
      // The windowed settings are written along with the present parameters, so a later
      // App_PresentParamsBuild keeps the choice.
      D3DApp.DeviceSettings.WindowedMultiSampleType = type;
      D3DApp.DeviceSettings.WindowedMultiSampleQuality = 0;
      return App_DeviceReset();
    };
    AntiAlias = on && MultiSample4;
    // When the reset with 4 samples fails, a second reset without multisampling follows.
    if (FAILED(apply(AntiAlias)) && AntiAlias) {
      // The device does not take 4 samples after all: go on without.
      AntiAlias = false;
      apply(false);
    }
  } else {
    AntiAlias = false;
  }
  Log_Print(AntiAlias ? "アンチエイリアス ON" : "アンチエイリアス OFF");
}

void LIBRARY::BackColorSet(int red, int green, int blue) {
  BackColor[0] = red;
  BackColor[1] = green;
  BackColor[2] = blue;
}

void LIBRARY::Screen_Save(const char* name) { Screen_SaveRect(name, 0, 0, 0, 0); }

// A rectangle of all zeros saves the whole back buffer, any other only that part. A path too long
// for 512 bytes is logged and nothing is saved; without a device nothing is saved or logged.
void LIBRARY::Screen_SaveRect(const char* name, int left, int top, int right, int bottom) {
  if (!name) return;
  char path[512];
  const int length = std::snprintf(path, sizeof path, "%s\\%s", ProgramFolder, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
    Log_Print("*** ERROR *** KZ.Screen_Save() %s", name);
    return;
  }
  if (!D3DDevice) return;
  IDirect3DSurface9* back = nullptr;
  if (FAILED(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) {
    if (SaveFailureLogs()) Log_Print("*** ERROR *** KZ.Screen_Save() %s", path);
    return;
  }
  const RECT rect{left, top, right, bottom};
  const bool whole = left == 0 && top == 0 && right == 0 && bottom == 0;
  if (FAILED(D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, back, nullptr, whole ? nullptr : &rect)) && SaveFailureLogs())
    Log_Print("*** ERROR *** KZ.Screen_Save() %s", path);
  // The back-buffer description is refreshed from the surface just read.
  back->GetDesc(&D3DApp.BackBufferDesc);
  back->Release();
}

}  // namespace KZ_Lib

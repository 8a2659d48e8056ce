// Engine initialisation: LibInit and its helpers.
#include "app/lib_init.h"

#include <win32_dialog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/app_frame.h"
#include "app/main_loop.h"
#include "audio/bgm.h"
#include "audio/media.h"
#include "audio/sound.h"
#include "core/d3dapp.h"
#include "core/device_enum.h"
#include "core/files.h"
#include "core/kz.h"
#include "core/log.h"
#include "core/util.h"
#include "render/npatch.h"
#include "render/shadow.h"
#include "render/text_queue.h"
#include "render/texture.h"
#include "render/texture_font.h"
#include "scene/kzv_movie.h"

namespace {

// The size of the module-path buffer and of each folder buffer that LibInit_FoldersBuild fills; a
// module path of this length or more is refused.
constexpr int kFolderSize = 256;
// Bytes of the zero-filled staging buffer per polygon: with PolygonMax 1000 the buffer is 240000
// bytes.
constexpr int kStagingBytesPerPolygon = 240;

// The shader-model thresholds 1.0 to 4.0 that a version reaches.
int16_t MajorVersionLevel(DWORD version) {
  // The major version sits in bits 8 to 15 of a Direct3D shader version, so 0xFFFE0300 gives 3;
  // the clamp keeps the result a valid index into SkinningLevelSet's five-entry table.
  const int major = static_cast<int>((version >> 8) & 0xFF);
  return static_cast<int16_t>(std::clamp(major, 0, 4));
}

// Reads D3DApp.Caps, so LibInit runs it after App_Create and before SkinningLevelSet, which uses
// the vertex shader level stored here.
void CapabilitiesRead() {
  const D3DCAPS9& caps = D3DApp.Caps;
  KZ.MaxVertexBlendMatrices = static_cast<int32_t>(caps.MaxVertexBlendMatrices);
  KZ.MaxVertexBlendMatrixIndex = static_cast<int32_t>(caps.MaxVertexBlendMatrixIndex);
  KZ.MaxPrimitiveCount = static_cast<int32_t>(caps.MaxPrimitiveCount);
  KZ.MaxVertexIndex = static_cast<int32_t>(caps.MaxVertexIndex);
  KZ.VertexShaderVersion = MajorVersionLevel(caps.VertexShaderVersion);
  KZ.PixelShaderVersion = MajorVersionLevel(caps.PixelShaderVersion);
}

// The skinning level and whether anti-aliasing is asked for, from the device that was created: a
// reference device keeps level 0 without anti-aliasing.
bool SkinningLevelSet() {
  // Level 0 is set first, so the early return below leaves it at 0.
  KZ.SkinningLevel = 0;
  const DEVICE_COMBO* combo = D3DApp.DeviceSettings.Combo();
  if ((combo && combo->DeviceType == D3DDEVTYPE_REF) || D3DApp.Caps.MaxVertexBlendMatrices < 1) return false;
  KZ.SkinningLevel = 1;
  const int vs = KZ.VertexShaderVersion;
  // With blend matrices but no vertex shaders the level stays 1, and anti-aliasing is not
  // requested.
  if (vs < 1) return false;
  static constexpr int16_t kLevels[] = {0, 3, 5, 6, 8};
  // The clamp in MajorVersionLevel keeps vs within 1 to 4 here: vs 2 gives level 5, and vs 4 gives
  // level 8.
  KZ.SkinningLevel = kLevels[vs];
  return true;
}

void BuffersAllocate() {
  // Freeing first lets a repeated call replace the buffers; on the first call both pointers are
  // null, and free does nothing with them.
  std::free(D3DApp.FaceWork);
  std::free(D3DApp.VertexWork);
  // Three floats per polygon: PolygonMax 1000 gives 3000 zeroed floats; LibInit sets VertexMax to
  // 4 × PolygonMax before this call.
  D3DApp.FaceWork = static_cast<float*>(std::calloc(static_cast<size_t>(PolygonMax), 3 * sizeof(float)));
  D3DApp.VertexWork = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(VertexMax), sizeof(uint32_t)));
  D3DApp.BufferPolygonMax = PolygonMax;
}

}  // namespace

double LibVersion() { return 2021.013; }

char* LibVersionString() {
  // Sixteen bytes hold "2021.0130" and its terminator; LibInit frees the text with delete[] right
  // after logging it.
  char* text = new char[16];
  std::snprintf(text, 16, "%4.4lf", LibVersion());
  return text;
}

// Win32s gives 1 and the 9x line gives 2. NT up to major 4 gives 3, and 5.0 gives 4, 5.x gives 5.
// Higher majors are told apart by minor alone: 0 gives 6, 1 gives 7, any other 8.
int OS_VersionCode(unsigned platformId, unsigned major, unsigned minor) {
  switch (platformId) {
    case VER_PLATFORM_WIN32s: return 1;
    case VER_PLATFORM_WIN32_WINDOWS: return 2;
    case VER_PLATFORM_WIN32_NT:
      if (major <= 4) return 3;
      if (major == 5) return minor == 0 ? 4 : 5;
      if (minor == 0) return 6;
      return minor == 1 ? 7 : 8;
    default: return 0;
  }
}

int OS_VersionGet() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query gives 0, the same code as an unknown platform.
  if (!GetVersionExA(&info)) return 0;
  return OS_VersionCode(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

void VideoMemoryGet(int* total, int* free, int* used) {
  if (total) *total = 0;
  if (free) *free = 0;
  if (used) *used = 0;
}

bool LibInit_FoldersBuild(const char* modulePath, unsigned modulePathLength, char* programFolder, char* dataFolder) {
  // Both outputs are emptied first, so every false return leaves them empty.
  programFolder[0] = dataFolder[0] = '\0';
  // GetModuleFileNameA returns 0 on failure and the full buffer size when it cuts the path short,
  // so both cases are refused here.
  if (!modulePath || modulePathLength == 0 || modulePathLength >= kFolderSize) return false;
  const char* cut = std::strrchr(modulePath, '\\');
  // "C:\\Game\\app.exe" gives the program folder "C:\\Game" and the data folder "C:\\Game\\Data".
  // Without any backslash the program folder is empty and the data folder is "\\Data".
  const size_t length = cut ? static_cast<size_t>(cut - modulePath) : 0;
  char program[kFolderSize];
  std::memcpy(program, modulePath, length);
  program[length] = '\0';
  char data[kFolderSize];
  const int n = std::snprintf(data, sizeof data, "%s\\Data", program);
  // snprintf returns the length it wanted to write, so n of 256 or more means the five added
  // characters did not fit.
  if (n < 0 || n >= kFolderSize) return false;
  // length + 1 and n + 1 copy the terminators, and both are below 256.
  std::memcpy(programFolder, program, length + 1);
  std::memcpy(dataFolder, data, static_cast<size_t>(n) + 1);
  return true;
}

namespace KZ_Lib {

bool LIBRARY::LibInit(HINSTANCE instance) {
  char* version = LibVersionString();
  Log_Print("KZライブラリ %s", version);
  delete[] version;

  OsCode = OS_VersionGet();
  Loading = false;

  D3DApp.D3D = nullptr;
  D3DDevice = nullptr;
  D3DApp.MainWindow = nullptr;
  D3DApp.FocusWindow = nullptr;
  D3DApp.Menu = nullptr;
  D3DApp.Windowed = true;
  D3DApp.Active = 0;
  D3DApp.DeviceLost = false;
  D3DApp.IgnoreSizeChange = false;
  D3DApp.DeviceObjectsCreated = false;
  D3DApp.DeviceObjectsRestored = false;
  D3DApp.BehaviourFlags = 0;
  D3DApp.FrameMoving = true;
  D3DApp.SingleStep = false;
  D3DApp.StatsFrameRate = 0.0f;
  D3DApp.DeviceText[0] = '\0';
  D3DApp.StatsText[0] = '\0';
  D3DApp.ShowCursorFullscreen = false;
  D3DApp.StartFullscreen = false;
  // Adds one pause level, so the application starts inactive until a matching App_Pause(false).
  App_Pause(true);
  D3DApp.ClipCursorFullscreen = true;

  // Any earlier font is deleted before the new one is made.
  App_FontDelete();
  D3DApp.TextureFont = new CTextureFont("Arial", 12, 1);

  CpuInfo.CPU_Detect();

  MonitorWidth = GetSystemMetrics(SM_CXSCREEN);
  MonitorHeight = GetSystemMetrics(SM_CYSCREEN);
  Log_Print("モニター %d×%d", MonitorWidth, MonitorHeight);

  // A requested 1920×1080 on a 1280×1024 monitor becomes 1280×1024; App_WindowSizeUpdate later
  // replaces it with the real back-buffer size.
  ScreenWidth = std::min(ScreenWidth, MonitorWidth);
  ScreenHeight = std::min(ScreenHeight, MonitorHeight);
  D3DApp.CreationWidth = ScreenWidth;
  D3DApp.CreationHeight = ScreenHeight;

  InitCommonControls();
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  // This must come before BuffersAllocate and the staging buffer, which are both sized from
  // PolygonMax.
  PolygonMax = LibOption.PolygonMaxOption;
  VertexMax = 4 * PolygonMax;
  BuffersAllocate();

  DeviceEnum.UsesDepthBuffer = true;
  // The stencil option raises the minimum depth and stencil bits the enumeration accepts; they are
  // set before App_Create.
  if (LibOption.Stencil) {
    DeviceEnum.MinDepthBits = 16;
    DeviceEnum.MinStencilBits = 4;
  }

  if (FAILED(App_Create(instance))) return false;

  if (File_Exists("KZ.Lib") || File_Exists("KZ.LibDebug")) Dir_Change("../");

  char modulePath[kFolderSize];
  const DWORD moduleLength = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  if (!LibInit_FoldersBuild(modulePath, moduleLength, ProgramFolder, DataFolder)) {
    // Every data path starts from the data folder: without it the engine cannot start.
    Log_Print("*** ERROR *** KZ.LibInit() program folder too long: %s", modulePath);
    if (D3DApp.MainWindow) SendMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
    return false;
  }
  // From here on, relative paths such as the null texture resolve under the data folder.
  Dir_Change(DataFolder);

  Texture_NullLoad();

  ADAPTER_INFO* adapter = D3DApp.DeviceSettings.Adapter();
  // With no adapter the text is empty; Str_CopyN bounds the copy by AdapterText's size.
  Str_CopyN(AdapterText, adapter ? adapter->Identifier.Description : "", sizeof AdapterText);
  Log_Print("%s", AdapterText);

  CapabilitiesRead();
  // Kept until AntiAliasSet, which runs only after the 4-sample support has been checked.
  const bool antiAliasRequest = SkinningLevelSet();

  MainWindowCopy = D3DApp.MainWindow;
  Instance = instance;
  Model3AllocFull = 0;
  RunMode = 5;
  Movie.State = 0;
  Ambient[0] = Ambient[1] = Ambient[2] = 0.125f;
  TextSize = 1.0f;
  BackColor[0] = BackColor[1] = BackColor[2] = 0;
  LightFlag = 1;
  MovieFrameStep = 1;

  NPatch_TablesInit();
  // Asks winmm for 1 ms timer resolution.
  timeBeginPeriod(1);

  if (!D3DApp.FocusWindow) D3DApp.FocusWindow = D3DApp.MainWindow;
  if (D3DApp.MainWindow) {
    D3DApp.WindowStyle = static_cast<unsigned>(GetWindowLongA(D3DApp.MainWindow, GWL_STYLE));
    GetWindowRect(D3DApp.MainWindow, &D3DApp.WindowRect);
    GetClientRect(D3DApp.MainWindow, &D3DApp.ClientRect);
  }

  // Allocated only when absent, unlike the work buffers, which BuffersAllocate replaces.
  if (!D3DApp.StagingBuffer)
    D3DApp.StagingBuffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(PolygonMax), kStagingBytesPerPolygon));

  BGM_Init();
  Sound_Init();

  App_WindowSizeUpdate();

  // 4 samples as AntiAliasSet applies them: on a windowed back buffer of the desktop format,
  // together with the windowed depth-stencil format.
  D3DDISPLAYMODE desktop{};
  // Without D3D the mode stays zeroed, but MultiSample4 is then false anyway.
  if (D3DApp.D3D) D3DApp.D3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
  MultiSample4 = D3DApp.D3D &&
                 SUCCEEDED(D3DApp.D3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktop.Format,
                                                                  TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr));
  const D3DFORMAT depth = D3DApp.DeviceSettings.WindowedDepthStencilFormat;
  // The depth-stencil format must pass the same 4-sample check when a depth buffer is used and its
  // format is known; both checks must succeed.
  if (MultiSample4 && DeviceEnum.UsesDepthBuffer && depth != D3DFMT_UNKNOWN)
    MultiSample4 = SUCCEEDED(D3DApp.D3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, depth, TRUE,
                                                                    D3DMULTISAMPLE_4_SAMPLES, nullptr));
  Log_Print(MultiSample4 ? "アンチエイリアス 対応( 4 Sample )" : "アンチエイリアス 未対応( 4 Sample )");

  AntiAliasSet(antiAliasRequest);

  Font_Create(1.0f);

  if (LibOption.Toon) Texture_ToonLoad();

  // Opaque black is cleared and presented once, so the window shows black before the first frame.
  if (D3DDevice) {
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    D3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }

  Fade_In(0.03f);

  Util_Timer(TIMER_START);
  // Ready is set only after everything above has run.
  D3DApp.Ready = 1;
  Time_Reset();

  Log_Print("KZ.LibInit() 初期化 終了");
  Log_Print("-----------------------------------------------------------------------");
  return true;
}

void LIBRARY::App_WindowSizeUpdate() {
  // Without a device nothing changes, and ScreenWidth and ScreenHeight keep the clamped request.
  if (!D3DDevice) return;
  App_BackBufferDescRead();
  ScreenWidth = static_cast<int>(D3DApp.BackBufferDesc.Width);
  ScreenHeight = static_cast<int>(D3DApp.BackBufferDesc.Height);
  Log_Print("WindowSize %d×%d", ScreenWidth, ScreenHeight);
  Shadow_QuadSet();
  // The media window is stretched over the whole new client size.
  if (D3DApp.MediaWindow) MoveWindow(D3DApp.MediaWindow, 0, 0, ScreenWidth, ScreenHeight, TRUE);
}

}  // namespace KZ_Lib

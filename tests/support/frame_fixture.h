// The application frame on the recording device: a scripted Direct3D object, captured message
// boxes and log lines, and the engine's frame state put back to its start values around each test.
#pragma once

#include <d3d9_test.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <win32_test.h>
#include <win32_ui_test.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_frame.h"
#include "app/app_present.h"
#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "core/device_enum.h"
#include "core/kz.h"
#include "core/log.h"
#include "render/texture_font.h"
#include "support/log_sink.h"
#include "support/settable_game_hooks.h"

class FrameTest : public ::testing::Test {
 protected:
  static inline std::vector<std::string> boxes;
  static inline uint64_t nowNs = 0;
  static uint64_t Now() { return nowNs; }
  static void Advance(double seconds) { nowNs += static_cast<uint64_t>(seconds * 1e9); }

  static int CaptureBox(HWND, const char* text, const char* caption, UINT) {
    boxes.push_back(text ? text : "");
    return IDOK;
  }

  void SetUp() override {
    char cwd[1024];
    savedFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    Win32_UiReset();
    TestHooks::Clear();
    nowNs = 1000000000000ull;
    Win32_ClockOverride(&Now);
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
    boxes.clear();
    Win32_MessageBoxCapture(&CaptureBox);
    EngineReset();
    // LibInit makes the folder Data beside the program current.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Data",
                                        ignored);
  }

  void TearDown() override {
    if (D3DApp.MainWindow) SendMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
    EngineReset();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    TestHooks::Clear();
    D3D9_FactoryOverride(nullptr);
    D3D9_RecordingReset();
    Win32_MessageBoxCapture(nullptr);
    Win32_ClockOverride(nullptr);
    Win32_UiReset();
    if (chdir(savedFolder.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << savedFolder;
  }

  // Every value the frame keeps, back to its start: device and Direct3D object released, buffers
  // freed, enumeration emptied, KZ's frame values as constructed.
  static void EngineReset() {
    App_DeviceRelease();
    App_Direct3DRelease();
    App_FontDelete();
    std::free(D3DApp.FaceWork);
    std::free(D3DApp.VertexWork);
    std::free(D3DApp.StagingBuffer);
    if (D3DApp.TextFontHandle) DeleteObject(D3DApp.TextFontHandle);  // the screen font's GDI font
    D3DApp = D3DAPP_STATE{};
    MainWindowCopy = nullptr;
    DeviceEnum.Clear();
    DeviceEnum.D3D = nullptr;
    DeviceEnum.ConfirmCallback = nullptr;
    DeviceEnum.MinFullscreenWidth = 640;
    DeviceEnum.MinFullscreenHeight = 480;
    DeviceEnum.MinColorChannelBits = 5;
    DeviceEnum.MinAlphaChannelBits = 0;
    DeviceEnum.MinDepthBits = 15;
    DeviceEnum.MinStencilBits = 0;
    DeviceEnum.UsesDepthBuffer = false;
    DeviceEnum.UsesMixedVertexProcessing = false;
    DeviceEnum.RequiresWindowed = false;
    DeviceEnum.RequiresFullscreen = false;
    while (!App_IsActive()) App_Pause(false);
    LibOption = KZ_Lib::LIB_OPTION{};
    PolygonMax = 65000;
    VertexMax = 4 * PolygonMax;
    ScreenWidth = 1280;
    ScreenHeight = 720;
    KZ.ScreenScaling = 1;
    KZ.AntiAlias = false;
    KZ.MultiSample4 = false;
    KZ.SkinningLevel = 0;
    KZ.RunMode = 5;
    SysState.VSync = true;
    SysState.ResetTiming = true;
    SysState.FrameRate = 60;
    SysState.Speed = 1.0f;
    SysState.ScaleTicks = true;
    const float eye[3] = {0.0f, 0.0f, -15.0f}, target[3] = {}, up[3] = {0.0f, 1.0f, 0.0f};
    std::memcpy(SysState.CameraEye, eye, sizeof eye);
    std::memcpy(SysState.CameraTarget, target, sizeof target);
    std::memcpy(SysState.CameraUp, up, sizeof up);
  }

  // The adapter of the recording device as scripted by the test.
  static D3D9ScriptAdapter& Adapter(size_t index = 0) { return D3D9_RecordingScript().adapters.at(index); }

  // Runs App_Create the way LibInit prepares it: the enumeration uses a depth buffer, the window
  // is made for creationWidth x creationHeight.
  static HRESULT Create(int creationWidth = 1280, int creationHeight = 720) {
    DeviceEnum.UsesDepthBuffer = true;
    D3DApp.CreationWidth = creationWidth;
    D3DApp.CreationHeight = creationHeight;
    D3DApp.ClipCursorFullscreen = true;
    return App_Create(nullptr);
  }

  static std::vector<std::string> Calls(const char* prefix) { return D3D9_RecordedCallTexts(prefix); }

  static int CountCalls(const char* prefix) { return static_cast<int>(Calls(prefix).size()); }

  // The recorded calls whose text starts with start ("Clear(0, 0x3").
  static int CountTexts(const std::string& start) {
    int n = 0;
    for (const std::string& t : D3D9_RecordedCallTexts()) n += t.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  }

  static RECT WindowRect() {
    RECT r{};
    GetWindowRect(D3DApp.MainWindow, &r);
    return r;
  }

  static RECT ClientRect() {
    RECT r{};
    GetClientRect(D3DApp.MainWindow, &r);
    return r;
  }

  std::string savedFolder;
};

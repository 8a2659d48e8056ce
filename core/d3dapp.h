// The Direct3D application frame's state: one record of plain values, in the frame's order.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include "core/device_enum.h"

class AVI_WRITER;
class CTextureFont;

struct D3DAPP_STATE {
  // Refreshed after every device creation, reset and window-size update.
  D3DSURFACE_DESC BackBufferDesc{};
  // The D3DX text font of the text queue; released before every device reset.
  ID3DXFont* TextFont = nullptr;
  HFONT TextFontHandle = nullptr;
  int TextFontSize = 0;
  HINSTANCE Instance = nullptr;
  int LoopFlag = 0;
  float* FaceWork = nullptr;       // PolygonMax entries of three floats
  uint32_t* VertexWork = nullptr;  // VertexMax entries
  HWND MediaWindow = nullptr;
  bool MediaLoop = false;
  bool VideoPlaying = false;  // nothing is rendered or presented while a video plays
  bool Windowed = true;
  bool DeviceLost = false;
  uint8_t* StagingBuffer = nullptr;  // PolygonMax x 240 bytes
  char MediaFile[256] = {};
  AVI_WRITER* AviRecorder = nullptr;  // non-null while recording
  RECT SavedWindowRect{};
  int StopwatchStarted = 0;
  int StopwatchElapsed = 0;  // milliseconds
  int StopwatchStart = 0;    // milliseconds of timeGetTime
  float TickAccumulator = 0.0f;
  float FramesPerSecond = 0.0f;
  float MeterLastTime = 0.0f;  // seconds of timeGetTime
  int MeterFrames = 0;
  int FramesPerSecondWhole = 0;
  int Active = 0;  // 1 while the pause count is 0
  int Ready = 0;   // 1 once LibInit has finished
  bool IgnoreSizeChange = false;
  bool DeviceObjectsCreated = false;
  DEVICE_SETTINGS DeviceSettings;
  bool DeviceObjectsRestored = false;
  bool FrameMoving = true;
  bool SingleStep = false;
  bool ShowCursorFullscreen = false;
  D3DPRESENT_PARAMETERS PresentParams{};
  HWND FocusWindow = nullptr;
  HMENU Menu = nullptr;
  IDirect3D9* D3D = nullptr;
  unsigned BehaviourFlags = 0;
  D3DCAPS9 Caps{};
  unsigned WindowStyle = 0;
  RECT WindowRect{};
  RECT ClientRect{};
  float StatsFrameRate = 0.0f;
  char DeviceText[90] = {};
  bool ClipCursorFullscreen = true;
  bool StartFullscreen = false;
  int CreationWidth = 0;
  char StatsText[90] = {};
  int CreationHeight = 0;
  HWND MainWindow = nullptr;
  CTextureFont* TextureFont = nullptr;
  // The device enumeration is the static object DeviceEnum (core/device_enum.h): it has a
  // destructor, so it is built in the program's order of static objects.

  // Kept beside the record: whether a must-exit error box has been shown (later boxes are not),
  // the statistics' frame counter and time of its last update, and the polygon limit the work
  // buffers were sized for by LibInit (0 before).
  bool MustExitShown = false;
  int StatsFrames = 0;
  float StatsLastTime = 0.0f;
  int BufferPolygonMax = 0;
};

extern D3DAPP_STATE D3DApp;
// The Direct3D device; null until the application frame has created it.
extern IDirect3DDevice9* D3DDevice;

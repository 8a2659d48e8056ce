// The Direct3D application frame's state: one record of plain values, in the frame's order.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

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
  // The chosen device settings (DeviceSettings) come here.
  bool DeviceObjectsRestored = false;
  bool FrameMoving = true;
  bool SingleStep = false;
  bool ShowCursorFullscreen = false;
  // The present parameters come here.
  HWND FocusWindow = nullptr;
  HMENU Menu = nullptr;
  // The Direct3D object comes here.
  unsigned BehaviourFlags = 0;
  // The device capabilities come here.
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
  // The device enumeration (CDeviceEnum) comes here.
};

extern D3DAPP_STATE D3DApp;

struct IDirect3DDevice9;
// The Direct3D device; null until the application frame has created it.
extern IDirect3DDevice9* D3DDevice;

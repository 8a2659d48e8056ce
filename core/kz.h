// The engine's global records: the front object KZ, the system object SysState and the option
// block LibOption. Each has exactly one instance, defined in app/engine_objects.inc.
//
// Include order of the engine folders, lowest first: core, models, render, scene, audio. A file
// includes only its own folder and the folders below it; a call that goes up (the model store into
// the renderer, the text flush into the movie) is declared in a small header of the calling
// folder and defined above it. Only core's drivers (start-up, main loop, frame, present, message
// procedure, the front object's members and app/engine_objects.inc) include every folder.
#pragma once

#include <d3dx9.h>
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/loader_record.h"
#include "core/slot_table.h"

struct IMAGE_SLOT;
struct KZL_LAYOUT;
struct OBJ2_DATA;
struct OBJ2_DRAW;

namespace KZ_Lib {

class ThreadPool;
struct MODEL3_DATA;
struct MODEL3_STATE;
class CHARA_OBJECT;
struct EFFECT_DATA;
struct EFFECT_INSTANCE;
struct PARTICLE_LIST;

// Mouse buttons, cursor and the press and release positions per button, in client pixels.
struct MOUSE_STATE {
  int left, middle, right;
  int x, y;
  int leftUpX, leftUpY;
  int leftDownX, leftDownY;
  int middleUpX, middleUpY;
  int middleDownX, middleDownY;
  int rightUpX, rightUpY;
  int rightDownX, rightDownY;
};

struct CPU_INFO {
  uint16_t processors;
  uint16_t logicalProcessors;
  void CPU_Detect();
};

struct POST_EFFECT_PARAMS {
  int technique;
  float bloom_power;
  float op[3];
};

class LIBRARY {
 public:
  LIBRARY();
  ~LIBRARY() = default;

  // ---- Log and message boxes (core/log.cpp) ----
  void Log_Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Log_Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Log_Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Log_Verbose(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int MsgBox(const char* text);

  // ---- Math helpers (core/math.cpp) ----
  // Row-vector matrices as on Direct3D; angles in degrees. Matrices taken by value may be the
  // output as well.
  void Matrix_Copy(D3DXMATRIX* out, const D3DXMATRIX& m);
  void Matrix_Identity(D3DXMATRIX* out);
  void Matrix_Multiply(D3DXMATRIX* out, D3DXMATRIX a, D3DXMATRIX b);
  void Matrix_Translation(D3DXMATRIX* out, float x, float y, float z);
  void Matrix_Scaling(D3DXMATRIX* out, float sx, float sy, float sz);
  void Matrix_RotationX(D3DXMATRIX* out, float degrees);
  void Matrix_RotationY(D3DXMATRIX* out, float degrees);
  void Matrix_RotationZ(D3DXMATRIX* out, float degrees);
  // Scaling x RotationX(angle2) x RotationY(angle1) x RotationZ(-angle3) x Translation.
  void Matrix_World(D3DXMATRIX* out, float x, float y, float z, float angle1, float angle2, float angle3, float sx,
                    float sy, float sz);
  void Matrix_Inverse(D3DXMATRIX* out, D3DXMATRIX m);
  void Matrix_ShadowFlatten(D3DXMATRIX* out, float lx, float ly, float lz);
  void Matrix_Set(D3DXMATRIX* out, float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                  float m13, float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);
  void Matrix_RowSet(D3DXMATRIX* out, int row, float a, float b, float c, float d);
  void Vec3_TransformPoint(D3DXVECTOR3* out, float x, float y, float z, const D3DXMATRIX& m);

  float Vec3_Dot(float ax, float ay, float az, float bx, float by, float bz);
  void Vec3_Cross(D3DXVECTOR3* out, float ax, float ay, float az, float bx, float by, float bz);
  void Vec3_Normalize(D3DXVECTOR3* v);
  void Vec3_Add(D3DXVECTOR3* v, float x, float y, float z);
  void Vec3_Sub(D3DXVECTOR3* v, float x, float y, float z);

  void Quat_Identity(D3DXQUATERNION* out);
  void Quat_FromAxisAngle(D3DXQUATERNION* out, float x, float y, float z, float degrees);
  void Quat_FromAxisRadians(D3DXQUATERNION* out, float x, float y, float z, float radians);
  void Quat_ToAxisAngle(D3DXVECTOR3* axis, float* degrees, float x, float y, float z, float w);
  void Quat_Inverse(D3DXQUATERNION* out, float x, float y, float z, float w);
  void Quat_Normalize(D3DXQUATERNION* q);
  // q := normalise(q * r), the Hamilton product with q on the left.
  void Quat_Multiply(D3DXQUATERNION* q, D3DXQUATERNION r);
  void Quat_MulVector(float* ox, float* oy, float* oz, float* ow, const D3DXQUATERNION& q, float vx, float vy,
                      float vz);
  void Quat_ToMatrix(D3DXMATRIX* out, float x, float y, float z, float w);
  void Quat_FromMatrix(D3DXQUATERNION* out, D3DXMATRIX m);
  void Quat_WorldMatrix(D3DXMATRIX* out, float x, float y, float z, const D3DXQUATERNION& q, float sx, float sy,
                        float sz);
  void Quat_Slerp(D3DXQUATERNION* out, D3DXQUATERNION q1, D3DXQUATERNION q2, float t);
  void Quat_Empty();

  float Spline_CatmullRom(float p0, float p1, float p2, float p3, float t);
  // Sets Matrix_World of the position, angles (the third one turned the device's way) and scale as
  // the device's first world transform.
  void Device_WorldSet(float x, float y, float z, float angle1, float angle2, float angle3, float sx, float sy,
                       float sz);
  int Rand(int n);
  float RandF(float x);

  // ---- Main loop and timing (app/main_loop.cpp, core/timing.cpp) ----
  // Runs until WM_QUIT is retrieved: pumps messages, runs one to five fixed ticks per pass by an
  // accumulator of owed ticks, then the per-frame updates and the draw.
  void MainLoop();
  // The next pass takes its time base anew with zero elapsed time, so it runs exactly one tick.
  void Time_Reset();
  void Time_FrameRateSet(int ticksPerSecond);
  int Time_FrameRateGet();
  void Time_ScaleSet(bool scale);
  bool Time_ScaleGet();
  void Time_SpeedSet(float speed);
  float Time_SpeedGet();
  void Time_AuxFlagSet(bool flag);
  bool Time_AuxFlagGet();
  double Time_UpdateGet();  // seconds of the last per-frame update phase
  double Time_DrawGet();    // seconds of the last draw phase
  void Loop_FlagSet(int flag);
  int Loop_FlagGet();
  bool Loop_FlagCheck();  // true while the loop flag is 0
  void Fade_In(float speed);
  void Fade_Out(float speed);
  void Fade_Set(float level);
  int FPS_Get();  // whole frames per second of the last completed meter second
  void Loop_Draw();
  void Stopwatch_Update();
  void Stopwatch_StartedSet(int started);
  // Whole 16.666 ms steps in *milliseconds (at least one), which keeps the remainder.
  int Time_StepCount(double* milliseconds);

  // ---- Input (core/input.cpp) ----
  // Once per tick: key edges 1 (pressed) become 2 (held), 3 (released) become 0 (up).
  void Key_EdgeStep();

  // ---- Log window (core/log_window.cpp) ----
  void LogWin_Create();
  static LRESULT CALLBACK LogWin_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void LogWin_Move(int x, int y, int width, int height);

  // ---- Camera and screen (core/camera.cpp) ----
  // Setting the eye or the target rebuilds the device's view transform at once.
  void Camera_EyeSet(float x, float y, float z);
  void Camera_TargetSet(float x, float y, float z);
  void Camera_EyeGet(D3DXVECTOR3* out);
  void Camera_TargetGet(D3DXVECTOR3* out);
  // The left-handed look-at view of eye, target and up; nothing without a device.
  void Camera_Apply();
  // (screen x, screen y, depth before the division by w) of a world point; with screen scaling on
  // the position is in the 1280 x 720 authoring frame. Leaves the world transform at identity.
  D3DXVECTOR3* Camera_WorldToScreen(D3DXVECTOR3* out, float x, float y, float z);
  // The world point on the near plane under a screen pixel.
  D3DXVECTOR3* Camera_ScreenToWorld(D3DXVECTOR3* out, float screenX, float screenY);
  void World_MatrixGet(D3DXMATRIX* out);
  void View_MatrixGet(D3DXMATRIX* out);
  void Projection_MatrixGet(D3DXMATRIX* out);
  void WorldViewProj_MatrixGet(D3DXMATRIX* out);
  int Screen_WidthGet();
  int Screen_HeightGet();
  // Clamps to 10000..65000 (and, once LibInit has sized the buffers, to the limit they were sized
  // for); sets PolygonMax and VertexMax and returns VertexMax.
  int PolygonMaxSet(int polygons);
  void CPU_PossessionSet(bool possess);
  bool CPU_PossessionGet();

  // ---- Start-up (app/lib_init.cpp) ----
  // Creates the window and the device, makes the data folder current and loads what every frame
  // needs; false when the engine cannot start (a message box has then been shown).
  bool LibInit(HINSTANCE instance);
  void App_WindowSizeUpdate();

  // ---- Device reset, present and display modes (app/app_present.cpp) ----
  void V_SyncSet(bool on);
  bool V_SyncGet();
  void AntiAliasSet(bool on);
  void BackColorSet(int red, int green, int blue);
  // Saves the back buffer as "%s\%s" (program folder, name), a BMP file.
  void Screen_Save(const char* name);
  void Screen_SaveRect(const char* name, int left, int top, int right, int bottom);

  // ---- AVI recording (audio/avi_record.cpp) ----
  // Records every presented frame into the file name (beside the program, its extension made
  // ".avi") at fps frames a second; run mode 10 while recording. A start while recording ends that
  // recording first. False, with a log line, for fps below 1 or when the file cannot be made.
  bool AVI_RecordStart(const char* name, int fps);
  // Closes the recording and restores the run mode; nothing when not recording.
  void AVI_RecordEnd();

  // Data members, in declaration order.
  int KeyState[256];
  int KeyEdge[256];
  MOUSE_STATE MouseState{};
  float FadeLevel = 0.0f;
  float FadeStep = 0.0f;
  HINSTANCE Instance = nullptr;
  bool Loading = false;
  int OsCode = 0;
  bool AntiAlias = false;
  int ScreenScaling = 1;
  int RunMode = 0;
  int Model3AllocFull = 0;
  char ProgramFolder[256] = {};
  char DataFolder[256] = {};
  int MovieFrameStep = 0;
  float TextSize = 0.0f;
  float Ambient[3] = {};
  int BackColor[3] = {};
  int KZB_Loaded[32] = {};
  int KZO_PartLoaded[16][32] = {};
  int KZO_PartModel[16][32] = {};
  // The lock of the main thread and the loader thread. SysState is constructed before KZ and its
  // constructor has the worker pool initialise the lock, so the lock cannot be part of what KZ's
  // constructor builds: it is a constant-initialised static (null until the pool initialises it),
  // which exists before any engine object is constructed and which no constructor resets.
  static inline constinit CRITICAL_SECTION Model3Lock{};
  CPU_INFO CpuInfo{};
  char AdapterText[256] = {};
  int16_t SkinningLevel = 0;
  bool MultiSample4 = false;
  int16_t VertexShaderVersion = 0;
  int16_t PixelShaderVersion = 0;
  int32_t MaxVertexBlendMatrices = 0;
  int32_t MaxVertexBlendMatrixIndex = 0;
  int32_t MaxPrimitiveCount = 0;
  int32_t MaxVertexIndex = 0;
  POST_EFFECT_PARAMS PostEffectParams{};
  int MovieLoop = 0;
  int MovieLoopStart = 0;
  int MovieLoopEnd = 0;
  int LightFlag = 0;
  int MonitorWidth = 0;
  int MonitorHeight = 0;
  float TextScaleX = 0.0f;
  float TextScaleY = 0.0f;
};

struct LIB_OPTION {
  int PolygonMaxOption = 65000;
  bool Stencil = false;
  bool Toon = false;
  bool ShaderMode = false;
  bool Bloom = false;
};

class SYSTEM_STATE {
 public:
  SYSTEM_STATE();
  ~SYSTEM_STATE();

  // Removes the part animations whose draw record asks for deletion; later ids shift down by one.
  void Obj2_DeleteFlagged();

  float CameraEye[3];
  float CameraTarget[3];
  float CameraUp[3];
  bool CpuPossession = false;
  bool VSync = true;
  bool ShadowMap = true;
  float LightTarget[3] = {};
  float ShadowColor[4] = {};
  IDirect3DTexture9* NullTexture = nullptr;
  std::vector<uint8_t> VertexWork;  // 8 bytes per vertex of VertexMax (Texture_NullLoad)
  std::vector<IMAGE_SLOT> ImageTable;
  std::vector<int*> Image2Ids;  // heap ints, each its own index of ImageTable2 or -1 when free
  std::vector<IMAGE_SLOT*> ImageTable2;
  // Tables and members owned by the other subsystems are added here, in this order: layouts,
  // effect data and instances, particle list,
  std::vector<KZL_LAYOUT*> Layouts;     // scene/kzl_layout.h; owned, the id is the index
  std::vector<EFFECT_DATA> EffectData;  // scene/effect.h
  std::vector<EFFECT_INSTANCE> EffectInstances;
  std::unique_ptr<PARTICLE_LIST> Particles;  // made by the constructor
  std::vector<OBJ2_DATA*> Obj2DataList;
  std::vector<OBJ2_DRAW*> Obj2DrawList;  // parallel to Obj2DataList
  // models and their states, objects. The model and state tables reserve their storage, so
  // readers may walk them while the loader thread appends.
  SLOT_TABLE<MODEL3_DATA> Model3Table;  // MODEL3_SLOT_MAX slots
  SLOT_TABLE<MODEL3_STATE> Model3StateTable;
  std::vector<CHARA_OBJECT*> CharaObjectList;
  ThreadPool* Pool = nullptr;
  // Set by the shutdown once the pool has deleted Model3Lock: the main thread is the only one
  // left, and the frees that follow run without the lock.
  bool Model3LockRetired = false;
  // The loader thread; started by LibDataLoader_Create once Model3Lock exists, joined by
  // LibDataLoader_Destroy before Model3Lock is deleted.
  LIB_DATA_LOADER LibDataLoader;
  void* ModelWork = nullptr;             // malloc'ed by the mesh services
  int32_t* TexturePixelCache[256] = {};  // malloc'ed rows of packed colours
  // Set by Time_Reset, which message boxes call on the loader thread too.
  std::atomic<bool> ResetTiming{true};
  double LastTime = 0.0;
  double CurrentTime = 0.0;
  double Delta = 0.0;
  double UpdateSeconds = 0.0;
  double DrawSeconds = 0.0;
  bool ScaleTicks = true;
  float Speed = 1.0f;
  bool TimingFlag = true;
  int FrameRate = 60;
  int ColorKey[4];
};

}  // namespace KZ_Lib

extern KZ_Lib::LIBRARY KZ;
extern KZ_Lib::SYSTEM_STATE SysState;
extern KZ_Lib::LIB_OPTION LibOption;

extern const char* const WindowCaption;
extern int BaseWidth;
extern int BaseHeight;
extern int ScreenWidth;
extern int ScreenHeight;
extern int PolygonMax;
extern int VertexMax;

/*
 * Runs KZ.LibInit on the recording device and checks what it leaves behind: the log lines in
 * order, the windowed screen sized from the monitor, the program and data folders, the working
 * folder, the capabilities read from the created device and the anti-aliasing chosen from them. A
 * table of blend-matrix and vertex-shader capabilities is traced to the skinning level, and a
 * start with no adapter is traced to its message box and teardown. The pure helpers for folders,
 * version, operating-system code and video memory are checked without a device.
 */
#include "app/lib_init.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/frame_fixture.h"
#include "support/temp_folder.h"

namespace {

class LibInitTest : public FrameTest {
 protected:
  // Takes the executable's folder from /proc/self/exe and turns its slashes into backslashes, the
  // form KZ stores its folders in; /opt/game/velmora gives \opt\game.
  static std::string ProgramFolder() {
    std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
  }

  // When getcwd fails, for example on a path longer than the 1024-byte buffer, this returns an
  // empty string, so the comparison fails rather than reading the buffer.
  static std::string CurrentFolder() {
    char cwd[1024];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
  }
};

TEST_F(LibInitTest, StartsWindowedOnTheRecordingDevice) {
  LogCapture log;
  ASSERT_TRUE(KZ.LibInit(nullptr));
  const int monitorWidth = GetSystemMetrics(SM_CXSCREEN);
  const int monitorHeight = GetSystemMetrics(SM_CYSCREEN);
  char monitor[64];
  std::snprintf(monitor, sizeof monitor, "モニター %d×%d", monitorWidth, monitorHeight);
  // The expected lines must come in this order in the captured log; the monitor line is built from
  // the real screen metrics and the last one is a rule of 71 dashes.
  EXPECT_TRUE(LinesInOrder(log.Lines(),
                           {"KZライブラリ 2021.0130", monitor, "Recording adapter", "アンチエイリアス 対応( 4 Sample )",
                            "アンチエイリアス ON", "KZ.LibInit() 初期化 終了", std::string(71, '-')}));
  // A successful start shows no message box.
  EXPECT_TRUE(boxes.empty());

  EXPECT_TRUE(D3DApp.Windowed);
  EXPECT_EQ(D3DApp.Ready, 1);
  EXPECT_EQ(App_IsActive(), 1);
  EXPECT_EQ(MainWindowCopy, D3DApp.MainWindow);
  EXPECT_EQ(KZ.MonitorWidth, monitorWidth);
  // The window is created at 1280×720, shrunk to the monitor on either axis when the monitor is
  // smaller.
  EXPECT_EQ(D3DApp.CreationWidth, std::min(1280, monitorWidth));
  EXPECT_EQ(D3DApp.CreationHeight, std::min(720, monitorHeight));
  // The screen follows the back buffer.
  EXPECT_EQ(ScreenWidth, static_cast<int>(D3DApp.BackBufferDesc.Width));
  EXPECT_EQ(ScreenHeight, static_cast<int>(D3DApp.BackBufferDesc.Height));
  // Checks a 16:9 aspect without dividing: 1280×720 gives 11520 on both sides.
  EXPECT_EQ(ScreenWidth * 9, ScreenHeight * 16);

  EXPECT_EQ(KZ.ProgramFolder, ProgramFolder());
  EXPECT_EQ(KZ.DataFolder, ProgramFolder() + "\\Data");
  // LibInit also makes the Data folder beside the executable the working folder; this side
  // compares native paths with slashes.
  EXPECT_EQ(CurrentFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Data");
  EXPECT_STREQ(KZ.AdapterText, "Recording adapter");

  // The recording device reports vertex shaders 3.0 and four blend matrices.
  EXPECT_EQ(KZ.SkinningLevel, 6);
  EXPECT_EQ(KZ.VertexShaderVersion, 3);
  EXPECT_EQ(KZ.PixelShaderVersion, 3);
  EXPECT_EQ(KZ.MaxVertexBlendMatrices, 4);
  EXPECT_TRUE(KZ.MultiSample4);
  EXPECT_TRUE(KZ.AntiAlias);
  EXPECT_EQ(D3DApp.PresentParams.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);

  EXPECT_EQ(KZ.RunMode, 5);
  EXPECT_EQ(KZ.LightFlag, 1);
  EXPECT_EQ(KZ.MovieFrameStep, 1);
  EXPECT_FLOAT_EQ(KZ.TextSize, 1.0f);
  EXPECT_FLOAT_EQ(KZ.Ambient[2], 0.125f);
  EXPECT_FLOAT_EQ(KZ.FadeStep, 0.03f);
  EXPECT_TRUE(SysState.ResetTiming);
  // Four vertices are reserved for each polygon.
  EXPECT_EQ(VertexMax, 4 * PolygonMax);
  EXPECT_NE(D3DApp.FaceWork, nullptr);
  EXPECT_NE(D3DApp.VertexWork, nullptr);
  EXPECT_NE(D3DApp.StagingBuffer, nullptr);
  ASSERT_NE(D3DApp.TextureFont, nullptr);
  EXPECT_STREQ(D3DApp.TextureFont->Face, "Arial");
  EXPECT_EQ(D3DApp.TextureFont->Height, 12);

  // The 4-sample test is the windowed one AntiAliasSet applies; the screen is cleared and shown.
  EXPECT_GE(CountTexts("IDirect3D9::CheckDeviceMultiSampleType(0, 1, 22, 1, 4)"), 1);
  // The screen is cleared exactly once; on failure every recorded Clear call is printed.
  EXPECT_EQ(CountTexts("Clear(0, 0x3, 0xff000000, 1, 0)"), 1) << ::testing::PrintToString(Calls("Clear"));
  EXPECT_GE(CountCalls("Present"), 1);
}

TEST_F(LibInitTest, SkinningLevelComesFromTheDeviceThatWasCreated) {
  // Each row feeds device capabilities in and expects a level and an anti-alias setting: 4 blend
  // matrices with vertex shaders 3.0 give 6 with anti-aliasing, and the same capabilities on the
  // reference device give 0 without it.
  struct Case {
    DWORD blendMatrices;
    DWORD vertexShader;
    bool reference;  // the hardware device fails, the reference device is taken
    int level;
    bool antiAlias;
  } cases[] = {
      {0, D3DVS_VERSION(3, 0), false, 0, false}, {1, D3DVS_VERSION(0, 0), false, 1, false},
      {1, D3DVS_VERSION(1, 1), false, 3, true},  {2, D3DVS_VERSION(2, 0), false, 5, true},
      {4, D3DVS_VERSION(3, 0), false, 6, true},  {4, D3DVS_VERSION(4, 0), false, 8, true},
      {4, D3DVS_VERSION(3, 0), true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blendMatrices << " " << std::hex << c.vertexShader << " " << c.reference);
    // Tears down and sets up again by hand so each row starts from a fresh engine and recording
    // device.
    TearDown();
    SetUp();
    Adapter().halCaps.MaxVertexBlendMatrices = c.blendMatrices;
    Adapter().halCaps.VertexShaderVersion = c.vertexShader;
    // The reference capabilities copy the hardware ones and differ only in device type, so the
    // last row differs from the 3.0 row only in which device LibInit created.
    Adapter().refCaps = Adapter().halCaps;
    Adapter().refCaps.DeviceType = D3DDEVTYPE_REF;
    if (c.reference) {
      Adapter().ref = true;
      // The hardware device's creation fails, so LibInit has to fall back to the reference device.
      D3D9_RecordingScript().halCreateResult = D3DERR_NOTAVAILABLE;
    }
    ASSERT_TRUE(KZ.LibInit(nullptr));
    EXPECT_EQ(KZ.SkinningLevel, c.level);
    EXPECT_EQ(KZ.AntiAlias, c.antiAlias);
  }
}

// A working folder holding a KZ.Lib file does not move the data folder: it still comes from the
// executable's path.
TEST_F(LibInitTest, DataFolderIsBesideTheProgramEvenFromAFolderWithKZLib) {
  TempFolder start;
  start.MakeFolder("work");
  start.Write("work/KZ.Lib");
  ASSERT_EQ(chdir((start / "work").c_str()), 0);
  // Set before LibInit, the option sizes the buffers: 20000 polygons give 4 × 20000 = 80000
  // vertices.
  LibOption.PolygonMaxOption = 20000;
  ASSERT_TRUE(KZ.LibInit(nullptr));
  EXPECT_EQ(KZ.DataFolder, ProgramFolder() + "\\Data");
  EXPECT_EQ(CurrentFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Data");
  EXPECT_EQ(PolygonMax, 20000);
  EXPECT_EQ(VertexMax, 80000);
  // The buffers were sized for 20000 polygons: the limit cannot be raised past it.
  EXPECT_EQ(KZ.PolygonMaxSet(65000), 80000);
  EXPECT_EQ(PolygonMax, 20000);
  EXPECT_EQ(KZ.PolygonMaxSet(12000), 48000);
}

TEST_F(LibInitTest, NoUsableDeviceFailsAfterTheFramesBox) {
  // With no adapters no device can be created, so LibInit fails.
  D3D9_RecordingScript().adapters.clear();
  EXPECT_FALSE(KZ.LibInit(nullptr));
  ASSERT_EQ(boxes.size(), 1u);
  // rfind at position 0 is a prefix test: the box text starts with the warning that the video card
  // may not support DirectX 9.
  EXPECT_EQ(boxes[0].rfind("ビデオカードが、DirectX 9 に対応していない可能性があります。", 0), 0u);
  // The failed start leaves no window, no Direct3D object and no texture font behind.
  EXPECT_EQ(D3DApp.MainWindow, nullptr);
  EXPECT_EQ(D3DApp.D3D, nullptr);
  EXPECT_EQ(D3DApp.TextureFont, nullptr);  // deleted with the window
}

// LibInit_FoldersBuild cuts the module path at its last backslash for the program folder and
// appends \Data for the data folder; a path with no backslash gives an empty program folder and
// "\Data".
TEST(LibInitFolders, ProgramAndDataFoldersFitOrFailCleanly) {
  char program[256], data[256];
  ASSERT_TRUE(LibInit_FoldersBuild("\\work\\bin\\velmora", 18, program, data));
  EXPECT_STREQ(program, "\\work\\bin");
  EXPECT_STREQ(data, "\\work\\bin\\Data");
  ASSERT_TRUE(LibInit_FoldersBuild("velmora", 7, program, data));
  EXPECT_STREQ(program, "");
  EXPECT_STREQ(data, "\\Data");

  // 250 characters of folder leave room for "\Data" (255 and the terminator); 251 do not.
  for (int folderLength : {250, 251}) {
    // 250 folder characters give a data folder of 250 + 5 = 255 characters and its terminator,
    // filling a 256-byte buffer; 251 would need 257, so the call fails and leaves both outputs
    // empty.
    const std::string path = std::string(folderLength, 'f') + "\\v";
    const bool fits = folderLength == 250;
    EXPECT_EQ(LibInit_FoldersBuild(path.c_str(), static_cast<unsigned>(path.size()), program, data), fits);
    EXPECT_EQ(std::strlen(data), fits ? 255u : 0u);
    EXPECT_EQ(std::strlen(program), fits ? 250u : 0u);
  }
  // A module path cut short by its buffer, or none.
  const std::string cut(255, 'p');
  // A length of 256, equal to the buffer the module path came in, marks a cut-off path and fails;
  // a length of zero or a null path also fails.
  EXPECT_FALSE(LibInit_FoldersBuild(cut.c_str(), 256, program, data));
  EXPECT_FALSE(LibInit_FoldersBuild("x", 0, program, data));
  EXPECT_FALSE(LibInit_FoldersBuild(nullptr, 5, program, data));
}

TEST(LibInitHelpers, VersionOperatingSystemAndVideoMemory) {
  // The numeric version is 2021.013 and the text is "2021.0130"; the text is allocated with new[],
  // so the caller frees it with delete[].
  EXPECT_DOUBLE_EQ(LibVersion(), 2021.013);
  char* text = LibVersionString();
  EXPECT_STREQ(text, "2021.0130");
  delete[] text;

  struct Row {
    unsigned platform, major, minor;
    int code;
  } rows[] = {
      {VER_PLATFORM_WIN32s, 3, 1, 1},   {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2}, {VER_PLATFORM_WIN32_NT, 4, 0, 3},
      {VER_PLATFORM_WIN32_NT, 5, 0, 4}, {VER_PLATFORM_WIN32_NT, 5, 1, 5},       {VER_PLATFORM_WIN32_NT, 6, 0, 6},
      {VER_PLATFORM_WIN32_NT, 6, 1, 7}, {VER_PLATFORM_WIN32_NT, 6, 2, 8},       {VER_PLATFORM_WIN32_NT, 10, 0, 6},
      {VER_PLATFORM_LINUX, 6, 1, 0},
  };
  // Platform and version map to a code: NT 6.1 gives 7, NT 10.0 gives 6 like NT 6.0, and the Linux
  // platform gives 0, as does OS_VersionGet on this host.
  for (const Row& r : rows)
    EXPECT_EQ(OS_VersionCode(r.platform, r.major, r.minor), r.code) << r.platform << " " << r.major;
  EXPECT_EQ(OS_VersionGet(), 0);

  int total = -1, free = -1, used = -1;
  // The outputs start at -1, so the zeros prove that each one was written.
  VideoMemoryGet(&total, &free, &used);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(free, 0);
  EXPECT_EQ(used, 0);
}

}  // namespace

/*
 * Tests the engine's camera and device helpers through the KZ object on a created frame. It covers
 * eye and target setting, projection from world to screen and back with and without ScreenScaling,
 * the world transform, the polygon limit, the CPU-possession log, the cursor trackball and texture
 * loading. Each test starts from CameraTest::SetUp, which needs the frame fixture, a successful
 * Create and the window size pushed to KZ before any camera call. Tests that clear ScreenScaling
 * set it back to 1 before they end, so later tests see the default.
 */
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/d3d_util.h"
#include "support/frame_fixture.h"
#include "support/temp_folder.h"

namespace {

class CameraTest : public FrameTest {
 protected:
  // The base fixture must be set up first. Create then builds the frame, and App_WindowSizeUpdate
  // lets KZ pick up the client size that the screen-size checks below rely on.
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_EQ(Create(), S_OK);
    KZ.App_WindowSizeUpdate();
  }

  // Reads the matrix the device currently holds for the state, so tests see what was applied
  // rather than KZ's own copy.
  static D3DXMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DXMATRIX m;
    D3DDevice->GetTransform(state, &m);
    return m;
  }

  // The comparison is exact with no tolerance, so any rounding in a matrix that should be identity
  // fails.
  static bool IsIdentity(const D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
  }
};

TEST_F(CameraTest, TheTargetProjectsToTheCentreAndTheWorldIsLeftAtIdentity) {
  // The target lies straight ahead of the eye, so it must land in the middle of the screen. 640 x
  // 360 is the centre of the 1280 x 720 frame that scaled coordinates use.
  KZ.Camera_EyeSet(3.0f, 4.0f, -15.0f);
  KZ.Camera_TargetSet(1.0f, 2.0f, 5.0f);
  KZ.Device_WorldSet(7.0f, 8.0f, 9.0f, 30.0f, 40.0f, 50.0f, 2.0f, 2.0f, 2.0f);
  // A non-identity world is set first, so the later check proves that Camera_WorldToScreen resets
  // the world transform rather than finding it already at identity.
  ASSERT_FALSE(IsIdentity(Transform(D3DTS_WORLD)));

  D3DXVECTOR3 screen;
  // The function returns the pointer it was given, and a positive z marks a point in front of the
  // camera.
  EXPECT_EQ(KZ.Camera_WorldToScreen(&screen, 1.0f, 2.0f, 5.0f), &screen);
  EXPECT_NEAR(screen.x, 640.0f, 1e-2f);
  EXPECT_NEAR(screen.y, 360.0f, 1e-2f);
  EXPECT_GT(screen.z, 0.0f);
  EXPECT_TRUE(IsIdentity(Transform(D3DTS_WORLD)));

  // Without scaling the point is in back-buffer pixels.
  KZ.ScreenScaling = 0;
  KZ.Camera_WorldToScreen(&screen, 1.0f, 2.0f, 5.0f);
  EXPECT_NEAR(screen.x, ScreenWidth * 0.5f, 1e-2f);
  EXPECT_NEAR(screen.y, ScreenHeight * 0.5f, 1e-2f);

  // Up in the world is up on the screen; a point behind the camera is not clipped.
  KZ.Camera_WorldToScreen(&screen, 1.0f, 3.0f, 5.0f);
  EXPECT_LT(screen.y, ScreenHeight * 0.5f);
  // (5, 6, -35) lies 20 units behind the eye at z -15. Its z comes out negative while x stays
  // finite, so z is how a caller tells such points apart.
  KZ.Camera_WorldToScreen(&screen, 5.0f, 6.0f, -35.0f);
  EXPECT_LT(screen.z, 0.0f);
  EXPECT_TRUE(std::isfinite(screen.x));
  KZ.ScreenScaling = 1;

  // On a smaller back buffer the scaled point is still in the 1280 x 720 authoring frame.
  RECT w{}, c{};
  GetWindowRect(D3DApp.MainWindow, &w);
  GetClientRect(D3DApp.MainWindow, &c);
  // Adding the border width (window width minus client width) to 960 makes the client area exactly
  // 960 wide. The test then expects a 960 x 540 back buffer.
  ASSERT_TRUE(MoveWindow(D3DApp.MainWindow, w.left, w.top, 960 + (w.right - w.left) - c.right, 700, TRUE));
  ASSERT_EQ(ScreenWidth, 960);
  ASSERT_EQ(ScreenHeight, 540);
  KZ.Camera_Apply();  // the reset of the resize set the device's transforms back
  KZ.Camera_WorldToScreen(&screen, 1.0f, 2.0f, 5.0f);
  // With scaling on, the centre still reads 640 x 360 on the 960 x 540 back buffer. With scaling
  // off it reads that buffer's own centre, 480 x 270.
  EXPECT_NEAR(screen.x, 640.0f, 1e-2f);
  EXPECT_NEAR(screen.y, 360.0f, 1e-2f);
  KZ.ScreenScaling = 0;
  KZ.Camera_WorldToScreen(&screen, 1.0f, 2.0f, 5.0f);
  EXPECT_NEAR(screen.x, 480.0f, 1e-2f);
  EXPECT_NEAR(screen.y, 270.0f, 1e-2f);
  KZ.ScreenScaling = 1;
}

TEST_F(CameraTest, ScreenToWorldGivesTheNearPlanePointUnderThePixel) {
  KZ.Camera_EyeSet(0.0f, 0.0f, -15.0f);
  KZ.Camera_TargetSet(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 world;
  KZ.ScreenScaling = 0;
  KZ.Camera_ScreenToWorld(&world, ScreenWidth * 0.5f, ScreenHeight * 0.5f);
  EXPECT_NEAR(world.x, 0.0f, 1e-3f);
  EXPECT_NEAR(world.y, 0.0f, 1e-3f);
  // With the eye at z -15 looking at the origin, the point under the centre pixel is on the view
  // axis. -14.9 is 0.1 in front of the eye, on the near plane.
  EXPECT_NEAR(world.z, -14.9f, 1e-3f);
  // Back through the projection it lands on the same pixel.
  D3DXVECTOR3 screen;
  // A near-plane point taken from an off-centre pixel must project back onto that pixel within
  // 0.05.
  KZ.Camera_ScreenToWorld(&world, 100.0f, 50.0f);
  KZ.Camera_WorldToScreen(&screen, world.x, world.y, world.z);
  EXPECT_NEAR(screen.x, 100.0f, 0.05f);
  EXPECT_NEAR(screen.y, 50.0f, 0.05f);
  KZ.ScreenScaling = 1;
}

TEST_F(CameraTest, CameraValuesWithoutADeviceWaitForTheNextSet) {
  D3DXMATRIX view;
  D3DXVECTOR3 eye(0.0f, 5.0f, -10.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  IDirect3DDevice9* device = D3DDevice;
  // With the device pointer cleared the setters can only store their values, and the projection's
  // x comes out 0.
  D3DDevice = nullptr;
  KZ.Camera_EyeSet(0.0f, 5.0f, -10.0f);
  KZ.Camera_TargetSet(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 out;
  KZ.Camera_WorldToScreen(&out, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(out.x, 0.0f);
  D3DDevice = device;
  KZ.Camera_EyeGet(&out);
  EXPECT_EQ(out.y, 5.0f);
  // Camera_Apply pushes the stored eye and target as a left-handed look-at view with +Y up, which
  // matches the matrix built above element by element.
  KZ.Camera_Apply();
  const D3DXMATRIX applied = Transform(D3DTS_VIEW);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(applied.m[i / 4][i % 4], view.m[i / 4][i % 4]);
  D3DXMATRIX copy;
  KZ.View_MatrixGet(&copy);
  // View_MatrixGet hands back the same bits the device holds.
  EXPECT_EQ(std::memcmp(&copy, &applied, sizeof copy), 0);
}

TEST_F(CameraTest, DeviceWorldSetTurnsTheThirdAngleTheDevicesWay) {
  KZ.Device_WorldSet(1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 1.0f, 2.0f, 3.0f);
  D3DXMATRIX expected;
  // Matrix_World, given the same values with the third angle negated, builds exactly the matrix
  // Device_WorldSet stores.
  KZ.Matrix_World(&expected, 1.0f, 2.0f, 3.0f, 10.0f, 20.0f, -30.0f, 1.0f, 2.0f, 3.0f);
  D3DXMATRIX world;
  KZ.World_MatrixGet(&world);
  EXPECT_EQ(std::memcmp(&world, &expected, sizeof world), 0);
  // 256 is the value of D3DTS_WORLD, so at least one SetTransform call on the world state must be
  // recorded.
  EXPECT_GE(CountTexts("SetTransform(256"), 1);
}

TEST_F(CameraTest, PolygonLimitAndCpuPossession) {
  struct Row {
    int asked, polygons;
  } rows[] = {{5000, 10000}, {70000, 65000}, {30000, 30000}, {-1, 10000}};
  for (const Row& r : rows) {
    // The return value and VertexMax are four vertices per polygon, so 10000 polygons give 40000.
    EXPECT_EQ(KZ.PolygonMaxSet(r.asked), 4 * r.polygons) << r.asked;
    EXPECT_EQ(PolygonMax, r.polygons);
    EXPECT_EQ(VertexMax, 4 * r.polygons);
  }
  LogCapture log;
  KZ.CPU_PossessionSet(true);
  EXPECT_TRUE(KZ.CPU_PossessionGet());
  KZ.CPU_PossessionSet(false);
  // Each possession change writes one log line, the true call first. Reading the state writes
  // nothing.
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"CPU占有する KZ.CPU_PossessionSet()", "CPU占有しない KZ.CPU_PossessionSet()"}));
  EXPECT_EQ(KZ.Screen_WidthGet(), ScreenWidth);
  EXPECT_EQ(KZ.Screen_HeightGet(), ScreenHeight);
}

TEST_F(CameraTest, TrackballFollowsTheCursorOverTheClientArea) {
  const RECT client = ClientRect();
  POINT centre{client.right / 2, client.bottom / 2};
  ClientToScreen(D3DApp.MainWindow, &centre);
  // At the client centre the trackball gives exactly the identity quaternion.
  SetCursorPos(centre.x, centre.y);
  D3DXQUATERNION q;
  Util_TrackballQuat(&q, D3DApp.MainWindow, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);

  POINT corner{client.right / 4, client.bottom / 8};
  ClientToScreen(D3DApp.MainWindow, &corner);
  SetCursorPos(corner.x, corner.y);
  Util_TrackballQuat(&q, D3DApp.MainWindow, 0.8f);
  D3DXQUATERNION expected;
  // Util_TrackballQuat reads the cursor and the client rectangle itself. Its result must equal
  // Util_TrackballQuatAt given the same point in client coordinates, here a quarter across and an
  // eighth down.
  Util_TrackballQuatAt(&expected, client.right / 4, client.bottom / 8, client.right, client.bottom, 0.8f);
  EXPECT_FLOAT_EQ(q.x, expected.x);
  EXPECT_FLOAT_EQ(q.w, expected.w);
  EXPECT_NE(q.w, 1.0f);
}

TEST_F(CameraTest, TextureCreateFindsTheFileAndLoadsAManagedTexture) {
  IDirect3DTexture9* texture = nullptr;
  // A missing file returns the file-not-found HRESULT and leaves the output pointer null.
  EXPECT_EQ(Util_TextureCreate(D3DDevice, "no-such-texture.bmp", D3DFMT_A8R8G8B8, &texture),
            HRESULT_FROM_WIN32_FILE_NOT_FOUND);
  EXPECT_EQ(texture, nullptr);

  TempFolder folder;
  // A 2 x 2 white BMP.
  const unsigned char bmp[] = {'B', 'M', 70,  0,   0,   0,   0, 0, 0,   0,   54,  0,   0,   0,   40, 0, 0,  0,
                               2,   0,   0,   0,   2,   0,   0, 0, 1,   0,   24,  0,   0,   0,   0,  0, 16, 0,
                               0,   0,   0,   0,   0,   0,   0, 0, 0,   0,   0,   0,   0,   0,   0,  0, 0,  0,
                               255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0,  0};
  folder.Write("white.bmp", std::vector<uint8_t>(std::begin(bmp), std::end(bmp)));
  D3D9_ClearRecordedCalls();
  ASSERT_EQ(Util_TextureCreate(D3DDevice, (folder / "white.bmp").c_str(), D3DFMT_A8R8G8B8, &texture), S_OK);
  ASSERT_NE(texture, nullptr);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  // The texture lives in the managed pool at full width, with a mip chain of two levels: 2 x 2 and
  // 1 x 1.
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Width, 2u);
  EXPECT_EQ(texture->GetLevelCount(), 2u);
  // The caller owns the created texture and must release it.
  texture->Release();
}

}  // namespace

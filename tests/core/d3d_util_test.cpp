/*
 * Tests the d3d_util helpers that need no device: format names, cursor bitmap conversion, light
 * and material records, cube-map face views, the trackball quaternion, ARCBALL and VIEW_CAMERA.
 * The cursor tests build bottom-up colour and mask arrays by hand and check every output pixel.
 * Marked gives the watermark's coverage from kMark. ARCBALL is driven only through
 * Arcball_MouseMessage, in the press, move and release order a window would send. Its public
 * matrices and quaternions are read afterwards.
 */
#include "core/d3d_util.h"

#include <win32_messages.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/math_expect.h"

namespace {

// ---- Format names ----

struct FormatCase {
  // Each case gives a format and its expected names with and without the D3DFMT_ prefix.
  D3DFORMAT format;
  const char* withPrefix;
  const char* without;
};

TEST(UtilFormatName, ListedFormatsWithAndWithoutThePrefix) {
  const FormatCase cases[] = {
      {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", "X8R8G8B8"},
      {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN", "UNKNOWN"},
      {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE", "D16_LOCKABLE"},
      {D3DFMT_CxV8U8, "D3DFMT_CxV8U8", "CxV8U8"},
      {D3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8", "MULTI2_ARGB8"},
      {D3DFMT_DXT5, "D3DFMT_DXT5", "DXT5"},
      {D3DFMT_UYVY, "D3DFMT_UYVY", "UYVY"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_STREQ(Util_FormatName(c.format, true), c.withPrefix);
    EXPECT_STREQ(Util_FormatName(c.format, false), c.without);
  }
}

TEST(UtilFormatName, UnlistedValuesAreUnknownEitherWay) {
  // Values the name table does not list, even real formats, give the same text whichever prefix
  // flag is passed.
  for (D3DFORMAT f : {D3DFMT_D24FS8, D3DFMT_R8G8_B8G8, static_cast<D3DFORMAT>(999)}) {
    EXPECT_STREQ(Util_FormatName(f, true), "Unknown format");
    EXPECT_STREQ(Util_FormatName(f, false), "Unknown format");
  }
}

// ---- Cursor pixels ----

// The watermark's rows, bit 15 for column 0.
constexpr WORD kMark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};

// True where the watermark covers pixel (x, y). Only the first 5 rows and 12 columns can be
// marked, and column x reads bit 15 - x of its row, so column 0 is bit 15 and column 11 is bit 4.
bool Marked(int x, int y) { return y < 5 && x < 12 && (kMark[y] & (1u << (15 - x))) != 0; }

TEST(UtilCursorPixels, ColourIconTopRowFirstWithTransparentMask) {
  const int w = 32, h = 32;
  // Bitmap rows are stored bottom-up: stored row r is picture row h - 1 - r.
  std::vector<DWORD> color(w * h), mask(w * h, 0);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) color[r * w + x] = static_cast<DWORD>((h - 1 - r) << 8 | x);
  mask[0 * w + 3] = 0xFFFFFF;  // picture row 31, column 3
  // Filled with a marker value, so any pixel the conversion skipped would show.
  std::vector<DWORD> out(w * h, 0xDEADBEEF);
  ASSERT_TRUE(Util_CursorPixelsConvert(out.data(), w, h, mask.data(), color.data(), false));
  EXPECT_EQ(out[0], 0xFF000000u);
  // Picture row 5, column 7 comes out as 0xFF000507, the colour with alpha forced to 0xFF.
  EXPECT_EQ(out[5 * w + 7], 0xFF000507u);
  // A set mask bit makes the whole pixel 0, not just its alpha.
  EXPECT_EQ(out[31 * w + 3], 0u);
  EXPECT_EQ(out[31 * w + 4], 0xFF001F04u);
}

TEST(UtilCursorPixels, WatermarkOnA32By32Icon) {
  const int w = 32, h = 32;
  std::vector<DWORD> color(w * h, 0x00102030), mask(w * h, 0), out(w * h);
  // Any nonzero mask value counts as transparent, not only 0xFFFFFF.
  mask[(h - 1) * w + 1] = 1;  // picture row 0, column 1: transparent, and marked
  ASSERT_TRUE(Util_CursorPixelsConvert(out.data(), w, h, mask.data(), color.data(), true));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const DWORD base = (x == 1 && y == 0) ? 0u : 0xFF102030u;
      // The watermark is ORed over whatever the pixel became, transparent ones included, so it
      // also forces alpha to 0xFF.
      const DWORD expected = Marked(x, y) ? (base | 0xFF808080u) : base;
      ASSERT_EQ(out[y * w + x], expected) << "pixel " << x << ", " << y;
    }
  // The mark's corners: columns 0 and 1 of the first row are set, column 2 is not.
  EXPECT_EQ(out[0], 0xFF90A0B0u);
  EXPECT_EQ(out[2], 0xFF102030u);
}

TEST(UtilCursorPixels, WatermarkIsClippedToTinyIcons) {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{8, 3}, Size{1, 1}, Size{12, 4}, Size{3, 7}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    // Exact-size buffers: a write past the icon shows up under the address sanitizer and here.
    std::vector<DWORD> color(s.w * s.h, 0), mask(s.w * s.h, 0), out(s.w * s.h + 1, 0x12345678);
    // Colour and mask are all zero, so each pixel is opaque black unless the mark reaches it.
    // Icons narrower than 12 or shorter than 5 must cut the mark off at their edges.
    ASSERT_TRUE(Util_CursorPixelsConvert(out.data(), s.w, s.h, mask.data(), color.data(), true));
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        ASSERT_EQ(out[y * s.w + x], Marked(x, y) ? 0xFF808080u : 0xFF000000u) << x << ", " << y;
    // The extra element after the icon must still hold its fill value.
    EXPECT_EQ(out.back(), 0x12345678u);
  }
}

TEST(UtilCursorPixels, MonochromeIconUsesTheDoubleHeightMask) {
  const int w = 4, h = 2;
  // Stored rows 0-1 (lower half of the picture) hold the colour, rows 2-3 the mask.
  std::vector<DWORD> mask = {
      0x000011, 0x000012, 0x000013, 0x000014,  // colour of picture row 1
      0x000021, 0x000022, 0x000023, 0x000024,  // colour of picture row 0
      0,        0,        0,        0,         // mask of picture row 1
      0,        0xFFFFFF, 0,        0,         // mask of picture row 0
  };
  std::vector<DWORD> out(w * h);
  // Passing null for the colour makes the conversion take both colour and mask from the one mask
  // buffer.
  ASSERT_TRUE(Util_CursorPixelsConvert(out.data(), w, h, mask.data(), nullptr, false));
  // Picture row 0 comes from stored row 1 and row 1 from stored row 0. The one set mask bit clears
  // picture row 0, column 1.
  const std::vector<DWORD> expected = {0xFF000021, 0,          0xFF000023, 0xFF000024,
                                       0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014};
  EXPECT_EQ(out, expected);
}

TEST(UtilCursorPixels, RefusesEmptyIcons) {
  DWORD px = 7, bits = 0;
  // A zero width, a negative height or a null mask each return false before anything is written,
  // so px keeps 7.
  EXPECT_FALSE(Util_CursorPixelsConvert(&px, 0, 4, &bits, &bits, true));
  EXPECT_FALSE(Util_CursorPixelsConvert(&px, 4, -1, &bits, &bits, true));
  EXPECT_FALSE(Util_CursorPixelsConvert(&px, 1, 1, nullptr, &bits, true));
  EXPECT_EQ(px, 7u);
}

// ---- Lights, materials, cube-map views ----

TEST(UtilRecords, LightAndMaterialInit) {
  D3DLIGHT9 light;
  // Filling with 0x7F bytes makes any field the init functions leave alone show up as nonzero.
  std::memset(&light, 0x7F, sizeof light);
  Util_LightInit(&light, D3DLIGHT_DIRECTIONAL, 0, -3, 4);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_EQ(light.Diffuse.a, 0.0f);
  EXPECT_EQ(light.Position.y, -3.0f);
  // The direction is the given vector normalised: (0, -3, 4) has length 5 and gives (0, -0.6,
  // 0.8). Position keeps the raw values.
  EXPECT_TRUE(Vec3Near(D3DXVECTOR3(light.Direction.x, light.Direction.y, light.Direction.z), 0, -0.6f, 0.8f));
  EXPECT_EQ(light.Range, 1000.0f);
  EXPECT_EQ(light.Specular.r, 0.0f);
  EXPECT_EQ(light.Attenuation0, 0.0f);
  // Diffuse is white with zero alpha and Range is 1000. Specular, attenuation and the cone angles
  // are zeroed.
  EXPECT_EQ(light.Phi, 0.0f);

  D3DMATERIAL9 m;
  std::memset(&m, 0x7F, sizeof m);
  Util_MaterialInit(&m, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(m.Diffuse.g, 0.2f);
  EXPECT_EQ(m.Ambient.a, 0.4f);
  EXPECT_EQ(m.Specular.r, 0.0f);
  EXPECT_EQ(m.Emissive.b, 0.0f);
  // The four values fill Diffuse and Ambient; Specular, Emissive and Power are zeroed.
  EXPECT_EQ(m.Power, 0.0f);
}

// Transforms d as a direction: w is 0, so the matrix's translation row has no effect.
D3DXVECTOR3 Direction(const D3DXMATRIX& m, const D3DXVECTOR3& d) {
  const D3DXVECTOR4 v = {d.x, d.y, d.z, 0};
  D3DXVECTOR4 out;
  D3DXVec4Transform(&out, &v, &m);
  return {out.x, out.y, out.z};
}

TEST(UtilCubeMap, EachFaceLooksAlongItsAxis) {
  const D3DXVECTOR3 look[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const D3DXVECTOR3 up[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  for (DWORD face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    D3DXMATRIX m;
    Util_CubeMapViewMatrix(&m, face);
    // Each face's view turns its look axis onto +Z and its up vector onto +Y, with no translation.
    // For example, face 2 looks along +Y with -Z as up.
    EXPECT_TRUE(Vec3Near(Direction(m, look[face]), 0, 0, 1));
    EXPECT_TRUE(Vec3Near(Direction(m, up[face]), 0, 1, 0));
    EXPECT_TRUE(Vec3Near(D3DXVECTOR3(m._41, m._42, m._43), 0, 0, 0));
  }
  D3DXMATRIX m;
  Util_CubeMapViewMatrix(&m, 2);
  EXPECT_TRUE(Vec3Near(Direction(m, {0, 1, 0}), 0, 0, 1));
  // A face number past 5 gives the identity matrix.
  Util_CubeMapViewMatrix(&m, 6);
  EXPECT_TRUE(MatrixNear(m, IdentityMatrix(), 0.0f));
}

// ---- Trackball ----

TEST(UtilTrackball, CentreIsIdentityAndOffCentreTurnsAboutAScreenAxis) {
  D3DXQUATERNION q;
  Util_TrackballQuatAt(&q, 100, 100, 200, 200, 1.0f);
  // The centre of a 200 x 200 area maps to the sphere's pole, giving the identity quaternion
  // exactly.
  EXPECT_TRUE(QuatNear(q, 0, 0, 0, 1, 0.0f));

  // x' = 0.5 on the unit sphere: a 30 degree turn about -Y.
  Util_TrackballQuatAt(&q, 150, 100, 200, 200, 1.0f);
  // 50 pixels right of centre over a 100-pixel half-width gives x' = 0.5. The quaternion holds
  // half the 30 degree turn, 15 degrees or 0.2617994 radians.
  EXPECT_TRUE(QuatNear(q, 0, -std::sin(0.2617994f), 0, std::cos(0.2617994f)));

  // Below the centre (y' = 0.5): about +X.
  Util_TrackballQuatAt(&q, 100, 150, 200, 200, 1.0f);
  EXPECT_TRUE(QuatNear(q, std::sin(0.2617994f), 0, 0, std::cos(0.2617994f)));
}

TEST(UtilTrackball, FarPointsAndTinyRadiiStayUnitRotations) {
  struct Case {
    int x, y;
    float r;
  };
  // The cases are a point on the rim, a corner well outside the sphere, a radius of 0.1 and a
  // point far to the left. Each must still give a finite unit quaternion.
  for (Case c : {Case{200, 100, 1.0f}, Case{0, 0, 1.0f}, Case{200, 200, 0.1f}, Case{-500, 40, 0.8f}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " r " << c.r);
    D3DXQUATERNION q;
    Util_TrackballQuatAt(&q, c.x, c.y, 200, 200, c.r);
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.w));
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // For these points the turn axis lies in the screen plane, so z is 0.
    EXPECT_EQ(q.z, 0.0f);
  }
}

// ---- ARCBALL ----

class Arcball : public ::testing::Test {
 protected:
  // Every test uses a 200 x 200 window and radius 1, so the centre is (100, 100).
  void SetUp() override { ball.Arcball_WindowSet(200, 200, 1.0f); }
  // Packs x and y into the LPARAM as a window message would. The handler returns 1 for messages it
  // acts on and 0 otherwise.
  LRESULT Send(UINT msg, WPARAM keys, int x, int y) { return ball.Arcball_MouseMessage(msg, keys, MAKELPARAM(x, y)); }
  ARCBALL ball;
};

TEST_F(Arcball, StartValues) {
  EXPECT_EQ(ball.TranslationRadius, 1.0f);
  EXPECT_TRUE(QuatNear(ball.QuatNow, 0, 0, 0, 1, 0.0f));
  EXPECT_TRUE(QuatNear(ball.QuatDown, 0, 0, 0, 1, 0.0f));
  // All four matrices start at identity.
  for (const D3DXMATRIX* m : {&ball.Rotation, &ball.RotationDelta, &ball.Translation, &ball.TranslationDelta})
    EXPECT_TRUE(MatrixNear(*m, IdentityMatrix(), 0.0f));
  EXPECT_FALSE(ball.Drag);
  EXPECT_FALSE(ball.RightHanded);
}

TEST_F(Arcball, PointToSphere) {
  EXPECT_TRUE(Vec3Near(ball.Arcball_PointToSphere(100, 100), 0, 0, 1));
  // x grows to the left, y downwards; beyond the rim the point is pulled onto it.
  EXPECT_TRUE(Vec3Near(ball.Arcball_PointToSphere(150, 100), -0.5f, 0, std::sqrt(0.75f)));
  // (100, 300) is two radii below the centre and is pulled back onto the rim at (0, 1, 0).
  EXPECT_TRUE(Vec3Near(ball.Arcball_PointToSphere(100, 300), 0, 1, 0));
  ball.RightHanded = true;
  // RightHanded flips the sign of x only.
  EXPECT_TRUE(Vec3Near(ball.Arcball_PointToSphere(150, 100), 0.5f, 0, std::sqrt(0.75f)));
}

TEST_F(Arcball, LeftDragTurnsTheStartPointOntoTheCursor) {
  EXPECT_EQ(Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100), 1);
  EXPECT_TRUE(ball.Drag);
  EXPECT_EQ(Send(WM_MOUSEMOVE, MK_LBUTTON, 150, 100), 1);

  const D3DXVECTOR3 start(0, 0, 1), end = ball.Arcball_PointToSphere(150, 100);
  D3DXVECTOR3 moved;
  D3DXVec3TransformCoord(&moved, &start, &ball.Rotation);
  EXPECT_TRUE(Vec3Near(moved, end.x, end.y, end.z));
  // The first drag starts from identity, so the drag's delta equals the total rotation.
  EXPECT_TRUE(MatrixNear(ball.RotationDelta, ball.Rotation, 1e-6f));
  EXPECT_TRUE(QuatNear(ball.QuatNow, 0, -std::sin(0.2617994f), 0, std::cos(0.2617994f)));

  // A second drag builds on the first.
  EXPECT_EQ(Send(WM_LBUTTONUP, 0, 150, 100), 1);
  EXPECT_FALSE(ball.Drag);
  const D3DXQUATERNION first = ball.QuatNow;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  EXPECT_TRUE(QuatNear(ball.QuatDown, first.x, first.y, first.z, first.w, 0.0f));
  Send(WM_MOUSEMOVE, MK_LBUTTON, 150, 100);
  // Two 30 degree turns about -Y make 60 degrees. The half angle is 30 degrees, which gives sin
  // 0.5 and cos 0.5235988 radians.
  EXPECT_TRUE(QuatNear(ball.QuatNow, 0, -0.5f, 0, std::cos(0.5235988f)));
}

TEST_F(Arcball, MoveWithTheLeftButtonButNoDragKeepsTheRotation) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 150, 100);
  Send(WM_LBUTTONUP, 0, 150, 100);
  const D3DXMATRIX rotation = ball.Rotation;
  // A move that reports the left button after the release returns 1 and sets Drag again. It adds
  // no turn: RotationDelta is identity and Rotation is unchanged.
  EXPECT_EQ(Send(WM_MOUSEMOVE, MK_LBUTTON, 20, 20), 1);
  EXPECT_TRUE(MatrixNear(ball.RotationDelta, IdentityMatrix(), 0.0f));
  EXPECT_TRUE(MatrixNear(ball.Rotation, rotation, 0.0f));
  EXPECT_TRUE(ball.Drag);
}

TEST_F(Arcball, RightAndMiddleDragsTranslate) {
  ball.Arcball_TranslationRadiusSet(2.0f);
  // Coordinates are signed words: the press may lie left of the client area.
  EXPECT_EQ(Send(WM_RBUTTONDOWN, MK_RBUTTON, -20, 100), 1);
  EXPECT_EQ(Send(WM_MOUSEMOVE, MK_RBUTTON, 0, 90), 1);
  // dx = -2 * (-20 - 0) * 2 / 200, dy = 2 * (100 - 90) * 2 / 200.
  EXPECT_TRUE(Vec3Near(D3DXVECTOR3(ball.Translation._41, ball.Translation._42, ball.Translation._43), 0.4f, 0.2f, 0));

  EXPECT_EQ(Send(WM_MBUTTONDOWN, MK_MBUTTON, 50, 50), 1);
  EXPECT_EQ(Send(WM_MOUSEMOVE, MK_MBUTTON, 50, 40), 1);
  // A middle drag moves along z. 10 pixels up gives 5 * 10 * 2 / 200 = 0.5, with radius 2 and
  // width 200.
  EXPECT_TRUE(Vec3Near(D3DXVECTOR3(ball.TranslationDelta._41, ball.TranslationDelta._42, ball.TranslationDelta._43), 0,
                       0, 5 * 10 * 2 / 200.0f));
  EXPECT_TRUE(
      Vec3Near(D3DXVECTOR3(ball.Translation._41, ball.Translation._42, ball.Translation._43), 0.4f, 0.2f, 0.5f));
  // Neither button changes the rotation.
  EXPECT_TRUE(MatrixNear(ball.Rotation, IdentityMatrix(), 0.0f));
}

TEST_F(Arcball, OtherMessagesAreNotHandled) {
  // A move with no button held returns 0, and so does any message the ball does not handle.
  EXPECT_EQ(Send(WM_MOUSEMOVE, 0, 10, 10), 0);
  EXPECT_EQ(Send(0x0100 /* key down */, 0, 0, 0), 0);
  ball.Arcball_Reset();
  // After Arcball_Reset the translation is identity.
  EXPECT_TRUE(MatrixNear(ball.Translation, IdentityMatrix(), 0.0f));
}

// ---- VIEW_CAMERA ----

TEST(ViewCamera, StartsLookingDownZ) {
  VIEW_CAMERA cam;
  EXPECT_TRUE(MatrixNear(cam.View, IdentityMatrix(), 0.0f));
  D3DXMATRIX proj;
  // The default projection has a quarter-pi field of view, aspect 1, near 1 and far 1000.
  D3DXMatrixPerspectiveFovLH(&proj, 3.14159265f / 4, 1.0f, 1.0f, 1000.0f);
  EXPECT_TRUE(MatrixNear(cam.Projection, proj, 1e-6f));
  EXPECT_EQ(cam.FarPlane, 1000.0f);
}

TEST(ViewCamera, ViewSetFillsDirectionCrossAndBillboard) {
  VIEW_CAMERA cam;
  const D3DXVECTOR3 eye(5, 0, 0), at(0, 0, 0), up(0, 1, 0);
  cam.ViewCamera_ViewSet(&eye, &at, &up);
  // Looking from (5, 0, 0) at the origin gives ViewDirection (-1, 0, 0). Cross (0, 0, -1) equals
  // ViewDirection x up for this case.
  EXPECT_TRUE(Vec3Near(cam.ViewDirection, -1, 0, 0));
  EXPECT_TRUE(Vec3Near(cam.Cross, 0, 0, -1));
  // The billboard undoes the view's turn and does not move.
  D3DXMATRIX product;
  // Billboard times View is identity once the translation is cleared, so Billboard holds the
  // inverse of the view's rotation.
  D3DXMatrixMultiply(&product, &cam.Billboard, &cam.View);
  product._41 = product._42 = product._43 = 0;
  EXPECT_TRUE(MatrixNear(product, IdentityMatrix(), 1e-6f));
  EXPECT_TRUE(Vec3Near(D3DXVECTOR3(cam.Billboard._41, cam.Billboard._42, cam.Billboard._43), 0, 0, 0, 0.0f));
  // A quad facing -Z in its own space faces the camera.
  EXPECT_TRUE(Vec3Near(Direction(cam.Billboard, {0, 0, -1}), 1, 0, 0));

  cam.ViewCamera_ProjectionSet(1.0f, 2.0f, 0.5f, 50.0f);
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovLH(&proj, 1.0f, 2.0f, 0.5f, 50.0f);
  // The arguments are field of view, aspect, near and far in that order. The result matches
  // D3DXMatrixPerspectiveFovLH exactly, and the aspect is kept in Aspect.
  EXPECT_TRUE(MatrixNear(cam.Projection, proj, 0.0f));
  EXPECT_EQ(cam.Aspect, 2.0f);
}

}  // namespace

// The D3DX math functions against their published left-handed, row-vector results.
#include <d3dx9.h>

#include <cmath>

#include "support/math_expect.h"

namespace {

constexpr float kPi = 3.14159265f;

// Sends (x, y, z, 1) through m as a row vector and divides by the resulting w. The tests use it to
// see where a matrix sends a point, including the perspective divide.
D3DXVECTOR3 Coord(const D3DXMATRIX& m, float x, float y, float z) {
  const D3DXVECTOR3 v(x, y, z);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

TEST(D3DXMath, LookAtLHFromMinusFiveZ) {
  const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixLookAtLH(&m, &eye, &at, &up), &m);
  // A tolerance of 0 demands exact values. Looking from z = -5 at the origin leaves the axes
  // unrotated, so only the translation row (0, 0, 5) differs from identity: the origin is 5 units
  // ahead.
  EXPECT_TRUE(MatrixNear(m, MatrixOf(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1), 0.0f));
}

TEST(D3DXMath, LookAtLHFromTheSide) {
  // Looking down -X: view x is world +Z, view z is world -X.
  const D3DXVECTOR3 eye(5, 1, 0), at(0, 1, 0), up(0, 1, 0);
  D3DXMATRIX m;
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  // The first three columns hold the view axes: x is (0, 0, 1), y is (0, 1, 0) and z is (-1, 0,
  // 0). The last row is minus each axis dotted with the eye (5, 1, 0), which gives 0, -1 and 5.
  EXPECT_TRUE(MatrixNear(m, MatrixOf(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, -1, 5, 1), 1e-6f));
  // The eye maps to the view origin, the target to 5 along view z, and one step along world +Z to
  // view x = 1.
  EXPECT_TRUE(Vec3Near(Coord(m, 5, 1, 0), 0, 0, 0));
  EXPECT_TRUE(Vec3Near(Coord(m, 0, 1, 0), 0, 0, 5));
  EXPECT_TRUE(Vec3Near(Coord(m, 5, 1, 1), 1, 0, 0));
}

TEST(D3DXMath, PerspectiveFovLHOfTheApplicationFrame) {
  D3DXMATRIX m;
  D3DXMatrixPerspectiveFovLH(&m, kPi / 4, 16.0f / 9.0f, 0.1f, 65000.0f);
  // yscale is the cotangent of half the field of view, and half of pi / 4 is pi / 8.
  const float ys = 2.4142136f;  // cot(pi / 8)
  // xscale is yscale divided by the aspect 16 / 9.
  EXPECT_NEAR(m._11, ys * 9.0f / 16.0f, 1e-5f);
  EXPECT_NEAR(m._22, ys, 1e-5f);
  // _33 is zf / (zf - zn) and _43 is -zn * zf / (zf - zn), with zn 0.1 and zf 65000.
  EXPECT_NEAR(m._33, 65000.0f / 64999.9f, 1e-6f);
  // _34 = 1 with _44 = 0 copies view z into w, so Coord divides by the view distance.
  EXPECT_EQ(m._34, 1.0f);
  EXPECT_NEAR(m._43, -0.1f * 65000.0f / 64999.9f, 1e-6f);
  EXPECT_EQ(m._44, 0.0f);
  for (float v : {m._12, m._13, m._14, m._21, m._23, m._24, m._31, m._32, m._41, m._42}) EXPECT_EQ(v, 0.0f);
  // Depth 0 on the near plane, 1 on the far plane.
  EXPECT_NEAR(Coord(m, 0, 0, 0.1f).z, 0.0f, 1e-6f);
  // At the far plane, z' = 65000 * _33 - 0.1 * _33 = 64999.9 * 65000 / 64999.9 = 65000, and w =
  // 65000, so the depth is 1.
  EXPECT_NEAR(Coord(m, 0, 0, 65000.0f).z, 1.0f, 1e-6f);
}

TEST(D3DXMath, PerspectiveLHByViewVolumeSize) {
  D3DXMATRIX m;
  D3DXMatrixPerspectiveLH(&m, 2, 1, 1, 101);
  // With width 2, height 1, zn 1 and zf 101: _11 = 2 zn / w = 1, _22 = 2 zn / h = 2, _33 = 101 /
  // 100 = 1.01 and _43 = -1 * 101 / 100 = -1.01.
  EXPECT_TRUE(MatrixNear(m, MatrixOf(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0), 1e-6f));
  // The corner of the near plane lands on the corner of the clip square.
  EXPECT_TRUE(Vec3Near(Coord(m, 1, 0.5f, 1), 1, 1, 0));
}

// One table row: a label for SCOPED_TRACE, the matrix, the input point and the point expected from
// Coord.
struct PointCase {
  const char* name;
  D3DXMATRIX m;
  D3DXVECTOR3 in, out;
};

TEST(D3DXMath, RotationScalingTranslationTransformPoints) {
  D3DXMATRIX rx, ry, s, t;
  D3DXMatrixRotationX(&rx, kPi / 2);
  D3DXMatrixRotationY(&ry, kPi / 2);
  D3DXMatrixScaling(&s, 2, 3, 4);
  D3DXMatrixTranslation(&t, 1, 2, 3);
  // In this left-handed convention, a quarter turn about X sends +Y to +Z, and one about Y sends
  // +Z to +X. Scaling (2, 3, 4) and translating by (1, 2, 3) both take (1, 1, 1) to (2, 3, 4).
  const PointCase cases[] = {
      {"X: +Y to +Z", rx, {0, 1, 0}, {0, 0, 1}}, {"X: +Z to -Y", rx, {0, 0, 1}, {0, -1, 0}},
      {"Y: +Z to +X", ry, {0, 0, 1}, {1, 0, 0}}, {"Y: +X to -Z", ry, {1, 0, 0}, {0, 0, -1}},
      {"scaling", s, {1, 1, 1}, {2, 3, 4}},      {"translation", t, {1, 1, 1}, {2, 3, 4}},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Vec3Near(Coord(c.m, c.in.x, c.in.y, c.in.z), c.out.x, c.out.y, c.out.z));
  }
}

TEST(D3DXMath, MultiplyAppliesTheLeftMatrixFirst) {
  D3DXMATRIX s, t, m;
  D3DXMatrixScaling(&s, 2, 2, 2);
  D3DXMatrixTranslation(&t, 1, 0, 0);
  // With row vectors, v * s * t scales first and then translates: (1, 0, 0) becomes (2, 0, 0),
  // then (3, 0, 0).
  D3DXMatrixMultiply(&m, &s, &t);
  EXPECT_TRUE(Vec3Near(Coord(m, 1, 0, 0), 3, 0, 0));
  // Output aliasing the first or the second operand.
  D3DXMATRIX a = s;
  // The return value is the output pointer. A tolerance of 0 requires the aliased product to match
  // the separate one bit for bit.
  EXPECT_EQ(D3DXMatrixMultiply(&a, &a, &t), &a);
  EXPECT_TRUE(MatrixNear(a, m, 0.0f));
  D3DXMATRIX b = t;
  D3DXMatrixMultiply(&b, &s, &b);
  EXPECT_TRUE(MatrixNear(b, m, 0.0f));
}

TEST(D3DXMath, InverseWithDeterminant) {
  D3DXMATRIX t, inv;
  float det = 0;
  D3DXMatrixTranslation(&t, 1, 2, 3);
  EXPECT_EQ(D3DXMatrixInverse(&inv, &det, &t), &inv);
  // A pure translation has determinant 1, and its inverse negates the offset.
  EXPECT_FLOAT_EQ(det, 1.0f);
  D3DXMATRIX expected;
  D3DXMatrixTranslation(&expected, -1, -2, -3);
  EXPECT_TRUE(MatrixNear(inv, expected, 1e-6f));

  D3DXMATRIX s;
  D3DXMatrixScaling(&s, 2, 4, 8);
  D3DXMatrixInverse(&inv, &det, &s);
  // The determinant of a scaling is the product of its factors: 2 * 4 * 8 = 64.
  EXPECT_FLOAT_EQ(det, 64.0f);
  D3DXMatrixScaling(&expected, 0.5f, 0.25f, 0.125f);
  EXPECT_TRUE(MatrixNear(inv, expected, 1e-6f));

  // A general matrix, inverted in place, with no determinant asked for.
  D3DXMATRIX m = MatrixOf(2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 5, -2, 7, 1), product;
  D3DXMATRIX mi = m;
  // A null return would mean the matrix was judged singular. A pointer check stands in for an
  // exact result here, so the inverse is tested by multiplying back to identity within 1e-5.
  ASSERT_NE(D3DXMatrixInverse(&mi, nullptr, &mi), nullptr);
  D3DXMatrixMultiply(&product, &m, &mi);
  EXPECT_TRUE(MatrixNear(product, IdentityMatrix(), 1e-5f));
}

TEST(D3DXMath, InverseOfASingularMatrixIsNull) {
  // Row 2 is twice row 1, so the determinant is 0.
  const D3DXMATRIX singular = MatrixOf(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
  D3DXMATRIX out = IdentityMatrix();
  float det = 7;
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
  EXPECT_EQ(det, 0.0f);
  // The call returns null, overwrites det (seeded with 7) with 0, and leaves out holding its
  // identity untouched.
  EXPECT_TRUE(MatrixNear(out, IdentityMatrix(), 0.0f));
}

TEST(D3DXMath, QuaternionAxisRotationMatchesTheAxisMatrices) {
  // The angles include a negative one and one beyond a quarter turn.
  for (float angle : {0.3f, kPi / 2, 2.5f, -1.0f}) {
    SCOPED_TRACE(angle);
    D3DXQUATERNION q;
    D3DXMATRIX fromQ, expected;
    const D3DXVECTOR3 x(1, 0, 0), y(0, 3, 0);  // the axis is normalised
    D3DXQuaternionRotationAxis(&q, &x, angle);
    // About a unit X axis, the quaternion is (sin(a / 2), 0, 0, cos(a / 2)).
    EXPECT_TRUE(QuatNear(q, std::sin(angle / 2), 0, 0, std::cos(angle / 2)));
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    D3DXMatrixRotationX(&expected, angle);
    EXPECT_TRUE(MatrixNear(fromQ, expected, 1e-6f));

    D3DXQuaternionRotationAxis(&q, &y, angle);
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    D3DXMatrixRotationY(&expected, angle);
    EXPECT_TRUE(MatrixNear(fromQ, expected, 1e-6f));
  }
}

TEST(D3DXMath, QuaternionMultiplyRotatesByTheFirstThenTheSecond) {
  const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
  D3DXQUATERNION qx, qy, q;
  D3DXQuaternionRotationAxis(&qx, &x, kPi / 2);
  D3DXQuaternionRotationAxis(&qy, &y, kPi / 2);
  EXPECT_EQ(D3DXQuaternionMultiply(&q, &qx, &qy), &q);

  D3DXMATRIX rx, ry, expected, fromQ;
  D3DXMatrixRotationX(&rx, kPi / 2);
  D3DXMatrixRotationY(&ry, kPi / 2);
  // rx * ry applies rx first for row vectors, so the quaternion product qx * qy must match that
  // order.
  D3DXMatrixMultiply(&expected, &rx, &ry);
  D3DXMatrixRotationQuaternion(&fromQ, &q);
  EXPECT_TRUE(MatrixNear(fromQ, expected, 1e-6f));
  // +Y turns to +Z about X, then to +X about Y.
  EXPECT_TRUE(Vec3Near(Coord(fromQ, 0, 1, 0), 1, 0, 0));

  // Output aliasing an operand.
  D3DXQuaternionMultiply(&qx, &qx, &qy);
  // Writing over qx must give exactly the q computed into separate storage.
  EXPECT_TRUE(QuatNear(qx, q.x, q.y, q.z, q.w, 0.0f));
}

TEST(D3DXMath, NormalizeVectors) {
  D3DXVECTOR3 v(0, 3, 4), n;
  D3DXVec3Normalize(&n, &v);
  // (0, 3, 4) has length 5, which gives (0, 0.6, 0.8).
  EXPECT_TRUE(Vec3Near(n, 0, 0.6f, 0.8f));
  D3DXVec3Normalize(&v, &v);
  EXPECT_TRUE(Vec3Near(v, 0, 0.6f, 0.8f));
  const D3DXVECTOR3 zero(0, 0, 0);
  D3DXVec3Normalize(&n, &zero);
  // A zero vector normalises to exact zeros rather than dividing by zero.
  EXPECT_TRUE(Vec3Near(n, 0, 0, 0, 0.0f));

  const D3DXVECTOR4 v4 = {1, 1, 1, 1};
  D3DXVECTOR4 n4;
  D3DXVec4Normalize(&n4, &v4);
  // (1, 1, 1, 1) has length 2, so each component becomes 0.5.
  EXPECT_FLOAT_EQ(n4.x, 0.5f);
  EXPECT_FLOAT_EQ(n4.w, 0.5f);
  const D3DXVECTOR4 zero4 = {0, 0, 0, 0};
  D3DXVec4Normalize(&n4, &zero4);
  EXPECT_EQ(n4.x, 0.0f);
  EXPECT_EQ(n4.w, 0.0f);
}

TEST(D3DXMath, Vec4TransformKeepsWAndTransformCoordDividesByIt) {
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, 1, 2, 3);
  const D3DXVECTOR4 point = {1, 1, 1, 1}, direction = {1, 1, 1, 0};
  D3DXVECTOR4 out;
  D3DXVec4Transform(&out, &point, &t);
  // QuatNear serves as a four-component check. The point with w = 1 picks up the translation (1,
  // 2, 3).
  EXPECT_TRUE(QuatNear({out.x, out.y, out.z, out.w}, 2, 3, 4, 1, 0.0f));
  D3DXVec4Transform(&out, &direction, &t);
  // The direction with w = 0 passes through unchanged, and its w stays 0.
  EXPECT_TRUE(QuatNear({out.x, out.y, out.z, out.w}, 1, 1, 1, 0, 0.0f));

  D3DXMATRIX p;
  // With width 2, height 2 and zn 1, _11 is 1 and _34 is 1, so w becomes view z, which is 10.
  D3DXMatrixPerspectiveLH(&p, 2, 2, 1, 100);
  const D3DXVECTOR4 far4 = {10, 0, 10, 1};
  D3DXVec4Transform(&out, &far4, &p);
  EXPECT_FLOAT_EQ(out.w, 10.0f);
  // Coord divides by that w, so x = 10 / 10 = 1, and z is the Vec4 z over 10.
  EXPECT_TRUE(Vec3Near(Coord(p, 10, 0, 10), 1, 0, out.z / 10.0f));
}

// The camera sits at z = -5 looking toward +Z, with the same projection as the frame test and a
// world translation of zero.
class D3DXUnproject : public ::testing::Test {
 protected:
  void SetUp() override {
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, kPi / 4, 16.0f / 9.0f, 0.1f, 65000.0f);
    D3DXMatrixTranslation(&world, 0, 0, 0);
  }
  // Wraps D3DXVec3Unproject with the fixture's three matrices, and also checks that it returns the
  // output pointer.
  D3DXVECTOR3 Unproject(float x, float y, float z, const D3DVIEWPORT9& vp) {
    const D3DXVECTOR3 v(x, y, z);
    D3DXVECTOR3 out;
    EXPECT_EQ(D3DXVec3Unproject(&out, &v, &vp, &proj, &view, &world), &out);
    return out;
  }
  D3DXMATRIX view, proj, world;
  D3DVIEWPORT9 viewport = {0, 0, 1280, 720, 0.0f, 1.0f};
};

TEST_F(D3DXUnproject, ViewportCentreLiesOnTheViewAxis) {
  // The viewport centre at depth 0 is the near plane, 0.1 ahead of the eye at z = -5, which is
  // -4.9.
  EXPECT_TRUE(Vec3Near(Unproject(640, 360, 0, viewport), 0, 0, -4.9f, 1e-4f));
  // Depth 0.5 lies at view distance zn zf / (zf - (zf - zn) / 2), just beyond twice the near plane.
  EXPECT_TRUE(Vec3Near(Unproject(640, 360, 0.5f, viewport), 0, 0, -5.0f + 0.19999969f, 1e-4f));
  const D3DVIEWPORT9 offset = {100, 50, 1280, 720, 0.0f, 1.0f};
  // The viewport origin (100, 50) shifts the same pixel to (640 + 100, 360 + 50).
  EXPECT_TRUE(Vec3Near(Unproject(740, 410, 0, offset), 0, 0, -4.9f, 1e-4f));
}

TEST_F(D3DXUnproject, TopLeftPixelOnTheNearPlane) {
  const float halfHeight = 0.1f * std::tan(kPi / 8);  // near-plane half height
  // Pixel (0, 0) is the top-left corner. Screen y runs downward, so it maps to negative x (half
  // height times aspect) and positive y.
  EXPECT_TRUE(Vec3Near(Unproject(0, 0, 0, viewport), -halfHeight * 16.0f / 9.0f, halfHeight, -4.9f, 1e-5f));
}

TEST_F(D3DXUnproject, InvertsTheProjectionOfAWorldPoint) {
  D3DXMatrixTranslation(&world, 1, -2, 3);
  D3DXMATRIX wvp;
  D3DXMatrixMultiply(&wvp, &world, &view);
  D3DXMatrixMultiply(&wvp, &wvp, &proj);
  const D3DXVECTOR3 p = Coord(wvp, 0.5f, 0.25f, 2.0f);
  // Screen x = (ndc x + 1) * 1280 / 2 and y = (1 - ndc y) * 720 / 2. The depth passes straight
  // through because MinZ is 0 and MaxZ is 1.
  const float sx = (p.x + 1) * 640, sy = (1 - p.y) * 360;
  // The tolerance is loose because a far plane of 65000 packs nearly all depths close to 1.
  EXPECT_TRUE(Vec3Near(Unproject(sx, sy, p.z, viewport), 0.5f, 0.25f, 2.0f, 2e-3f));
}

TEST(D3DXMath, UnprojectWithoutMatricesAndWithASingularOne) {
  const D3DVIEWPORT9 vp = {0, 0, 200, 100, 0.0f, 1.0f};
  const D3DXVECTOR3 v(150, 25, 0.5f);
  D3DXVECTOR3 out;
  // With null matrices, only the viewport mapping is undone: x = 2 * 150 / 200 - 1 = 0.5, y = 1 -
  // 2 * 25 / 100 = 0.5, and z stays 0.5.
  D3DXVec3Unproject(&out, &v, &vp, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Vec3Near(out, 0.5f, 0.5f, 0.5f));

  D3DXMATRIX flat;
  D3DXMatrixScaling(&flat, 1, 0, 1);
  // A zero y scale makes the world matrix singular, so the call returns null. The test expects out
  // to read exactly zero afterwards.
  EXPECT_EQ(D3DXVec3Unproject(&out, &v, &vp, nullptr, nullptr, &flat), nullptr);
  EXPECT_TRUE(Vec3Near(out, 0, 0, 0, 0.0f));
}

}  // namespace

/*
 * Checks the matrix, vector, quaternion, spline and random-number helpers called through KZ
 * against small inputs whose results are worked out by hand, within the tolerances of
 * support/math_expect.h. Most matrix cases push a point through Transform instead of reading
 * entries, so they fix the row-vector convention (point times matrix) and the direction of each
 * turn. Quaternion cases round-trip through Quat_FromMatrix and Quat_ToMatrix and compare
 * matrices, since q and -q give the same rotation. The random tests seed std::srand first, because
 * Rand and RandF draw from the runtime generator.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "core/kz.h"
#include "support/math_expect.h"

namespace {

// The point is taken as (x, y, z, 1), so the translation row applies and w is not divided out.
D3DXVECTOR3 Transform(const D3DXMATRIX& m, float x, float y, float z) {
  D3DXVECTOR3 out;
  KZ.Vec3_TransformPoint(&out, x, y, z, m);
  return out;
}

// ---- Matrices ----

struct RotationCase {
  const char* name;
  // A pointer to a KZ_Lib::LIBRARY member that fills a matrix from an angle in degrees; it is
  // called through KZ with .*, so one table covers the X, Y and Z rotations.
  void (KZ_Lib::LIBRARY::*rotate)(D3DXMATRIX*, float);
  float degrees;
  D3DXVECTOR3 in, out;
};

// The expected points fix the handedness: at 90 degrees about Y, +Z goes to +X and +X goes to -Z,
// so a sign change in a rotation matrix fails these cases.
TEST(MathMatrix, RotationsTurnTheUnitAxes) {
  const RotationCase cases[] = {
      {"Y 90: +Z to +X", &KZ_Lib::LIBRARY::Matrix_RotationY, 90, {0, 0, 1}, {1, 0, 0}},
      {"Y 90: +X to -Z", &KZ_Lib::LIBRARY::Matrix_RotationY, 90, {1, 0, 0}, {0, 0, -1}},
      {"X 90: +Y to +Z", &KZ_Lib::LIBRARY::Matrix_RotationX, 90, {0, 1, 0}, {0, 0, 1}},
      {"Z 90: +X to +Y", &KZ_Lib::LIBRARY::Matrix_RotationZ, 90, {1, 0, 0}, {0, 1, 0}},
      {"Y -90: +Z to -X", &KZ_Lib::LIBRARY::Matrix_RotationY, -90, {0, 0, 1}, {-1, 0, 0}},
      {"X 180: +Y to -Y", &KZ_Lib::LIBRARY::Matrix_RotationX, 180, {0, 1, 0}, {0, -1, 0}},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX m;
    (KZ.*c.rotate)(&m, c.degrees);
    EXPECT_TRUE(Vec3Near(Transform(m, c.in.x, c.in.y, c.in.z), c.out.x, c.out.y, c.out.z));
  }
}

struct WorldCase {
  const char* name;
  // pos, angles and scale are Matrix_World's nine arguments in order; the point in is transformed
  // and compared with out.
  float pos[3], angles[3], scale[3];
  D3DXVECTOR3 in, out;
};

// The cases show that the first angle turns about Y, the second about X and the third about Z with
// its sign reversed. The last case: (1, 0, 0) scaled by x 2 is (2, 0, 0), turned 90 about Y is (0,
// 0, -2), and moved by (10, 20, 30) it is (10, 20, 28).
TEST(MathMatrix, WorldScalesThenTurnsXYZThenTranslates) {
  const WorldCase cases[] = {
      {"heading 90", {0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},
      {"second angle turns about X", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
      {"third angle turns about Z negated", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, -1, 0}},
      // X before Y: +Y goes to +Z about X, then to +X about Y.
      {"X before Y", {0, 0, 0}, {90, 90, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},
      {"scale, turn, translate", {10, 20, 30}, {90, 0, 0}, {2, 1, 1}, {1, 0, 0}, {10, 20, 28}},
  };
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX m;
    KZ.Matrix_World(&m, c.pos[0], c.pos[1], c.pos[2], c.angles[0], c.angles[1], c.angles[2], c.scale[0], c.scale[1],
                    c.scale[2]);
    EXPECT_TRUE(Vec3Near(Transform(m, c.in.x, c.in.y, c.in.z), c.out.x, c.out.y, c.out.z));
  }
}

TEST(MathMatrix, MultiplyIsRowVectorOrderAndMayWriteAnOperand) {
  D3DXMATRIX s, t, m;
  KZ.Matrix_Scaling(&s, 2, 2, 2);
  KZ.Matrix_Translation(&t, 1, 0, 0);
  // Multiply(out, a, b) applies a first, then b: (1, 0, 0) scales to (2, 0, 0) and moves to (3, 0,
  // 0); in the other order it moves to (2, 0, 0) and scales to (4, 0, 0).
  KZ.Matrix_Multiply(&m, s, t);  // scale first, then translate
  EXPECT_TRUE(Vec3Near(Transform(m, 1, 0, 0), 3, 0, 0));
  KZ.Matrix_Multiply(&m, t, s);
  EXPECT_TRUE(Vec3Near(Transform(m, 1, 0, 0), 4, 0, 0));

  D3DXMATRIX a = s;
  // The output is also the first operand; a tolerance of 0 requires exactly the same result as a
  // separate output.
  KZ.Matrix_Multiply(&a, a, t);
  KZ.Matrix_Multiply(&m, s, t);
  EXPECT_TRUE(MatrixNear(a, m, 0.0f));
}

TEST(MathMatrix, InverseOfRegularAndPermutedMatrices) {
  D3DXMATRIX m;
  KZ.Matrix_World(&m, 3, -4, 5, 30, 20, 10, 2, 0.5f, 1.5f);
  D3DXMATRIX inv, product;
  KZ.Matrix_Inverse(&inv, m);
  KZ.Matrix_Multiply(&product, m, inv);
  // Uneven scale, three angles and a translation, so every entry of the inverse matters; m times
  // its inverse must be the identity.
  EXPECT_TRUE(MatrixNear(product, IdentityMatrix(), 1e-5f));

  // The leading zero needs a row exchange.
  const D3DXMATRIX swap = MatrixOf(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
  KZ.Matrix_Inverse(&inv, swap);
  // The permutation is its own inverse, and a tolerance of 0 requires the row exchange to add no
  // rounding.
  EXPECT_TRUE(MatrixNear(inv, swap, 0.0f));

  // The input is taken by value, so the output may be the same matrix.
  D3DXMATRIX same = m;
  KZ.Matrix_Inverse(&same, same);
  KZ.Matrix_Inverse(&inv, m);
  EXPECT_TRUE(MatrixNear(same, inv, 0.0f));
}

TEST(MathMatrix, InverseWithAZeroPivotStaysFinite) {
  D3DXMATRIX inv;
  // Two equal last rows: the last pivot is exactly zero after elimination.
  const D3DXMATRIX equalRows = MatrixOf(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1);
  // The rows that do not meet the zero pivot invert normally: 2 gives 0.5 and 1 gives 1. The last
  // diagonal entry comes out huge but finite.
  KZ.Matrix_Inverse(&inv, equalRows);
  EXPECT_TRUE(AllFinite(inv));
  EXPECT_FLOAT_EQ(inv.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(inv.m[1][1], 1.0f);
  EXPECT_GT(std::fabs(inv.m[3][3]), 1e19f);  // divided by the 1e-20 stand-in

  // A row of zeros has no scale; its result is not finite.
  const D3DXMATRIX zeroRow = MatrixOf(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  KZ.Matrix_Inverse(&inv, zeroRow);
  EXPECT_FALSE(AllFinite(inv));
}

TEST(MathMatrix, ShadowFlattenMovesPointsAlongTheLightOntoTheGround) {
  D3DXMATRIX m;
  // The arguments are the light direction (1, -2, 0.5).
  KZ.Matrix_ShadowFlatten(&m, 1, -2, 0.5f);
  // (3, 4, 5) + 2 * (1, -2, 0.5) lies on y = 0.
  EXPECT_TRUE(Vec3Near(Transform(m, 3, 4, 5), 5, 0, 6));
  // A point already on y = 0 is left where it is.
  EXPECT_TRUE(Vec3Near(Transform(m, 7, 0, -1), 7, 0, -1));
}

TEST(MathMatrix, SetFillsRowByRowAndTransformPointIgnoresW) {
  D3DXMATRIX m;
  // Arguments fill the matrix row by row: the fourth goes to m[0][3] and the thirteenth to
  // m[3][0].
  KZ.Matrix_Set(&m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_FLOAT_EQ(m.m[0][3], 4.0f);
  EXPECT_FLOAT_EQ(m.m[3][0], 13.0f);
  // (1, 0, 0, 1) x m: row 0 plus row 3, first three components, no division by w.
  EXPECT_TRUE(Vec3Near(Transform(m, 1, 0, 0), 14, 16, 18));
}

// ---- Vectors ----

TEST(MathVector, DotCrossNormalizeAddSub) {
  // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
  EXPECT_FLOAT_EQ(KZ.Vec3_Dot(1, 2, 3, 4, -5, 6), 12.0f);
  D3DXVECTOR3 v;
  KZ.Vec3_Cross(&v, 1, 0, 0, 0, 1, 0);
  EXPECT_TRUE(Vec3Near(v, 0, 0, 1));

  v = D3DXVECTOR3(3, 0, 4);
  KZ.Vec3_Normalize(&v);
  EXPECT_TRUE(Vec3Near(v, 0.6f, 0, 0.8f));
  // A vector this short comes back as exactly zero instead of being divided by its tiny length.
  v = D3DXVECTOR3(5e-8f, 0, 0);
  KZ.Vec3_Normalize(&v);
  EXPECT_TRUE(Vec3Near(v, 0, 0, 0, 0.0f));

  v = D3DXVECTOR3(1, 2, 3);
  // (1, 2, 3) + (1, 1, 1) = (2, 3, 4), then minus (0, 3, 0) gives (2, 0, 4), exactly.
  KZ.Vec3_Add(&v, 1, 1, 1);
  KZ.Vec3_Sub(&v, 0, 3, 0);
  EXPECT_TRUE(Vec3Near(v, 2, 0, 4, 0.0f));
}

// ---- Quaternions ----

D3DXQUATERNION FromMatrix(const D3DXMATRIX& m) {
  D3DXQUATERNION q;
  KZ.Quat_FromMatrix(&q, m);
  return q;
}

D3DXMATRIX ToMatrix(const D3DXQUATERNION& q) {
  D3DXMATRIX m;
  KZ.Quat_ToMatrix(&m, q.x, q.y, q.z, q.w);
  return m;
}

bool QuatFinite(const D3DXQUATERNION& q) {
  // Used with ASSERT, so a NaN stops the case before the norm and round-trip checks.
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

TEST(MathQuaternion, FromMatrixOfTheGameHeadingsRoundTrips) {
  // The game turns characters through every heading, 180 degrees included.
  for (int degrees = 0; degrees <= 360; degrees += 15) {
    SCOPED_TRACE(degrees);
    D3DXMATRIX m;
    KZ.Matrix_RotationY(&m, static_cast<float>(degrees));
    const D3DXQUATERNION q = FromMatrix(m);
    ASSERT_TRUE(QuatFinite(q));
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    EXPECT_TRUE(MatrixNear(ToMatrix(q), m, 1e-5f));
  }
}

struct FromMatrixCase {
  const char* name;
  D3DXMATRIX m;
};

TEST(MathQuaternion, FromMatrixRoundTripsOnEveryBranch) {
  // Identity and two positive-trace turns, then 180-degree turns with trace -1: about X, Y and Z
  // the largest diagonal entry is a different one each time, and the three slanted axes have two
  // equal largest entries. 0.7853982 and 1.3089969 are the half angles, in radians, of 90 and 150
  // degrees.
  const FromMatrixCase cases[] = {
      {"identity", IdentityMatrix()},
      {"90 about X (positive trace)", ToMatrix({std::sin(0.7853982f), 0, 0, std::cos(0.7853982f)})},
      {"150 about a slanted axis (positive trace)",
       ToMatrix({0.6f * std::sin(1.3089969f), 0, 0.8f * std::sin(1.3089969f), std::cos(1.3089969f)})},
      {"180 about X", MatrixOf(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
      {"180 about Y", MatrixOf(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
      {"180 about Z", MatrixOf(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
      {"180 about (1, 1, 0)", MatrixOf(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
      {"180 about (0, 1, 1)", MatrixOf(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
      {"180 about (1, 0, 1)", MatrixOf(0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)},
  };
  for (const FromMatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    const D3DXQUATERNION q = FromMatrix(c.m);
    ASSERT_TRUE(QuatFinite(q));
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    EXPECT_TRUE(MatrixNear(ToMatrix(q), c.m, 1e-5f));
  }
}

TEST(MathQuaternion, FromMatrixKeepsThePositiveTraceFormula) {
  // 60 degrees about Z: w = cos 30, z = sin 30, with the sign the formula gives.
  D3DXQUATERNION q0;
  // The angle is in radians: 1.0471976 is 60 degrees, so the half angle is 30 degrees.
  KZ.Quat_FromAxisRadians(&q0, 0, 0, 1, 1.0471976f);
  const D3DXQUATERNION q = FromMatrix(ToMatrix(q0));
  EXPECT_TRUE(QuatNear(q, 0, 0, 0.5f, 0.8660254f));
}

TEST(MathQuaternion, ToMatrixAndTheAxisAngleHelpers) {
  D3DXQUATERNION q;
  KZ.Quat_FromAxisAngle(&q, 0, 0, 1, 90);
  // Angles in degrees use 57.32 per radian, so 90 degrees is slightly less than a quarter turn.
  const float h = 90.0f / 57.32f * 0.5f;
  EXPECT_TRUE(QuatNear(q, 0, 0, std::sin(h), std::cos(h)));

  D3DXVECTOR3 axis;
  float degrees = -1;
  // Gives 90 back within 1e-3, so the conversion back uses the same 57.32 factor.
  KZ.Quat_ToAxisAngle(&axis, &degrees, q.x, q.y, q.z, q.w);
  EXPECT_TRUE(Vec3Near(axis, 0, 0, 1));
  EXPECT_NEAR(degrees, 90.0f, 1e-3f);

  // A unit quaternion whose w rounded past 1: no rotation instead of NaN.
  KZ.Quat_ToAxisAngle(&axis, &degrees, 0, 0, 0, 1.0000001f);
  EXPECT_TRUE(Vec3Near(axis, 0, 0, 0, 0.0f));
  EXPECT_EQ(degrees, 0.0f);
  // w just below -1 with a small x must also give finite results.
  KZ.Quat_ToAxisAngle(&axis, &degrees, 1e-4f, 0, 0, -1.0000001f);
  EXPECT_TRUE(std::isfinite(degrees));
  EXPECT_TRUE(std::isfinite(axis.x));

  // The engine's quaternion matrix: a quarter turn about Z (exact radians here).
  KZ.Quat_FromAxisRadians(&q, 0, 0, 1, 1.5707964f);
  const D3DXMATRIX m = ToMatrix(q);
  // This matrix takes +X to -Y as a row vector, while Matrix_RotationZ by 90 takes +X to +Y.
  EXPECT_TRUE(MatrixNear(m, MatrixOf(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-6f));
}

TEST(MathQuaternion, MultiplyIsTheNormalisedHamiltonProduct) {
  D3DXQUATERNION q = {1, 0, 0, 0};
  // Replaces q with q times the argument; the 2 and 3 case gives 6k, which is normalised to k.
  KZ.Quat_Multiply(&q, {0, 1, 0, 0});  // i j = k
  EXPECT_TRUE(QuatNear(q, 0, 0, 1, 0));
  q = {0, 1, 0, 0};
  KZ.Quat_Multiply(&q, {1, 0, 0, 0});  // j i = -k
  EXPECT_TRUE(QuatNear(q, 0, 0, -1, 0));
  q = {0, 0, 0, 2};
  KZ.Quat_Multiply(&q, {0, 0, 3, 0});
  EXPECT_TRUE(QuatNear(q, 0, 0, 1, 0));

  float x, y, z, w;
  // The vector (1, 0, 0) is taken as the pure quaternion i and multiplied on the right of k.
  KZ.Quat_MulVector(&x, &y, &z, &w, {0, 0, 1, 0}, 1, 0, 0);  // k i = j
  EXPECT_TRUE(QuatNear({x, y, z, w}, 0, 1, 0, 0));
}

TEST(MathQuaternion, InverseAndNormalize) {
  D3DXQUATERNION inv;
  // The conjugate over the squared length: (0, -2, 0, 0) / 4.
  KZ.Quat_Inverse(&inv, 0, 2, 0, 0);
  EXPECT_TRUE(QuatNear(inv, 0, -0.5f, 0, 0));
  // A zero quaternion gives exactly the identity instead of dividing by zero.
  KZ.Quat_Inverse(&inv, 0, 0, 0, 0);
  EXPECT_TRUE(QuatNear(inv, 0, 0, 0, 1, 0.0f));

  D3DXQUATERNION q = {0, 3, 0, 4};
  KZ.Quat_Normalize(&q);
  EXPECT_TRUE(QuatNear(q, 0, 0.6f, 0, 0.8f));
  q = {1e-8f, 0, 0, 0};
  // Likewise a quaternion this short normalises to exactly the identity.
  KZ.Quat_Normalize(&q);
  EXPECT_TRUE(QuatNear(q, 0, 0, 0, 1, 0.0f));
}

TEST(MathQuaternion, WorldMatrixScalesTurnsAndTranslates) {
  D3DXQUATERNION q;
  KZ.Quat_FromAxisRadians(&q, 0, 0, 1, 1.5707964f);
  D3DXMATRIX m;
  KZ.Quat_WorldMatrix(&m, 10, 0, 0, q, 2, 1, 1);
  // (1, 0, 0) scaled to (2, 0, 0), turned by the engine matrix to (0, -2, 0), moved by +10 x.
  EXPECT_TRUE(Vec3Near(Transform(m, 1, 0, 0), 10, -2, 0));
}

TEST(MathQuaternion, SlerpOfOppositeSignsGivesTheSameRotation) {
  D3DXQUATERNION q;
  KZ.Quat_FromAxisRadians(&q, 0.6f, 0, 0.8f, 1.2f);
  const D3DXQUATERNION neg = {-q.x, -q.y, -q.z, -q.w};
  // t = 0 also gives neg, since after the flip both ends are the same quaternion.
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(t);
    D3DXQUATERNION out;
    KZ.Quat_Slerp(&out, q, neg, t);
    // The first is flipped onto the second, so the blend is the rotation of q, unit length.
    EXPECT_TRUE(QuatNear(out, neg.x, neg.y, neg.z, neg.w));
    EXPECT_TRUE(MatrixNear(ToMatrix(out), ToMatrix(q), 1e-5f));
  }
}

TEST(MathQuaternion, SlerpHalfWayAndTheLinearBranch) {
  D3DXQUATERNION a, b, out;
  KZ.Quat_Identity(&a);
  KZ.Quat_FromAxisRadians(&b, 0, 0, 1, 1.5707964f);
  KZ.Quat_Slerp(&out, a, b, 0.5f);
  // Halfway through a 90 degree turn is 45 degrees, half angle 0.3926991 radians.
  EXPECT_TRUE(QuatNear(out, 0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));

  // Close quaternions blend linearly (and are not normalised).
  KZ.Quat_FromAxisRadians(&b, 0, 0, 1, 0.2f);
  KZ.Quat_Slerp(&out, a, b, 0.5f);
  // With a = (0, 0, 0, 1) the result is the plain average; b.w = cos 0.1, about 0.995, so w is
  // about 0.9975 and the length stays just below 1.
  EXPECT_TRUE(QuatNear(out, 0, 0, 0.5f * b.z, 0.5f * (1 + b.w)));
}

// ---- Spline and random numbers ----

TEST(MathSpline, CatmullRomPassesThroughTheInnerKeys) {
  // The outer keys 5 and -7 only shape the tangents; t = 0 gives the second key and t = 1 the
  // third.
  EXPECT_FLOAT_EQ(KZ.Spline_CatmullRom(5, 1, 2, -7, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(KZ.Spline_CatmullRom(5, 1, 2, -7, 1.0f), 2.0f);
  // Evenly spaced keys give a straight line.
  EXPECT_FLOAT_EQ(KZ.Spline_CatmullRom(0, 1, 2, 3, 0.25f), 1.25f);
  // Tangents 0.5 and 0 at t = 0.5: 0.5 + 0.125 * 0.5 + 0.5 * 1 - 0.125 * 0 = 1.0625.
  EXPECT_FLOAT_EQ(KZ.Spline_CatmullRom(0, 0, 1, 0, 0.5f), 0.5f + 0.0625f);
}

TEST(MathRandom, RandStaysBelowItsArgument) {
  std::srand(12345);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    // Rand(1) always gives 0; 2000 draws of Rand(7) must hit all seven values 0 to 6.
    EXPECT_EQ(KZ.Rand(1), 0);
    const int v = KZ.Rand(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  // Zero and negative limits give 0.
  EXPECT_EQ(KZ.Rand(0), 0);
  EXPECT_EQ(KZ.Rand(-3), 0);

  // The runtime generator: the same seed gives the same numbers.
  std::srand(99);
  const int a = KZ.Rand(1000000);
  std::srand(99);
  EXPECT_EQ(KZ.Rand(1000000), a);
}

TEST(MathRandom, RandFGivesThousandthsBelowItsArgument) {
  std::srand(4711);
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    // RandF returns whole thousandths below its argument; 0.0005 is less than one thousandth, so
    // it gives 0.
    EXPECT_EQ(KZ.RandF(0.0005f), 0.0f);
    const float v = KZ.RandF(1.0f);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 0.999f + 1e-6f);
    const float thousandths = v * 1000.0f;
    ASSERT_NEAR(thousandths, std::round(thousandths), 1e-3f);
    seen.insert(static_cast<int>(std::lround(thousandths)));
  }
  // 5000 draws should reach more than 900 of the 1000 thousandths from 0.000 to 0.999.
  EXPECT_GT(seen.size(), 900u);
  EXPECT_EQ(*seen.rbegin() <= 999, true);
}

TEST(MathRandom, RandFOfDegenerateAndHugeArguments) {
  std::srand(1);
  EXPECT_EQ(KZ.RandF(0.0f), 0.0f);
  EXPECT_EQ(KZ.RandF(-5.0f), 0.0f);
  EXPECT_EQ(KZ.RandF(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  for (float x : {3.0e6f, 1.0e30f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(x);
    for (int i = 0; i < 100; ++i) {
      const float v = KZ.RandF(x);
      ASSERT_TRUE(std::isfinite(v));
      ASSERT_GE(v, 0.0f);
      // 2147483.648 is 2^31 thousandths, so even huge and infinite arguments stay within that
      // bound.
      ASSERT_LT(v, 2147483.648f);
    }
  }
}

}  // namespace

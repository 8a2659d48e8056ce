// The engine's own matrix, vector, quaternion, spline and random-number helpers. Models, motions
// and collisions are authored against these formulas, so they stay exactly as they are.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/kz.h"

namespace KZ_Lib {

namespace {

// Radians per degree, about 0.0174533. The quaternion helpers convert with kDegPerRad instead, and
// the two are not reciprocals: 90 degrees becomes 90 / 57.32, about 1.5701 radians, not 1.5708, so
// a degree value sent through both paths comes back slightly different.
constexpr float kDegToRad = 6.2831855f / 360.0f;
// Degrees per radian of the quaternion axis-angle helpers (and of the game).
constexpr float kDegPerRad = 57.32f;

}  // namespace

// ---- Matrices ----

void LIBRARY::Matrix_Copy(D3DXMATRIX* out, const D3DXMATRIX& m) { *out = m; }

void LIBRARY::Matrix_Identity(D3DXMATRIX* out) { Matrix_Set(out, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

// Both inputs are taken by value, so out may point at either of them, as Matrix_World does with
// &m, m. The matrices act on row vectors, so the product a times b applies a first and then b.
void LIBRARY::Matrix_Multiply(D3DXMATRIX* out, D3DXMATRIX a, D3DXMATRIX b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out->m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// The translation goes in row 3 because a point is a row vector (x, y, z, 1), and
// Vec3_TransformPoint adds row 3 as the offset.
void LIBRARY::Matrix_Translation(D3DXMATRIX* out, float x, float y, float z) {
  Matrix_Identity(out);
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
}

void LIBRARY::Matrix_Scaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  Matrix_Identity(out);
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
}

// The same row-vector layout as the other rotations. At 90 degrees c is 0 and s is 1, so the point
// (0, 1, 0) times row 1 (0, c, s) gives (0, 0, 1): the y axis turns onto z.
void LIBRARY::Matrix_RotationX(D3DXMATRIX* out, float degrees) {
  const float r = degrees * kDegToRad;
  const float c = std::cos(r), s = std::sin(r);
  Matrix_Set(out, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

void LIBRARY::Matrix_RotationY(D3DXMATRIX* out, float degrees) {
  const float r = degrees * kDegToRad;
  const float c = std::cos(r), s = std::sin(r);
  Matrix_Set(out, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

void LIBRARY::Matrix_RotationZ(D3DXMATRIX* out, float degrees) {
  const float r = degrees * kDegToRad;
  const float c = std::cos(r), s = std::sin(r);
  Matrix_Set(out, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Because vectors are rows, a point is first scaled, then turned about X by angle2, then about Y
// by angle1, then about Z by the negated angle3, and last moved to (x, y, z).
void LIBRARY::Matrix_World(D3DXMATRIX* out, float x, float y, float z, float angle1, float angle2, float angle3,
                           float sx, float sy, float sz) {
  D3DXMATRIX m, r;
  Matrix_Scaling(&m, sx, sy, sz);
  Matrix_RotationX(&r, angle2);
  Matrix_Multiply(&m, m, r);
  Matrix_RotationY(&r, angle1);
  Matrix_Multiply(&m, m, r);
  Matrix_RotationZ(&r, -angle3);
  Matrix_Multiply(&m, m, r);
  Matrix_Translation(&r, x, y, z);
  Matrix_Multiply(out, m, r);
}

// Crout's LU decomposition with implicit scaling and partial pivoting, then one forward and back
// substitution per unit column. A zero pivot becomes 1e-20 so a singular matrix still gives
// finite values; a row of zeros gives non-finite ones.
void LIBRARY::Matrix_Inverse(D3DXMATRIX* out, D3DXMATRIX m) {
  constexpr int n = 4;
  constexpr float kTiny = 1.0e-20f;
  float(*a)[4] = m.m;
  float scale[n];
  int index[n];

  // Implicit scaling: scale[i] is 1 over the largest magnitude in row i, so the pivot is chosen by
  // size relative to its own row and not by raw size.
  for (int i = 0; i < n; ++i) {
    float big = 0.0f;
    for (int j = 0; j < n; ++j) {
      const float v = std::fabs(a[i][j]);
      if (v > big) big = v;
    }
    scale[i] = 1.0f / big;
  }

  // Crout order, column by column: rows above the diagonal become U, then rows from the diagonal
  // down are reduced and the one with the largest scaled value becomes the pivot.
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int pivot = j;
    for (int i = j; i < n; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // Of equal rows the last one is taken.
      const float v = scale[i] * std::fabs(sum);
      if (v >= big) {
        big = v;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 0; k < n; ++k) {
        const float t = a[pivot][k];
        a[pivot][k] = a[j][k];
        a[j][k] = t;
      }
      // The row swap moved old row j to index pivot, so its scale moves too; scale[j] is not read
      // again.
      scale[pivot] = scale[j];
    }
    // index[j] records the swap so that each substitution below can apply the same row exchanges
    // to its right-hand side.
    index[j] = pivot;
    if (a[j][j] == 0.0f) a[j][j] = kTiny;
    if (j != n - 1) {
      // Dividing below the pivot gives L a unit diagonal that is not stored; the last column has
      // nothing below it.
      const float d = 1.0f / a[j][j];
      for (int i = j + 1; i < n; ++i) a[i][j] *= d;
    }
  }

  // Each pass solves L U x = e_col and writes x as column col of out. The forward pass undoes the
  // swaps through index, and first skips the leading zeros of b until its first nonzero entry.
  for (int col = 0; col < n; ++col) {
    float b[n] = {};
    b[col] = 1.0f;
    int first = -1;
    for (int i = 0; i < n; ++i) {
      const int ip = index[i];
      float sum = b[ip];
      b[ip] = b[i];
      if (first >= 0) {
        for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
      } else if (sum != 0.0f) {
        first = i;
      }
      b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
      float sum = b[i];
      for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
      b[i] = sum / a[i][i];
    }
    for (int r = 0; r < n; ++r) out->m[r][col] = b[r];
  }
}

// Row 1 becomes (-lx/ly, 0, -lz/ly, 0), so a point (x, y, z) lands at y 0, moved along the
// direction (lx, ly, lz). Light (1, 2, 0) and point (0, 2, 0) give (-1, 0, 0). ly must not be 0.
void LIBRARY::Matrix_ShadowFlatten(D3DXMATRIX* out, float lx, float ly, float lz) {
  Matrix_Identity(out);
  Matrix_RowSet(out, 1, -lx / ly, 0.0f, -lz / ly, 0.0f);
}

void LIBRARY::Matrix_Set(D3DXMATRIX* out, float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                         float m13, float m20, float m21, float m22, float m23, float m30, float m31, float m32,
                         float m33) {
  Matrix_RowSet(out, 0, m00, m01, m02, m03);
  Matrix_RowSet(out, 1, m10, m11, m12, m13);
  Matrix_RowSet(out, 2, m20, m21, m22, m23);
  Matrix_RowSet(out, 3, m30, m31, m32, m33);
}

void LIBRARY::Matrix_RowSet(D3DXMATRIX* out, int row, float a, float b, float c, float d) {
  out->m[row][0] = a;
  out->m[row][1] = b;
  out->m[row][2] = c;
  out->m[row][3] = d;
}

// The point is taken with w = 1. Column 3 is ignored and there is no perspective divide.
void LIBRARY::Vec3_TransformPoint(D3DXVECTOR3* out, float x, float y, float z, const D3DXMATRIX& m) {
  const D3DXVECTOR3 r(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                      x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                      x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]);
  *out = r;
}

// ---- Vectors ----

float LIBRARY::Vec3_Dot(float ax, float ay, float az, float bx, float by, float bz) {
  return ax * bx + ay * by + az * bz;
}

void LIBRARY::Vec3_Cross(D3DXVECTOR3* out, float ax, float ay, float az, float bx, float by, float bz) {
  *out = D3DXVECTOR3(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

// A length below 1e-7 gives the zero vector instead of a division by a near-zero length.
void LIBRARY::Vec3_Normalize(D3DXVECTOR3* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (len < 1.0e-7f) {
    *v = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return;
  }
  v->x /= len;
  v->y /= len;
  v->z /= len;
}

void LIBRARY::Vec3_Add(D3DXVECTOR3* v, float x, float y, float z) {
  v->x += x;
  v->y += y;
  v->z += z;
}

void LIBRARY::Vec3_Sub(D3DXVECTOR3* v, float x, float y, float z) {
  v->x -= x;
  v->y -= y;
  v->z -= z;
}

// ---- Quaternions ----

void LIBRARY::Quat_Identity(D3DXQUATERNION* out) { *out = {0.0f, 0.0f, 0.0f, 1.0f}; }

void LIBRARY::Quat_FromAxisAngle(D3DXQUATERNION* out, float x, float y, float z, float degrees) {
  Quat_FromAxisRadians(out, x, y, z, degrees / kDegPerRad);
}

// The axis is used as given; only a unit axis gives a unit quaternion.
void LIBRARY::Quat_FromAxisRadians(D3DXQUATERNION* out, float x, float y, float z, float radians) {
  const float h = radians * 0.5f;
  const float s = std::sin(h);
  *out = {x * s, y * s, z * s, std::cos(h)};
}

// The axis is the vector part divided by sin(angle / 2). For (0, 0, 0.7071, 0.7071), acos gives
// 0.7854 and the angle is 1.5708, so the axis is (0, 0, 1) and degrees is 1.5708 times 57.32,
// about 90.04. When w is 1 the angle is 0 and the axis is zero.
void LIBRARY::Quat_ToAxisAngle(D3DXVECTOR3* axis, float* degrees, float x, float y, float z, float w) {
  // Rounding can push w of a unit quaternion just past 1, where acos has no value.
  const float cw = w > 1.0f ? 1.0f : (w < -1.0f ? -1.0f : w);
  const float angle = 2.0f * std::acos(cw);
  if (angle == 0.0f) {
    *axis = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    *degrees = 0.0f;
    return;
  }
  const float s = std::sin(angle / 2.0f);
  *axis = D3DXVECTOR3(x / s, y / s, z / s);
  *degrees = angle * kDegPerRad;
}

// Conjugate divided by the squared norm. A zero quaternion has no inverse and gives the identity.
void LIBRARY::Quat_Inverse(D3DXQUATERNION* out, float x, float y, float z, float w) {
  const float n = x * x + y * y + z * z + w * w;
  if (n > 0.0f) {
    *out = {-x / n, -y / n, -z / n, w / n};
  } else {
    Quat_Identity(out);
  }
}

void LIBRARY::Quat_Normalize(D3DXQUATERNION* q) {
  const float len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
  if (len < 1.0e-7f) {
    Quat_Identity(q);
    return;
  }
  q->x /= len;
  q->y /= len;
  q->z /= len;
  q->w /= len;
}

// Hamilton product q times r. q is overwritten with the product and then renormalized, so rounding
// does not build up over repeated calls.
void LIBRARY::Quat_Multiply(D3DXQUATERNION* q, D3DXQUATERNION r) {
  const D3DXQUATERNION a = *q;
  *q = {a.w * r.x + a.x * r.w + a.y * r.z - a.z * r.y, a.w * r.y - a.x * r.z + a.y * r.w + a.z * r.x,
        a.w * r.z + a.x * r.y - a.y * r.x + a.z * r.w, a.w * r.w - a.x * r.x - a.y * r.y - a.z * r.z};
  Quat_Normalize(q);
}

// The product of q and the pure quaternion (v, 0). The w part is minus the dot product of q's
// vector part with v.
void LIBRARY::Quat_MulVector(float* ox, float* oy, float* oz, float* ow, const D3DXQUATERNION& q, float vx, float vy,
                             float vz) {
  const D3DXQUATERNION a = q;
  *ow = -a.x * vx - a.y * vy - a.z * vz;
  *ox = a.w * vx + a.y * vz - a.z * vy;
  *oy = a.w * vy - a.x * vz + a.z * vx;
  *oz = a.w * vz + a.x * vy - a.y * vx;
}

void LIBRARY::Quat_ToMatrix(D3DXMATRIX* out, float x, float y, float z, float w) {
  Matrix_Set(out, 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y), 0.0f,
             2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x), 0.0f,
             2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f, 0.0f, 0.0f, 0.0f,
             1.0f);
}

// The inverse of Quat_ToMatrix. With a positive trace term the quaternion comes from w; otherwise
// (rotations near 180 degrees, where w is near 0) it is built from the component of the largest
// diagonal element, so the division stays well away from zero.
void LIBRARY::Quat_FromMatrix(D3DXQUATERNION* out, D3DXMATRIX m) {
  const float(*a)[4] = m.m;
  // The trace includes a[3][3], which Quat_ToMatrix sets to 1, so for a unit quaternion it equals
  // 4 w squared. The identity gives trace 4, s 2, w 1 and x, y, z 0.
  const float trace = a[0][0] + a[1][1] + a[2][2] + a[3][3];
  if (trace > 0.0f) {
    const float s = std::sqrt(trace);
    *out = {(a[2][1] - a[1][2]) / (2.0f * s), (a[0][2] - a[2][0]) / (2.0f * s), (a[1][0] - a[0][1]) / (2.0f * s),
            s / 2.0f};
    return;
  }
  if (a[0][0] >= a[1][1] && a[0][0] >= a[2][2]) {
    const float s = 2.0f * std::sqrt(a[3][3] + a[0][0] - a[1][1] - a[2][2]);  // 4|x|
    *out = {s / 4.0f, (a[0][1] + a[1][0]) / s, (a[0][2] + a[2][0]) / s, (a[2][1] - a[1][2]) / s};
  } else if (a[1][1] >= a[2][2]) {
    const float s = 2.0f * std::sqrt(a[3][3] + a[1][1] - a[0][0] - a[2][2]);  // 4|y|
    *out = {(a[0][1] + a[1][0]) / s, s / 4.0f, (a[1][2] + a[2][1]) / s, (a[0][2] - a[2][0]) / s};
  } else {
    const float s = 2.0f * std::sqrt(a[3][3] + a[2][2] - a[0][0] - a[1][1]);  // 4|z|
    *out = {(a[0][2] + a[2][0]) / s, (a[1][2] + a[2][1]) / s, s / 4.0f, (a[1][0] - a[0][1]) / s};
  }
}

void LIBRARY::Quat_WorldMatrix(D3DXMATRIX* out, float x, float y, float z, const D3DXQUATERNION& q, float sx, float sy,
                               float sz) {
  D3DXMATRIX m, r;
  Matrix_Scaling(&m, sx, sy, sz);
  Quat_ToMatrix(&r, q.x, q.y, q.z, q.w);
  Matrix_Multiply(&m, m, r);
  Matrix_Translation(&r, x, y, z);
  Matrix_Multiply(out, m, r);
}

// q and -q are the same rotation, so q1 is flipped when the dot is negative and the blend takes
// the shorter arc.
void LIBRARY::Quat_Slerp(D3DXQUATERNION* out, D3DXQUATERNION q1, D3DXQUATERNION q2, float t) {
  float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  if (d < 0.0f) {
    q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
    d = -d;
  }
  float a, b;
  // Once d passes 0.95 (under about 18 degrees apart in four dimensions), sin(omega) is small, so
  // a plain linear blend replaces the slerp weights; the result is not renormalized.
  if (1.0f - d < 0.05f) {
    a = 1.0f - t;
    b = t;
  } else {
    const float omega = std::acos(d);
    const float s = std::sin(omega);
    a = std::sin((1.0f - t) * omega) / s;
    b = std::sin(t * omega) / s;
  }
  *out = {a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z, a * q1.w + b * q2.w};
}

void LIBRARY::Quat_Empty() {}

// ---- Spline and random numbers ----

float LIBRARY::Spline_CatmullRom(float p0, float p1, float p2, float p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float m1 = ((p1 - p0) + (p2 - p1)) * 0.5f;
  const float m2 = ((p2 - p1) + (p3 - p2)) * 0.5f;
  return (2.0f * t3 - 3.0f * t2 + 1.0f) * p1 + (t3 - 2.0f * t2 + t) * m1 + (-2.0f * t3 + 3.0f * t2) * p2 +
         (t3 - t2) * m2;
}

// For n above 0 the result is 0 to n - 1 from std::rand modulo n; zero or negative n gives 0.
int LIBRARY::Rand(int n) {
  if (n <= 0) return 0;
  return std::rand() % n;
}

// The result lies in [0, x) in steps of 0.001. x of 2.5 gives k 2500 and values from 0 to 2.499,
// and any x below 0.001 gives 0.
float LIBRARY::RandF(float x) {
  const float scaled = x * 1000.0f;
  // The range is cut at INT_MAX so huge (or infinite) arguments do not overflow the conversion;
  // NaN fails the first test and gives 0.
  if (!(scaled >= 1.0f)) return 0.0f;
  const int k = scaled >= 2147483648.0f ? INT_MAX : static_cast<int>(scaled);
  return static_cast<float>(std::rand() % k) * 0.001f;
}

}  // namespace KZ_Lib

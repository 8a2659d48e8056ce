// The D3DX matrix functions the engine calls, in the left-handed, row-vector convention.
#include <d3dx9math.h>

#include <cmath>

namespace {

// Dot product; LookAtLH negates it against the eye position to fill the translation row.
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Operand order sets the sign. For example, Cross((0,1,0), (0,0,1)) = (1,0,0), which is how
// LookAtLH gets a rightward x axis from up and z.
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void Zero(D3DXMATRIX* out) {
  for (auto& row : out->m)
    for (float& v : row) v = 0.0f;
}

// All sixteen entries are zeroed first, so only the diagonal is one before a builder overwrites
// its own entries.
void Identity(D3DXMATRIX* out) {
  Zero(out);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
}

}  // namespace

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
  // Row-vector product: the result applies m1 first, then m2. The sum goes into a local and is
  // copied last, so out may be m1 or m2, as Unproject passes &m for both.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                  m1->m[i][3] * m2->m[3][j];
  *out = r;
  return out;
}

// Inverse through the adjugate: the cofactors are built from the 2x2 minors of the top and the
// bottom two rows, in double precision.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Everything is copied into doubles before any write. This lets out alias m and reduces
  // cancellation in the minor products.
  double a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m->m[i][j];

  // s0 to s5 are the 2x2 minors of rows 0 and 1, and c0 to c5 those of rows 2 and 3. The
  // determinant and every cofactor are built from their products.
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  // Example: for diag(2,2,2,1) only s0 = 4 and c5 = 2 are non-zero, so det = 8.
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant) *determinant = static_cast<float>(det);
  // A singular or non-finite result returns null and leaves out untouched, though determinant has
  // already been written.
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  const double k = 1.0 / det;

  // b is the adjugate. Continuing the example, b[0][0] = a[1][1] * c5 = 4, and 4 / 8 gives 0.5.
  double b[4][4];
  b[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3);
  b[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3);
  b[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3);
  b[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3);
  b[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1);
  b[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1);
  b[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1);
  b[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1);
  b[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0);
  b[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0);
  b[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0);
  b[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0);
  b[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0);
  b[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0);
  b[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0);
  b[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0);

  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(b[i][j] * k);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  // If up is parallel to at - eye, the cross product is zero and normalizing leaves the x axis
  // zero; z and x are orthonormal otherwise, so y needs no normalizing.
  D3DXVECTOR3 zaxis = *at - *eye;
  D3DXVec3Normalize(&zaxis, &zaxis);
  D3DXVECTOR3 xaxis = Cross(*up, zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  const D3DXVECTOR3 yaxis = Cross(zaxis, xaxis);
  const D3DXVECTOR3 e = *eye;

  out->_11 = xaxis.x;
  out->_12 = yaxis.x;
  out->_13 = zaxis.x;
  out->_14 = 0.0f;
  out->_21 = xaxis.y;
  out->_22 = yaxis.y;
  out->_23 = zaxis.y;
  out->_24 = 0.0f;
  out->_31 = xaxis.z;
  out->_32 = yaxis.z;
  out->_33 = zaxis.z;
  out->_34 = 0.0f;
  // Example: eye (0,0,-5), at the origin and up (0,1,0) give x = (1,0,0), y = (0,1,0), z = (0,0,1)
  // and _43 = 5, so the eye maps to the origin.
  out->_41 = -Dot(xaxis, e);
  out->_42 = -Dot(yaxis, e);
  out->_43 = -Dot(zaxis, e);
  out->_44 = 1.0f;
  return out;
}

// width and height size the view volume at the near plane, and _34 = 1 copies view z into w. With
// zn = 1 and zf = 101, _33 = 1.01 and _43 = -1.01. So z = 1 gives depth 0, and z = 101 gives 101 /
// 101 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
  Zero(out);
  out->_11 = 2.0f * zn / width;
  out->_22 = 2.0f * zn / height;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  // yscale is the cotangent of half fovy: pi/2 gives 1, and aspect 4/3 then gives an x scale of
  // 0.75.
  const float yscale = 1.0f / std::tan(fovy / 2.0f);
  Zero(out);
  out->_11 = yscale / aspect;
  out->_22 = yscale;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Identity(out);
  // Row vectors give y' = y cos - z sin and z' = y sin + z cos, so pi/2 takes (0,1,0) to (0,0,1).
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Identity(out);
  // x' = x cos + z sin and z' = z cos - x sin, so pi/2 takes (1,0,0) to (0,0,-1).
  out->_11 = c;
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  Identity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  Identity(out);
  // The offset sits in row four, which a row vector with w = 1 adds to x, y and z.
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  Identity(out);
  // This assumes a unit quaternion, since a longer one also scales. q = (0,0,0,1) gives the
  // identity.
  out->_11 = 1.0f - 2.0f * (y * y + z * z);
  out->_12 = 2.0f * (x * y + z * w);
  out->_13 = 2.0f * (x * z - y * w);
  out->_21 = 2.0f * (x * y - z * w);
  out->_22 = 1.0f - 2.0f * (x * x + z * z);
  out->_23 = 2.0f * (y * z + x * w);
  out->_31 = 2.0f * (x * z + y * w);
  out->_32 = 2.0f * (y * z - x * w);
  out->_33 = 1.0f - 2.0f * (x * x + y * y);
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  // Normalizing makes the axis length irrelevant: axis (0,0,2) with angle pi gives about
  // (0,0,1,0). A zero axis gives (0,0,0,cos(angle/2)).
  D3DXVec3Normalize(&n, axis);
  const float s = std::sin(angle / 2.0f);
  *out = {n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f)};
  return out;
}

// Rotating by q1 and then by q2 is the Hamilton product q2 q1.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2) {
  // Copying both inputs first lets out alias either of them.
  const D3DXQUATERNION a = *q2, b = *q1;
  *out = {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // Zero length yields the zero vector instead of dividing by zero; (3,0,4) has length 5 and
  // becomes (0.6,0,0.8).
  if (len == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f};
  } else {
    *out = {v->x / len, v->y / len, v->z / len};
  }
  return out;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w);
  if (len == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
  } else {
    *out = {v->x / len, v->y / len, v->z / len, v->w / len};
  }
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const float x = v->x, y = v->y, z = v->z;
  // v is taken as a point with w = 1, and the result is divided by its w. Reading into locals
  // first lets out alias v.
  const float w = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
  *out = {(x * m->_11 + y * m->_21 + z * m->_31 + m->_41) / w, (x * m->_12 + y * m->_22 + z * m->_32 + m->_42) / w,
          (x * m->_13 + y * m->_23 + z * m->_33 + m->_43) / w};
  return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  const D3DXVECTOR4 a = *v;
  *out = {a.x * m->_11 + a.y * m->_21 + a.z * m->_31 + a.w * m->_41,
          a.x * m->_12 + a.y * m->_22 + a.z * m->_32 + a.w * m->_42,
          a.x * m->_13 + a.y * m->_23 + a.z * m->_33 + a.w * m->_43,
          a.x * m->_14 + a.y * m->_24 + a.z * m->_34 + a.w * m->_44};
  return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
  // world, view and projection are multiplied in that order, with a null one acting as identity,
  // and the product is then inverted in place.
  D3DXMATRIX m;
  Identity(&m);
  if (world) D3DXMatrixMultiply(&m, &m, world);
  if (view) D3DXMatrixMultiply(&m, &m, view);
  if (projection) D3DXMatrixMultiply(&m, &m, projection);
  if (!D3DXMatrixInverse(&m, nullptr, &m)) {
    *out = {0.0f, 0.0f, 0.0f};
    return nullptr;
  }
  // x maps [X, X + Width] to [-1, 1], so with X 0 and Width 800, 400 gives 0. y is flipped because
  // screen y grows downward, and z maps [MinZ, MaxZ] to [0, 1].
  const D3DXVECTOR3 ndc((v->x - static_cast<float>(viewport->X)) * 2.0f / static_cast<float>(viewport->Width) - 1.0f,
                        1.0f - (v->y - static_cast<float>(viewport->Y)) * 2.0f / static_cast<float>(viewport->Height),
                        (v->z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ));
  return D3DXVec3TransformCoord(out, &ndc, &m);
}

// Character collision and gravity over the loaded scene, and the geometric tests it is built
// from. Main thread only.
//
// The step reads models only once their loaded byte is set (acquire): an object whose model is
// still being read neither moves nor pushes, and an unloaded ground has no faces.
#pragma once

#include <d3dx9.h>

// One collision step for every object in use whose collision byte is set and whose model is
// loaded, in object id order: pushes between objects, the scene's boxes and cylinders, the placed
// models with a collision shape, the ground's floor and wall polygons, gravity, and the bounds.
// Does nothing without a scene or while it is not loaded.
void Collision_Update();

// Whether the 2D segment from (ax, ay) to (bx, by) meets the circle at (cx, cy) of radius r.
// On a hit, out (when not null) receives the crossing nearer the segment's start that lies on
// the segment (a segment of zero length hits when its point lies inside the circle).
bool Collision_SegmentCircle(float ax, float ay, float bx, float by, float cx, float cy, float r, D3DXVECTOR3* out);

// Whether the segment p0..p1 crosses the triangle k0, k1, k2; out receives the crossing point.
// A segment parallel to the plane (|n·(p1 - p0)| below 1e-4) hits when p0 lies within one unit
// behind the plane, measured against the normal, inside the triangle. A degenerate triangle (zero
// normal) is never hit.
bool Collision_SegmentTriangle(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& k0,
                               const D3DXVECTOR3& k1, const D3DXVECTOR3& k2, D3DXVECTOR3* out);

// How a sphere touches a triangle: 0 none, 1 face, 2 edge, 3 vertex; contact receives the point.
int Collision_SphereTriangleKind(const D3DXVECTOR3& centre, float radius, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1,
                                 const D3DXVECTOR3& k2, D3DXVECTOR3* contact);
// True when the sphere touches the triangle (any kind above).
bool Collision_SphereTriangle(const D3DXVECTOR3& centre, float radius, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1,
                              const D3DXVECTOR3& k2, D3DXVECTOR3* contact);

// 1 when an edge of triangle b crosses triangle a, else 0.
int Collision_TriangleTriangle(const D3DXVECTOR3 a[3], const D3DXVECTOR3 b[3]);
// Whether a point in the plane of the triangle lies inside it: the cross products of consecutive
// corner offsets from the point all point the way of their running sum.
bool Collision_PointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1,
                               const D3DXVECTOR3& k2);
// True when (x, y) lies inside or on the circle.
bool Collision_PointInCircle(float x, float y, float cx, float cy, float r);

float Collision_Length(float x, float y, float z);
float Collision_LengthSq(float x, float y, float z);
// The unit vector, or the zero vector when the length is below 1e-7.
D3DXVECTOR3 Collision_Normalize(float x, float y, float z);
// The vector divided by its length, without the zero guard.
D3DXVECTOR3 Collision_NormalizeRaw(float x, float y, float z);

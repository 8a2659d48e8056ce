// Curved point-normal triangles: a triangle with corner normals is replaced at draw time by the
// cubic Bezier triangle through its corners (its edge control points pulled toward the tangent
// planes of the corner normals), sampled on a regular grid; normals, texture coordinates and
// colours are interpolated linearly. The sample weights of every level are built once at start.
//
// A level L has L + 2 grid points along each edge and (L + 1)^2 small triangles. Grid points are
// numbered row by row from corner 0 (w = 1) toward corner 1 (u = 1), rows stepping toward corner
// 2 (v = 1): corner 0, the weight-table entries of row 0, corner 1, the remaining entries, corner
// 2. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int NPATCH_TABLE_LEVELS = 12;   // tables exist for levels 1 .. 12
constexpr int NPATCH_DRAW_LEVEL_MAX = 8;  // draws clamp their level to 1 .. 8

// One weight-table entry: the ten cubic Bernstein weights w^3, u^3, v^3, 3w^2u, 3wu^2, 3u^2v,
// 3uv^2, 3wv^2, 3w^2v, 6wuv, then u and v.
struct NPATCH_WEIGHT {
  float B[10];
  float U, V;
};

struct NPATCH_TABLE {
  std::vector<NPATCH_WEIGHT> Weights;  // (L + 2)(L + 3) / 2 - 3 entries
  std::vector<uint16_t> Indices;       // 3 per small triangle, into the grid points
};

// A corner handed to the triangle routine.
struct NPATCH_CORNER {
  float x, y, z;
  float nx, ny, nz;
  int r, g, b, a;  // 0..255
  int sr, sg, sb;  // specular, 0..255
  float u, v;
};

// One generated grid point.
struct NPATCH_POINT {
  float Position[3];
  float Normal[3];
  float U, V;
  float Color[4];  // red, green, blue, alpha, 0..255
};

// The control points of one curved triangle: the corners and the seven inner points, in the
// order of the Bernstein weights (b300, b030, b003, b210, b120, b021, b012, b102, b201, b111).
struct NPATCH_CONTROL {
  float P[10][3];
};

// The table of a level 1 .. 12; null outside that range or before the tables are built.
const NPATCH_TABLE* NPatch_Table(int level);

// Builds the tables of levels 1 to 12: true when built, false when they exist already (the
// first tables are kept) or an allocation failed.
bool NPatch_TablesInit();
void NPatch_TablesFree();

// The control points of the triangle of three corners.
void NPatch_Control(const NPATCH_CORNER c[3], NPATCH_CONTROL* out);
// One grid point from the corners, their control points and a weight-table entry.
void NPatch_Sample(const NPATCH_CORNER c[3], const NPATCH_CONTROL& control, const NPATCH_WEIGHT& w, NPATCH_POINT* out);
// The grid points of a level (clamped to 1 .. 8) into out, which must hold 45 points; returns
// the point count, 0 before the tables are built.
int NPatch_Grid(const NPATCH_CORNER c[3], int level, NPATCH_POINT* out);
// Draws the curved triangle: one triangle-list draw of one triangle (FVF 0x1D2, from user
// memory) per small triangle. The level is clamped to 1 .. 8.
void NPatch_Triangle(const NPATCH_CORNER& c0, const NPATCH_CORNER& c1, const NPATCH_CORNER& c2, int level);

// The tessellated copy of model 0: a working model built from model 0's fan triangles at its
// subdivision level (clamped to 1 .. 8), then copied over model 0 with its normals recomputed.
// False, with a log line and model 0 unchanged, when model 0 is missing, the working model
// cannot be allocated, or the tessellation would pass the working model's capacity.
bool NPatch_ModelBuild();
// Releases the previous working model and allocates a new full-capacity one; its id, or -1.
int NPatch_WorkModelNew();
// Copies the working model over model 0 and recomputes model 0's normals.
bool NPatch_ModelApply();
bool NPatch_Ready();

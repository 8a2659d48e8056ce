// A look at a model without the renderer: reads a KZP file with the engine's reader, poses it at
// a motion frame with the engine's skinning and draws its triangles on the processor, front, side
// and three-quarter views side by side, orthographic, with the file's vertex colours and the
// device's culling rule. An optional second model hangs on bone 16 the way a held gun does.
//
//   velmora_model_preview model.KZP out.png [motion [frame [attached.KZP]]]
#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/kz.h"
#include "image_io.h"
#include "models/kzp.h"
#include "models/model3.h"
#include "models/model3_bone.h"
#include "models/model3_hooks.h"
#include "models/model3_state.h"

using datagen::Image;
using datagen::Rgba;

namespace {

struct Tri {
  D3DXVECTOR3 p[3];
  Rgba c;
};

int LoadInto(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 7) return -1;
  const int32_t version = bytes[3] | (bytes[4] << 8) | (bytes[5] << 16) | (bytes[6] << 24);
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !KZP_ReadMemory(m, version, bytes.data(), bytes.size(), path)) return -1;
  Model3_StateResize(Model3_StateGet(id));
  return id;
}

void Pose(int id, int motion, int frame) {
  MODEL3_DATA* m = Model3_Get(id);
  m->Motion = std::clamp(motion, 0, m->MotionCount - 1);
  m->Frame = frame;
  m->Animated = 1;
  m->DrawMode = 0;
  m->SkinNormals = 1;
  m->SkinnedPositions.resize(m->Positions.size());
  m->AveragedNormals.resize(m->Positions.size());
  Model3_BindPoseBuild(m, id);
  Model3_PoseBuild(m, id);
  Model3_SkinUpdate(m, id);
}

void Collect(const MODEL3_DATA* m, const D3DXMATRIX* world, bool skinned, std::vector<Tri>* out) {
  for (int f = 0; f < m->FaceCount; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    for (int k = 0; k + 2 < face.CornerCount; ++k) {
      const int corner[3] = {0, k + 1, k + 2};
      Tri t;
      for (int j = 0; j < 3; ++j) {
        const int pi = face.Corner[corner[j]][KZ_Lib::CORNER_POSITION];
        const FLOAT3& p = skinned ? m->SkinnedPositions[pi] : m->Positions[pi];
        t.p[j] = {p[0], p[1], p[2]};
        if (world) KZ.Vec3_TransformPoint(&t.p[j], p[0], p[1], p[2], *world);
      }
      const int ci = face.Corner[0][KZ_Lib::CORNER_COLOR];
      const FLOAT4 c = ci >= 0 && ci < m->ColorCount ? m->Colors[ci] : FLOAT4{255, 255, 255, 255};
      const float* mc = m->Materials[std::clamp(face.Material, 0, m->MaterialCount - 1)].Color;
      t.c = {static_cast<uint8_t>(c[0] * mc[0] / 255.0f), static_cast<uint8_t>(c[1] * mc[1] / 255.0f),
             static_cast<uint8_t>(c[2] * mc[2] / 255.0f), 255};
      out->push_back(t);
    }
  }
}

// One view: the model turned by yaw degrees about y, seen along +z, into the panel at x0.
void Draw(const std::vector<Tri>& tris, float yaw, float scale, float cx, float baseY, Image* img,
          std::vector<float>* depth) {
  D3DXMATRIX r;
  KZ.Matrix_RotationY(&r, yaw);
  for (const Tri& t : tris) {
    float sx[3], sy[3], sz[3];
    for (int j = 0; j < 3; ++j) {
      D3DXVECTOR3 v;
      KZ.Vec3_TransformPoint(&v, t.p[j].x, t.p[j].y, t.p[j].z, r);
      sx[j] = cx + v.x * scale;
      sy[j] = baseY - v.y * scale;
      sz[j] = v.z;
    }
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sy[1] - sy[0]) * (sx[2] - sx[0]);
    if (area <= 0.0f) continue;  // counter-clockwise on screen: a back face
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(img->width - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(img->height - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float w0 = (sx[2] - sx[1]) * (py - sy[1]) - (sy[2] - sy[1]) * (px - sx[1]);
        const float w1 = (sx[0] - sx[2]) * (py - sy[2]) - (sy[0] - sy[2]) * (px - sx[2]);
        const float w2 = (sx[1] - sx[0]) * (py - sy[0]) - (sy[1] - sy[0]) * (px - sx[0]);
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float z = (w0 * sz[0] + w1 * sz[1] + w2 * sz[2]) / area;
        float& d = (*depth)[static_cast<size_t>(y) * img->width + x];
        if (z >= d) continue;
        d = z;
        img->Set(x, y, t.c);
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s model.KZP out.png [motion [frame [attached.KZP]]]\n", argv[0]);
    return 2;
  }
  InitializeCriticalSection(&KZ.Model3Lock);
  const int id = LoadInto(argv[1]);
  if (id < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  Pose(id, argc > 3 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0);
  std::vector<Tri> tris;
  const MODEL3_DATA* m = Model3_Get(id);
  Collect(m, nullptr, true, &tris);
  if (argc > 5) {
    const int gun = LoadInto(argv[5]);
    if (gun >= 0 && m->BoneCount > 16) {
      D3DXMATRIX a, b, w;
      KZ.Matrix_RotationY(&a, 90.0f);
      KZ.Matrix_RotationX(&b, -90.0f);
      KZ.Matrix_Multiply(&w, a, b);
      KZ.Matrix_Multiply(&w, w, Model3_BonePoseMatrixGet(id, 16));
      Collect(Model3_Get(gun), &w, false, &tris);
    }
  }
  float lo = 1e9f, hi = -1e9f, wide = 0.0f;
  for (const Tri& t : tris)
    for (const D3DXVECTOR3& p : t.p) {
      lo = std::min(lo, p.y), hi = std::max(hi, p.y);
      wide = std::max({wide, std::fabs(p.x), std::fabs(p.z)});
    }
  const int panel = 360;
  const float scale = std::min(18.0f, 0.85f * panel / std::max(hi - lo, 2.0f * wide + 1.0f));
  Image img(panel * 3, panel, {70, 80, 95, 255});
  std::vector<float> depth(static_cast<size_t>(img.width) * img.height, 1e9f);
  const float base = panel - 12.0f + lo * scale;
  for (int y = static_cast<int>(base); y < panel; ++y)
    for (int x = 0; x < img.width; ++x) img.Set(x, y, {50, 55, 60, 255});
  Draw(tris, 0.0f, scale, panel * 0.5f, base, &img, &depth);
  Draw(tris, -90.0f, scale, panel * 1.5f, base, &img, &depth);
  Draw(tris, 35.0f, scale, panel * 2.5f, base, &img, &depth);
  std::vector<uint8_t> png;
  if (!datagen::EncodePng(img, false, &png)) return 1;
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
  std::printf("%s: %d triangles, height %.1f, width %.1f\n", argv[1], static_cast<int>(tris.size()), hi - lo,
              2.0f * wide);
  return 0;
}

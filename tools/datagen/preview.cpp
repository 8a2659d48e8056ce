// A look at a model without the renderer: reads a KZP file with the engine's reader, poses it at
// a motion frame with the engine's skinning and draws its triangles on the processor, front, side
// and three-quarter views side by side, orthographic, with the file's vertex colours and the
// device's culling rule. An optional second model hangs on bone 16 the way a held gun does.
// With --stage it reads the stage's scene file and draws the stage from above at an angle, every
// placement at its place (textured faces in their texture's mean tone).
//
//   velmora_model_preview model.KZP out.png [motion [frame [attached.KZP]]]
//   velmora_model_preview --stage <data folder> out.png
#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets.h"
#include "core/byte_stream.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "image_io.h"
#include "models/kzp.h"
#include "models/model3.h"
#include "models/model3_bone.h"
#include "models/model3_services.h"
#include "models/model3_state.h"
#include "scene/kzc.h"
#include "stage.h"
#include "textures.h"

using datagen::Image;
using datagen::Rgba;

namespace {

struct Tri {
  D3DXVECTOR3 p[3];
  Rgba c;
};

// Returns the model slot id, or -1 when the file cannot be loaded, its version cannot be read or
// the KZP reader rejects it; the state is resized only after a successful read.
int LoadInto(const char* path) {
  std::vector<uint8_t> bytes;
  int32_t version = 0;
  if (!ByteStream_LoadFile(path, &bytes) || !FormatLoad_Version(bytes, 3, &version)) return -1;
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !KZP_ReadMemory(m, version, bytes.data(), bytes.size(), path)) return -1;
  Model3_StateResize(Model3_StateGet(id));
  return id;
}

void Pose(int id, int motion, int frame) {
  MODEL3_DATA* m = Model3_Get(id);
  // An out-of-range motion is clamped to the first or last; the frame is passed on unchecked.
  m->Motion = std::clamp(motion, 0, m->MotionCount - 1);
  m->Frame = frame;
  m->Animated = 1;
  m->DrawMode = 0;
  m->SkinNormals = 1;
  // Both buffers are sized to the positions before the three builds run, in this order: bind pose,
  // pose, skinning.
  m->SkinnedPositions.resize(m->Positions.size());
  m->AveragedNormals.resize(m->Positions.size());
  Model3_BindPoseBuild(m, id);
  Model3_PoseBuild(m, id);
  Model3_SkinUpdate(m, id);
}

// The mean colour of a generated texture, by its file name.
Rgba TextureTone(const std::string& file) {
  Image img;
  if (file == "ground.png") img = datagen::GroundTexture();
  if (file == "brick.png") img = datagen::BrickTexture();
  if (file == "crate.png") img = datagen::CrateTexture();
  if (file == "exit_pad.png") img = datagen::PadTexture();
  // Sign textures get one fixed tone without being generated; names matching nothing leave width 0
  // and come back white.
  if (file.rfind("sign_", 0) == 0) return {220, 210, 180, 255};
  if (img.width == 0) return {255, 255, 255, 255};
  double sum[3] = {};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgba c = img.At(x, y);
      sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
    }
  // A plain per-channel mean over every pixel; alpha is ignored and returned as 255.
  const double n = static_cast<double>(img.width) * img.height;
  return {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n), 255};
}

void Collect(const MODEL3_DATA* m, const D3DXMATRIX* world, bool skinned, std::vector<Tri>* out) {
  for (int f = 0; f < m->FaceCount; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    // Fan triangulation: a 4-corner face 0,1,2,3 yields (0,1,2) and (0,2,3); a triangle yields
    // one.
    for (int k = 0; k + 2 < face.CornerCount; ++k) {
      const int corner[3] = {0, k + 1, k + 2};
      Tri t;
      for (int j = 0; j < 3; ++j) {
        const int pi = face.Corner[corner[j]][KZ_Lib::CORNER_POSITION];
        // skinned takes the positions Pose computed; stage models use their rest positions.
        const FLOAT3& p = skinned ? m->SkinnedPositions[pi] : m->Positions[pi];
        t.p[j] = {p[0], p[1], p[2]};
        if (world) KZ.Vec3_TransformPoint(&t.p[j], p[0], p[1], p[2], *world);
      }
      FLOAT4 c{0, 0, 0, 0};  // the mean of the corners' colours
      for (int j = 0; j < 3; ++j) {
        const int ci = face.Corner[corner[j]][KZ_Lib::CORNER_COLOR];
        // A colour index outside the table counts as white.
        const FLOAT4 cj = ci >= 0 && ci < m->ColorCount ? m->Colors[ci] : FLOAT4{255, 255, 255, 255};
        for (int k = 0; k < 4; ++k) c[k] += cj[k] / 3.0f;
      }
      const MODEL3_MATERIAL& mat = m->Materials[std::clamp(face.Material, 0, m->MaterialCount - 1)];
      // Texture slot 0 and out-of-range slots count as untextured.
      const Rgba tone = mat.TextureNo > 0 && mat.TextureNo < m->TextureCount
                            ? TextureTone(m->Textures[mat.TextureNo].File)
                            : Rgba{255, 255, 255, 255};
      // The vertex colour is scaled by the texture tone: a corner mean of 200 with tone 128 gives
      // 100.
      t.c = {static_cast<uint8_t>(c[0] * tone.r / 255.0f), static_cast<uint8_t>(c[1] * tone.g / 255.0f),
             static_cast<uint8_t>(c[2] * tone.b / 255.0f), 255};
      out->push_back(t);
    }
  }
}

// One view: the model turned by yaw degrees about y, seen along +z, into the panel at x0.
void Draw(const std::vector<Tri>& tris, float yaw, float scale, float cx, float baseY, Image* img,
          std::vector<float>* depth, float pitch = 0.0f) {
  D3DXMATRIX r, p;
  KZ.Matrix_RotationY(&r, yaw);
  KZ.Matrix_RotationX(&p, pitch);
  KZ.Matrix_Multiply(&r, r, p);
  for (const Tri& t : tris) {
    float sx[3], sy[3], sz[3];
    for (int j = 0; j < 3; ++j) {
      D3DXVECTOR3 v;
      KZ.Vec3_TransformPoint(&v, t.p[j].x, t.p[j].y, t.p[j].z, r);
      sx[j] = cx + v.x * scale;
      // Image y grows downward, so model y is subtracted from baseY.
      sy[j] = baseY - v.y * scale;
      sz[j] = v.z;
    }
    // Twice the signed screen area; with y pointing down, positive means clockwise as seen, the
    // device's front-face winding. It also equals w0 + w1 + w2 at any pixel.
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sy[1] - sy[0]) * (sx[2] - sx[0]);
    if (area <= 0.0f) continue;  // counter-clockwise on screen: a back face
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(img->width - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(img->height - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    // Scans the triangle's bounding box, clamped to the image; a pixel centre is inside when all
    // three edge functions are non-negative.
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float w0 = (sx[2] - sx[1]) * (py - sy[1]) - (sy[2] - sy[1]) * (px - sx[1]);
        const float w1 = (sx[0] - sx[2]) * (py - sy[2]) - (sy[0] - sy[2]) * (px - sx[2]);
        const float w2 = (sx[1] - sx[0]) * (py - sy[0]) - (sy[1] - sy[0]) * (px - sx[0]);
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        // Barycentric depth: the weights divided by area sum to 1. Smaller z is nearer since the
        // view looks along +z; depth starts at 1e9.
        const float z = (w0 * sz[0] + w1 * sz[1] + w2 * sz[2]) / area;
        float& d = (*depth)[static_cast<size_t>(y) * img->width + x];
        if (z >= d) continue;
        d = z;
        img->Set(x, y, t.c);
      }
  }
}

}  // namespace

bool Save(const Image& img, const char* path) {
  std::vector<uint8_t> png;
  if (!datagen::EncodePng(img, false, &png)) return false;
  return datagen::WriteBytes(path, png);
}

// The stage as its scene file holds it: the ground and every placement of the model list.
int DrawStage(const std::string& data, const char* out) {
  // Stage files live under <data>/Velmora/<stage folder>; model entries carry folders relative to
  // data.
  const std::string folder = data + "/Velmora/" + datagen::kStageFolder;
  const std::string path = folder + "/" + datagen::kStageFile;
  std::vector<uint8_t> bytes;
  int32_t version = 0;
  KZC_SCENE scene;
  if (!ByteStream_LoadFile(path.c_str(), &bytes) || !FormatLoad_Version(bytes, 3, &version) ||
      !KZC_ReadMemory(&scene, version, bytes.data(), bytes.size(), path.c_str())) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<Tri> tris;
  const int ground = LoadInto((folder + "/" + scene.GroundFile).c_str());
  if (ground >= 0) Collect(Model3_Get(ground), nullptr, false, &tris);
  std::vector<int> ids;
  // One slot per model entry, -1 for unreadable ones, so placement indices still line up.
  for (const KZC_MODEL& e : scene.Models) ids.push_back(LoadInto((data + "/" + e.Folder + "/" + e.File).c_str()));
  for (const KZC_OBJECT& p : scene.Placements) {
    // Placements with a bad index or an unloaded model are skipped instead of failing the whole
    // picture.
    if (p.ModelIndex < 0 || p.ModelIndex >= static_cast<int>(ids.size()) || ids[p.ModelIndex] < 0) continue;
    D3DXMATRIX w;
    KZ.Matrix_World(&w, p.Position[0], p.Position[1], p.Position[2], p.Rotation[0], p.Rotation[1], p.Rotation[2],
                    p.Scale[0], p.Scale[1], p.Scale[2]);
    Collect(Model3_Get(ids[p.ModelIndex]), &w, false, &tris);
  }
  Image img(1280, 900, {70, 80, 95, 255});
  std::vector<float> depth(static_cast<size_t>(img.width) * img.height, 1e9f);
  // A single view turned 20 about y and tilted -55 about x, centred in the 1280 by 900 image.
  Draw(tris, 20.0f, 3.1f, 640.0f, 450.0f, &img, &depth, -55.0f);
  std::printf("stage: %d triangles, %d placements\n", static_cast<int>(tris.size()), scene.PlacementCount);
  // Exit code 0 when written, 1 for an unreadable scene or a PNG that could not be written.
  return Save(img, out) ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--stage") {
    // Both branches do this before their first LoadInto.
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);  // made by the worker pool
    return DrawStage(argv[2], argv[3]);
  }
  // Exit codes: 2 for usage, 1 for an unreadable model or PNG.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s model.KZP out.png [motion [frame [attached.KZP]]]\n", argv[0]);
    return 2;
  }
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);  // made by the worker pool
  const int id = LoadInto(argv[1]);
  if (id < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // A missing or non-numeric motion or frame gives 0 through atoi.
  Pose(id, argc > 3 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0);
  std::vector<Tri> tris;
  const MODEL3_DATA* m = Model3_Get(id);
  Collect(m, nullptr, true, &tris);
  if (argc > 5) {
    const int gun = LoadInto(argv[5]);
    // The attached model is drawn only when the figure has a bone 16: turned 90 about y and -90
    // about x, then carried by that bone's pose matrix.
    if (gun >= 0 && m->BoneCount > 16) {
      D3DXMATRIX a, b, w;
      KZ.Matrix_RotationY(&a, 90.0f);
      KZ.Matrix_RotationX(&b, -90.0f);
      KZ.Matrix_Multiply(&w, a, b);
      KZ.Matrix_Multiply(&w, w, Model3_BonePoseMatrixGet(id, 16));
      Collect(Model3_Get(gun), &w, false, &tris);
    }
  }
  // Bounds over every triangle, the attached model included: the vertical span and the largest |x|
  // or |z|, since the views turn about y.
  float lo = 1e9f, hi = -1e9f, wide = 0.0f;
  for (const Tri& t : tris)
    for (const D3DXVECTOR3& p : t.p) {
      lo = std::min(lo, p.y), hi = std::max(hi, p.y);
      wide = std::max({wide, std::fabs(p.x), std::fabs(p.z)});
    }
  const int panel = 360;
  // Fits the larger of height and 2 * wide + 1 into 85% of the panel, capped at 18 px per unit:
  // height 20 and wide 5 give 0.85 * 360 / 20 = 15.3.
  const float scale = std::min(18.0f, 0.85f * panel / std::max(hi - lo, 2.0f * wide + 1.0f));
  Image img(panel * 3, panel, {70, 80, 95, 255});
  std::vector<float> depth(static_cast<size_t>(img.width) * img.height, 1e9f);
  // Puts the lowest point at 12 px above the panel bottom (base - lo * scale = panel - 12); the
  // darker ground band fills below it.
  const float base = panel - 12.0f + lo * scale;
  for (int y = static_cast<int>(base); y < panel; ++y)
    for (int x = 0; x < img.width; ++x) img.Set(x, y, {50, 55, 60, 255});
  // Three panels centred at 180, 540 and 900 px: yaw 0, -90 and 35, sharing one depth buffer.
  Draw(tris, 0.0f, scale, panel * 0.5f, base, &img, &depth);
  Draw(tris, -90.0f, scale, panel * 1.5f, base, &img, &depth);
  Draw(tris, 35.0f, scale, panel * 2.5f, base, &img, &depth);
  if (!Save(img, argv[2])) return 1;
  std::printf("%s: %d triangles, height %.1f, width %.1f\n", argv[1], static_cast<int>(tris.size()), hi - lo,
              2.0f * wide);
  return 0;
}

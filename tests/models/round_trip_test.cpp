// Models of every importer saved through every writer and loaded again: what the written format
// keeps comes back (the faces of each material, their corners' positions, the texture names), and
// a writer that cannot write a model says so instead of writing a file its reader refuses.
#include <gtest/gtest.h>
#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/kzp.h"
#include "models/lib_data_loader.h"
#include "models/model3_import.h"
#include "models/model3_services.h"
#include "mx_builder.h"
#include "rig_fixture.h"
#include "rok_builder.h"

namespace {

enum class FORMAT { KZP, X, LWO, MX };

struct WRITER {
  FORMAT format;
  const char* extension;
};
const WRITER kWriters[] = {{FORMAT::KZP, "kzp"}, {FORMAT::X, "x"}, {FORMAT::LWO, "lwo"}, {FORMAT::MX, "mx"}};

bool Save(FORMAT format, MODEL3_DATA* m, const std::string& path) {
  switch (format) {
    case FORMAT::KZP: return KZP_Save(m, path.c_str());
    case FORMAT::X: return Model3_XSave(m->ModelId, path.c_str()) == 1;
    case FORMAT::LWO: return Model3_LwoSave(m->ModelId, path.c_str()) == 1;
    case FORMAT::MX: return Model3_MxSave(m->ModelId, path.c_str()) == 1;
  }
  return false;
}

// A face as a format keeps it: its group (its material, or its colour where the format keeps
// surface colours instead of materials) and its corners' positions.
struct FACE_KEPT {
  int64_t group;
  std::vector<FLOAT3> corners;
};

int64_t ColourOf(const MODEL3_DATA* m, const MODEL3_FACE& f) {
  const FLOAT4 c = m->Colors[static_cast<size_t>(f.Corner[0][KZ_Lib::CORNER_COLOR])];
  auto byte = [](float v) { return static_cast<int64_t>(std::clamp(static_cast<int>(v), 0, 255)); };
  return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

std::vector<FLOAT3> Corners(const MODEL3_DATA* m, const MODEL3_FACE& f) {
  std::vector<FLOAT3> out;
  for (int c = 0; c < f.CornerCount; ++c) out.push_back(m->Positions[static_cast<size_t>(f.Corner[c][0])]);
  return out;
}

// The faces of the source as the format writes them: X fans every face into triangles (lines go)
// under its one material; mx makes every face a quad (a triangle repeats its first corner, a line
// its ends); LWOB groups the faces by colour.
std::vector<FACE_KEPT> Written(const MODEL3_DATA* m, FORMAT format) {
  std::vector<FACE_KEPT> out;
  for (int i = 0; i < m->FaceCount; ++i) {
    const MODEL3_FACE& f = m->Faces[i];
    std::vector<FLOAT3> c = Corners(m, f);
    switch (format) {
      case FORMAT::KZP: out.push_back({f.Material, c}); break;
      case FORMAT::LWO: out.push_back({ColourOf(m, f), c}); break;
      case FORMAT::MX:
        if (c.size() == 3) c.push_back(c[0]);
        if (c.size() == 2) c.insert(c.end(), {c[1], c[0]});
        out.push_back({f.Material, c});
        break;
      case FORMAT::X:
        for (size_t t = 0; t + 2 < c.size(); ++t) out.push_back({0, {c[0], c[t + 1], c[t + 2]}});
        break;
    }
  }
  return out;
}

// The faces of the model read back.
std::vector<FACE_KEPT> Read(const MODEL3_DATA* m, FORMAT format) {
  std::vector<FACE_KEPT> out;
  for (int i = 0; i < m->FaceCount; ++i) {
    const MODEL3_FACE& f = m->Faces[i];
    out.push_back({format == FORMAT::LWO ? ColourOf(m, f) : f.Material, Corners(m, f)});
  }
  return out;
}

std::map<int64_t, int> FacesPerGroup(const std::vector<FACE_KEPT>& faces) {
  std::map<int64_t, int> n;
  for (const FACE_KEPT& f : faces) ++n[f.group];
  return n;
}

bool Near(const FLOAT3& a, const FLOAT3& b) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) > 1e-4f * (1.0f + std::fabs(a[k]))) return false;
  return true;
}

// The texture file name of a material, or "" when it has none.
std::string TextureOf(const MODEL3_DATA* m, int material) {
  if (material < 0 || material >= m->MaterialCount) return "";
  const int t = m->Materials[static_cast<size_t>(material)].TextureNo;
  if (t <= 0 || t >= m->TextureCount || m->Textures[static_cast<size_t>(t)].Used != 1) return "";
  return m->Textures[static_cast<size_t>(t)].File;
}

// An mx name: the file name without its last four characters, in the 16 bytes of the field, read
// back with ".bmp".
std::string MxNameOf(const std::string& file, bool* cut) {
  if (file.empty()) return "";
  std::string sjis = Utf8_ToSjis(file);
  sjis.resize(sjis.size() > 4 ? sjis.size() - 4 : 0);
  const size_t fit = Sjis_FitLength(sjis, 16);
  *cut = fit < sjis.size();
  sjis.resize(fit);
  return Sjis_ToUtf8(sjis) + ".bmp";
}

std::string Fixture(const std::string& name) { return std::string(KZ_TEST_FIXTURES) + "/" + name; }

// A Metasequoia model of our own: a textured material whose file name is longer than an mx name,
// a plain one, a quad, a triangle and a line.
const char kMqo[] =
    "Metasequoia Document\r\nFormat Text Ver 1.1\r\n\r\n"
    "Material 2 {\r\n\t\"wood\" col(0.800 0.600 0.400 1.000) tex(\"maps\\a_rather_long_texture_name.png\")\r\n"
    "\t\"paint\" col(0.200 0.400 1.000 1.000)\r\n}\r\n"
    "Object \"o\" {\r\n\tvertex 5 {\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n\t\t10 10 0\r\n\t\t0 10 0\r\n\t\t5 5 20\r\n\t}\r\n"
    "\tface 3 {\r\n\t\t4 V(0 1 2 3) M(0) UV(0 0 1 0 1 1 0 1)\r\n\t\t3 V(0 1 4) M(1)\r\n\t\t2 V(2 4) M(1)\r\n\t}\r\n"
    "}\r\nEof\r\n";

class RoundTrip : public RigTest<ImportTest> {
 protected:
  // The sample model given the donor's rig through the loader thread.
  MODEL3_DATA* Rigged() {
    // Three donor positions whose skin records name bones 0 to 2.
    std::vector<SKIN_WEIGHT> weights;
    for (uint8_t i = 0; i < 3; ++i) weights.push_back(SKIN_WEIGHT{i, static_cast<uint8_t>((i + 1) % 3), 0.75f, 0});
    if (!SaveRigDonor(folder_ / "donor.kzp", {{0, 0, 0}, {1, 0, 0}, {-1, 0.5f, -1}}, weights)) return nullptr;
    MODEL3_DATA* m = Load(Fixture("mqo/sample.mqo"));
    if (!m) return nullptr;
    LibDataLoader_Create(&SysState.LibDataLoader);
    Model3_RigImport(m->ModelId, "donor.kzp");
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    return m;
  }
};

TEST_F(RoundTrip, EveryImportersModelsComeBackThroughEveryWriter) {
  mx_test::MxFace wall, floor, floor2;
  wall.texture = 0;
  floor.texture = floor2.texture = 1;
  floor.material = floor2.material = 1;
  for (int c = 0; c < 4; ++c) {
    floor.pos[c][0] += 20;
    floor2.pos[c][1] += 20;
  }
  rok_test::RokFile rok;
  rok.points.push_back({0, 0, 0});
  rok.edges = {{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 1}};
  rok.faces = {{3, 1, 1, {1, 2, 3}}, {4, 2, 2, {1, 2, 4, 5}}};
  const struct {
    const char* what;
    std::function<MODEL3_DATA*()> load;
  } sources[] = {
      {"X, three textured materials and vertex colours",
       [&] { return Load(Fixture("x/kwxport_test_cubewithvcolors.x")); }},
      {"X, one textured material", [&] { return Load(Fixture("x/test.x")); }},
      {"MQO, three materials over two objects", [&] { return Load(Fixture("mqo/sample.mqo")); }},
      {"MQO, objects in a hierarchy", [&] { return Load(Fixture("mqo/kaisoutest.mqo")); }},
      {"MQO, a long texture name, a quad, a triangle and a line", [&] { return Load("own.mqo", std::string(kMqo)); }},
      {"LWOB sphere", [&] { return Load(Fixture("lwob/sphere_with_mat_gloss_10pc.lwo")); }},
      {"LWOB keyhole polygon", [&] { return Load(Fixture("lwob/ConcavePolygon.lwo")); }},
      {"mx, two textured materials",
       [&] {
         return Load("own.mx", mx_test::Mx({wall, floor, floor2}, {"wall", "floor"}));
       }},
      {"rok, two palette colours", [&] { return Load("own.rok", rok.Text()); }},
      {"DXF written by LightWave", [&] { return Load(Fixture("dxf/PinkEggFromLW.dxf")); }},
      {"DXF of two faces", [&] { return Load(Fixture("dxf/lineTest.dxf")); }},
      {"MQO given a rig from a donor", [&] { return Rigged(); }},
  };
  int row = 0;
  for (const auto& source : sources) {
    SCOPED_TRACE(source.what);
    MODEL3_DATA* s = source.load();
    ASSERT_NE(s, nullptr);
    ASSERT_GT(s->FaceCount, 0);
    for (const WRITER& writer : kWriters) {
      SCOPED_TRACE(writer.extension);
      ClearLog();
      const std::string path = folder_ / ("out" + std::to_string(row++) + "." + writer.extension);
      ASSERT_TRUE(Save(writer.format, s, path));
      MODEL3_DATA* r = Load(path);
      ASSERT_NE(r, nullptr) << "the writer's file is refused by its reader";

      const std::vector<FACE_KEPT> written = Written(s, writer.format), read = Read(r, writer.format);
      EXPECT_EQ(FacesPerGroup(read), FacesPerGroup(written));
      ASSERT_EQ(read.size(), written.size());
      int moved = 0, first = -1;
      for (size_t f = 0; f < read.size(); ++f) {
        bool same = read[f].group == written[f].group && read[f].corners.size() == written[f].corners.size();
        for (size_t c = 0; same && c < read[f].corners.size(); ++c)
          same = Near(written[f].corners[c], read[f].corners[c]);
        if (!same && moved++ == 0) first = static_cast<int>(f);
      }
      EXPECT_EQ(moved, 0) << "faces whose group or corners changed, the first " << first;

      switch (writer.format) {
        case FORMAT::KZP:
          ASSERT_EQ(r->MaterialCount, s->MaterialCount);
          for (int i = 0; i < s->MaterialCount; ++i) {
            EXPECT_EQ(TextureOf(r, i), TextureOf(s, i)) << "material " << i;
            EXPECT_EQ(std::memcmp(r->Materials[i].Color, s->Materials[i].Color, sizeof r->Materials[i].Color), 0);
          }
          EXPECT_EQ(r->BoneCount, s->BoneCount);
          EXPECT_EQ(r->MotionCount, s->MotionCount);
          for (int i = 0; i < s->PositionCount; ++i) {
            const SKIN_WEIGHT &a = s->SkinWeights[i], &b = r->SkinWeights[i];
            ASSERT_TRUE(a.BoneA == b.BoneA && a.BoneB == b.BoneB && a.Weight == b.Weight) << "vertex " << i;
          }
          break;
        case FORMAT::X:
          EXPECT_EQ(TextureOf(r, 0), s->TextureCount > 1 && s->Textures[1].Used == 1 ? s->Textures[1].File : "");
          break;
        case FORMAT::MX:
          for (const auto& [material, faces] : FacesPerGroup(written)) {
            bool cut = false;
            EXPECT_EQ(TextureOf(r, static_cast<int>(material)),
                      MxNameOf(TextureOf(s, static_cast<int>(material)), &cut));
            if (cut) {
              EXPECT_TRUE(Logged(TextureOf(s, static_cast<int>(material)))) << "the cut name is logged";
            }
          }
          break;
        case FORMAT::LWO: break;  // no materials beyond the surfaces' colours, no textures
      }
    }
  }
}

// What the sources above hold for the round trip to keep: the rig taken over from the donor, the
// sample's faces of three materials, and the X import's empty normal list, which its faces name
// by index 0 alone.
TEST_F(RoundTrip, TheSourcesHoldWhatTheRoundTripKeeps) {
  MODEL3_DATA* m = Rigged();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BoneCount, 3);
  ASSERT_EQ(m->MotionCount, 2);
  EXPECT_STREQ(m->Bones[2].Name, "hand");
  std::map<int64_t, int> perMaterial = FacesPerGroup(Read(m, FORMAT::KZP));
  EXPECT_EQ(perMaterial, (std::map<int64_t, int>{{0, 80}, {1, 800}, {2, 40}}));

  m = Load(Fixture("x/kwxport_test_cubewithvcolors.x"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->NormalCount, 0);
  for (int f = 0; f < m->FaceCount; ++f)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m->Faces[f].Corner[c][KZ_Lib::CORNER_NORMAL], 0);
}

// A writer refuses, with a log line and without leaving a file, a model its reader would not take
// back; a list the model leaves empty is named by index 0 in the file, whatever its faces hold.
TEST_F(RoundTrip, WritersRefuseWhatTheirReadersWouldNotTakeBack) {
  auto model = [](int faces, int corners) {
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    Model3_New(m);
    m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m->PositionCount = 4;
    m->Colors = {{255, 255, 255, 255}};
    m->ColorCount = 1;
    m->Faces.resize(static_cast<size_t>(faces));
    m->FaceCount = faces;
    for (MODEL3_FACE& f : m->Faces) {
      f.CornerCount = static_cast<uint8_t>(corners);
      for (int c = 0; c < corners; ++c) f.Corner[c][KZ_Lib::CORNER_POSITION] = c;
    }
    return m;
  };
  MODEL3_DATA* pastPositions = model(1, 3);
  pastPositions->Faces[0].Corner[2][KZ_Lib::CORNER_POSITION] = 4;
  MODEL3_DATA* pastMaterials = model(1, 3);
  pastMaterials->Faces[0].Material = 1;
  MODEL3_DATA* pastColours = model(1, 3);
  pastColours->Faces[0].Corner[1][KZ_Lib::CORNER_COLOR] = 1;
  MODEL3_DATA* pastTextures = model(1, 3);
  pastTextures->Materials[0].TextureNo = 2;
  const struct {
    const char* what;
    FORMAT format;
    MODEL3_DATA* model;
    const char* line;
  } cases[] = {
      {"KZP, a corner past the positions", FORMAT::KZP, pastPositions, "面 0 の頂点番号 4 が範囲外です"},
      {"KZP, a face past the materials", FORMAT::KZP, pastMaterials, "面 0 のマテリアル番号 1 が範囲外です"},
      {"KZP, a corner past the colours", FORMAT::KZP, pastColours, "面 0 の色番号 1 が範囲外です"},
      {"KZP, a texture number past the textures", FORMAT::KZP, pastTextures, "テクスチャ番号 2 が範囲外です"},
      {"X, lines only", FORMAT::X, model(2, 2), "X 書き込み失敗"},
      {"X, more triangles than 16-bit indices reach", FORMAT::X, model(21846, 3), "三角形数 21846 が上限"},
      {"LWOB, a corner past the points", FORMAT::LWO, pastPositions, "LWO 書き込み失敗"},
      {"mx, 2001 faces", FORMAT::MX, model(2001, 3), "mx 書き込み失敗"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    const std::string path = folder_ / "refused.out";
    EXPECT_FALSE(Save(c.format, c.model, path));
    EXPECT_TRUE(Logged(c.line));
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  // Normal, colour and uv lists left empty: the faces' indices into them are written as 0.
  MODEL3_DATA* empty = model(1, 3);
  empty->ColorCount = 0;
  for (int c = 0; c < 3; ++c) {
    empty->Faces[0].Corner[c][KZ_Lib::CORNER_NORMAL] = c + 1;
    empty->Faces[0].Corner[c][KZ_Lib::CORNER_COLOR] = 5;
    empty->Faces[0].Corner[c][KZ_Lib::CORNER_UV] = 7;
  }
  const std::string path = folder_ / "empty.kzp";
  ASSERT_TRUE(KZP_Save(empty, path.c_str()));
  MODEL3_DATA* back = Load(path);
  ASSERT_NE(back, nullptr);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(back->Faces[0].Corner[c][KZ_Lib::CORNER_POSITION], c);
    for (int k : {KZ_Lib::CORNER_NORMAL, KZ_Lib::CORNER_COLOR, KZ_Lib::CORNER_UV})
      EXPECT_EQ(back->Faces[0].Corner[c][k], 0);
  }
}

}  // namespace

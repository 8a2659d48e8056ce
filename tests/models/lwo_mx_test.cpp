// The binary formats of other tools: LightWave LWOB and mx, read and written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/model3_import.h"
#include "mx_builder.h"

namespace {

// ---- LWOB ----

// An IFF file: big-endian, chunks of id, uint32 size and data.
struct Iff {
  // The bytes built so far. Chunk copies another Iff's bytes in, so nested chunks are made by
  // building the body first.
  std::vector<uint8_t> b;
  void Id(const char* id) { b.insert(b.end(), id, id + 4); }
  void U16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    // Most significant byte first, as IFF is big-endian: 0x01020304 goes out as 01 02 03 04.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  }
  void F32(float f) {
    uint32_t u;
    // The float's bit pattern is copied whole, then written big-endian like any uint32.
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void Name(const std::string& n) {
    b.insert(b.end(), n.begin(), n.end());
    b.push_back(0);
    // Names end in NUL and are padded to an even length: "Grey" takes 4 + 1 = 5 bytes, so a second
    // 0 makes 6, while "Red" takes exactly 4.
    if ((n.size() + 1) % 2) b.push_back(0);
  }
  void Chunk(const char* id, const Iff& body) {
    Id(id);
    // The size counts the body only, not the 8 bytes of id and size.
    U32(static_cast<uint32_t>(body.b.size()));
    b.insert(b.end(), body.b.begin(), body.b.end());
  }
};

// Builds an LWOB file in memory from plain lists; each test changes a field and calls Bytes to get
// its variant.
struct LwoFile {
  std::vector<std::string> surfaces = {"Red", "Grey"};
  std::vector<std::array<float, 3>> points = {{1, 2, 3}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  // The surface number is 1-based into surfaces: 1 is "Red", 2 is "Grey".
  std::vector<std::vector<int>> polygons = {{0, 1, 2, 1}, {0, 2, 3, 2}};  // points, then the surface number
  // Only the surfaces listed here get a SURF chunk with COLR; the others get none.
  std::vector<std::pair<std::string, std::array<uint8_t, 3>>> colours = {{"Red", {255, 0, 0}}};
  Iff extra;  // chunks added at the end

  std::vector<uint8_t> Bytes() const {
    Iff srfs, pnts, pols;
    for (const std::string& s : surfaces) srfs.Name(s);
    for (const auto& p : points)
      for (float v : p) pnts.F32(v);
    for (const auto& poly : polygons) {
      // The count leaves out the trailing surface number, which is still written after the point
      // indices.
      pols.U16(static_cast<uint16_t>(poly.size() - 1));
      for (int v : poly) pols.U16(static_cast<uint16_t>(v));
    }
    Iff form;
    form.Id("LWOB");
    form.Chunk("SRFS", srfs);
    form.Chunk("PNTS", pnts);
    // A chunk the reader does not know, placed between PNTS and POLS, so the reader has to skip it
    // by its size.
    Iff unknown;
    unknown.U32(7);
    form.Chunk("CRVS", unknown);
    form.Chunk("POLS", pols);
    for (const auto& [name, rgb] : colours) {
      Iff surf;
      surf.Name(name);
      // FLAG and COLR are sub-chunks with a 16-bit size; COLR's 4 bytes are the three colour bytes
      // and a 0.
      surf.Id("FLAG");
      surf.U16(2);
      surf.U16(4);
      surf.Id("COLR");
      surf.U16(4);
      for (uint8_t c : rgb) surf.b.push_back(c);
      surf.b.push_back(0);
      form.Chunk("SURF", surf);
    }
    // Extra chunks go in raw after the SURF chunks and inside FORM, so they count in its size.
    form.b.insert(form.b.end(), extra.b.begin(), extra.b.end());
    Iff file;
    // The FORM size covers "LWOB" and every chunk, and the file is 8 bytes longer than that.
    file.Chunk("FORM", form);
    return file.b;
  }
};

class LwoRead : public ImportTest {};

TEST_F(LwoRead, PointsPolygonsAndSurfaceColours) {
  MODEL3_DATA* m = Load("a.lwo", LwoFile().Bytes());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->PositionCount, 4);
  // The reader scales positions by 10: the file's (1, 2, 3) becomes (10, 20, 30).
  EXPECT_FLOAT3(m->Positions[0], 10, 20, 30);
  ASSERT_EQ(m->FaceCount, 2);
  EXPECT_EQ(m->Faces[0].CornerCount, 3);
  EXPECT_EQ(m->MaterialCount, 2);
  EXPECT_EQ(m->Materials[0].Color[0], 255.0f);
  EXPECT_EQ(m->Materials[1].Color[0], 128.0f) << "a surface without COLR is grey";
  // Surface numbers 1 and 2 become materials 0 and 1.
  EXPECT_EQ(m->Faces[0].Material, 0);
  EXPECT_EQ(m->Faces[1].Material, 1);
  // The corner's colour entry carries the face's surface colour, with alpha 255.
  const FLOAT4 c = m->Colors[static_cast<size_t>(m->Faces[0].Corner[1][KZ_Lib::CORNER_COLOR])];
  EXPECT_EQ(c[0], 255.0f);
  EXPECT_EQ(c[3], 255.0f);
  EXPECT_EQ(m->ColorMul[0], 255.0f);

  // Two surfaces of the same colour: all their faces take the later material.
  LwoFile same;
  same.colours = {{"Red", {9, 9, 9}}, {"Grey", {9, 9, 9}}};
  m = Load("same.lwo", same.Bytes());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Faces[0].Material, 1);
  EXPECT_EQ(m->Faces[1].Material, 1);
  // No SURF at all: grey materials; an odd-length name with its pad byte.
  LwoFile plain;
  plain.colours.clear();
  plain.surfaces = {"Odd", "Even!"};
  m = Load("plain.lwo", plain.Bytes());
  ASSERT_NE(m, nullptr);
  // Neither surface has COLR, so both get grey 128 and an opaque alpha.
  EXPECT_EQ(m->Materials[0].Color[0], 128.0f);
  EXPECT_EQ(m->Materials[1].Color[3], 255.0f);
}

// Polygons past 256 corners are ear-clipped while the work budget lasts: a concave ring of 402
// corners is covered exactly; a polygon too large for the budget is cut as a fan, with a line.
TEST_F(LwoRead, PolygonsOfManyCornersAreEarClippedWithinTheBudget) {
  const struct {
    const char* what;
    int corners;
    bool fan;
  } cases[] = {{"a concave ring of 402 corners", 402, false}, {"a concave ring of 6000 corners", 6000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LwoFile f;
    f.points.clear();
    f.polygons = {{}};
    for (int k = 0; k < c.corners; ++k) {
      // Corners alternate between radius 4 and radius 3, so every odd corner is reflex and the
      // ring is concave.
      const double a = 2 * M_PI * k / c.corners, r = k % 2 ? 3.0 : 4.0;
      f.points.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0.0f});
      f.polygons[0].push_back(k);
    }
    // Surface number 1 closes the corner list.
    f.polygons[0].push_back(1);
    MODEL3_DATA* m = Load("ring.lwo", f.Bytes());
    ASSERT_NE(m, nullptr);
    // A polygon of n corners gives n - 2 triangles, whether it is ear-clipped or cut as a fan.
    ASSERT_EQ(m->FaceCount, c.corners - 2);
    double area = 0.0, covered = 0.0;
    for (int k = 0; k < c.corners; ++k) {
      const auto &p = f.points[static_cast<size_t>(k)], &q = f.points[static_cast<size_t>((k + 1) % c.corners)];
      // Shoelace sum over the file's points; the factor 50 is the reader's scale of 10, squared
      // and halved.
      area += 50.0 * (static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1]);  // 10 × 10 / 2
    }
    for (int t = 0; t < m->FaceCount; ++t) {
      const FLOAT3 a = Corner(m, t, 0), b = Corner(m, t, 1), d = Corner(m, t, 2);
      covered += 0.5 * std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
    }
    // Only a polygon cut as a fan logs this line, naming the file, polygon 0 and its corner count.
    const bool logged = Logged("LWO 読み込み " + (folder_ / "ring.lwo") + " : 多角形 0 (" + std::to_string(c.corners) +
                               " 角) から先は三角形分割の作業上限を超えたため扇形に分けます");
    EXPECT_EQ(logged, c.fan);
    if (!c.fan) {
      // Only ear-clipping is held to cover the ring exactly; the fan's triangles are not checked
      // against the area.
      EXPECT_NEAR(covered, area, 1e-4 * area);
    }
  }
}

TEST_F(LwoRead, LargePolygonsAreCutIntoTrianglesAndDetailsAreRead) {
  LwoFile f;
  // A concave L of six points and a pentagon.
  f.points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  // The L's six corners run counter-clockwise in x and y; the pentagon reuses the first five
  // points.
  f.polygons = {{0, 1, 2, 3, 4, 5, 1}, {0, 1, 2, 3, 4, 2}};
  MODEL3_DATA* m = Load("big.lwo", f.Bytes());
  ASSERT_NE(m, nullptr);
  // Six corners give 4 triangles and five corners give 3.
  ASSERT_EQ(m->FaceCount, 4 + 3);
  float area = 0.0f;
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(m->Faces[t].CornerCount, 3);
    const FLOAT3 a = Corner(m, t, 0), b = Corner(m, t, 1), c = Corner(m, t, 2);
    const float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    // A positive z cross product means counter-clockwise, which is how the L is listed.
    EXPECT_GT(cross, 0.0f) << "the polygon's winding is kept";
    area += 0.5f * cross;
  }
  // Three unit squares, scaled by 10 each way: 3 × 100 = 300.
  EXPECT_NEAR(area, 300.0f, 1e-3f) << "the L covers three unit squares (times 10 squared)";

  // A polygon with a negative surface number is followed by its detail polygons.
  // POLS by hand: a triangle on surface -1, one detail triangle on surface 2.
  Iff pols;
  // Trace: 3 corners 0, 1, 2 on surface 0xFFFF (-1), then a count of 1 detail polygon, then 3
  // corners 2, 3, 4 on surface 2.
  for (int v : {3, 0, 1, 2, -1 & 0xFFFF, 1, 3, 2, 3, 4, 2}) pols.U16(static_cast<uint16_t>(v));
  LwoFile withDetail = f;
  withDetail.polygons.clear();
  // The regular POLS is now empty, so both faces come from this second POLS chunk, which follows
  // the SURF chunks.
  withDetail.extra.Chunk("POLS", pols);
  m = Load("detail.lwo", withDetail.Bytes());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 2);
  // The detail polygon's surface 2 gives material 1.
  EXPECT_EQ(m->Faces[1].Material, 1);
}

TEST_F(LwoRead, BrokenFilesAreRefused) {
  const std::vector<uint8_t> good = LwoFile().Bytes();
  std::vector<uint8_t> notLwob = good;
  // Byte 8 holds the form type, right after "FORM" and its size.
  std::memcpy(notLwob.data() + 8, "LWO2", 4);
  LwoFile pointPast;
  // Point 4 lies past the four points.
  pointPast.polygons = {{0, 1, 4, 1}};
  LwoFile surfacePast;
  surfacePast.polygons = {{0, 1, 2, 3}};
  LwoFile surfaceZero;
  // Surface numbers are 1-based, so 0 is out of range just as 3 is past the two names.
  surfaceZero.polygons = {{0, 1, 2, 0}};
  LwoFile noPoints;
  noPoints.points.clear();
  noPoints.polygons.clear();
  std::vector<uint8_t> chunkPast = good;
  // Bytes 12 to 15 are "SRFS" and byte 16 is the top byte of its big-endian size, so 0x7F makes a
  // size far past the end of the file.
  chunkPast[12 + 4] = 0x7F;  // the SRFS size
  // The 60-byte cut ends inside PNTS: the header takes 12 bytes and SRFS 8 + 4 + 6 = 18, so PNTS
  // runs from 30 to 86.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not LWOB", notLwob},
      {"a point past the list", pointPast.Bytes()},
      {"a surface past the list", surfacePast.Bytes()},
      {"surface 0", surfaceZero.Bytes()},
      {"a chunk past the end", chunkPast},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"cut before POLS", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
  };
  for (const auto& c : cases) EXPECT_EQ(Load("bad.lwo", c.bytes), nullptr) << c.what;
  EXPECT_TRUE(Logged("*** Error *** LWO 読み込み失敗"));
  // A file with no points and no polygons loads.
  EXPECT_NE(Load("nopoints.lwo", noPoints.Bytes()), nullptr) << "an empty object is an object";
  // Every cut length from 12 up is loaded and the result ignored; each load only has to return.
  for (size_t cut = 12; cut < good.size(); ++cut)
    Load("cut.lwo", std::vector<uint8_t>(good.begin(), good.begin() + cut));
}

TEST_F(LwoRead, WrittenObjectsReadBack) {
  MODEL3_DATA* m = Load("a.lwo", LwoFile().Bytes());
  ASSERT_NE(m, nullptr);
  // A third colour on the second face's first corner's entry.
  m->Colors[1] = FLOAT4{0, 0, 255, 255};
  m->Faces[1].Corner[0][KZ_Lib::CORNER_COLOR] = 1;
  // A copy of face 0 with a green first corner adds a third face and a third colour.
  m->Faces.push_back(m->Faces[0]);
  m->Colors[2] = FLOAT4{0, 255, 0, 255};
  m->Faces[2].Corner[0][KZ_Lib::CORNER_COLOR] = 2;
  m->FaceCount = 3;
  const std::vector<uint8_t> bytes = Lwo_WriteMemory(m);
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FORM");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "LWOB");
  const uint32_t form = static_cast<uint32_t>(bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]);
  // The FORM size leaves out its own 8 bytes of id and size.
  EXPECT_EQ(form + 8, bytes.size());
  const std::string text(bytes.begin(), bytes.end());
  // One surface per distinct colour, named KZ0 to KZ2; each name with its NUL is already 4 bytes,
  // and the size 0x0c is 3 × 4.
  EXPECT_NE(text.find(std::string("SRFS\0\0\0\x0c"
                                  "KZ0\0KZ1\0KZ2\0",
                                  20)),
            std::string::npos);
  // The point (10, 20, 30) is written as (1, 2, 3).
  const size_t pnts = text.find("PNTS");
  ASSERT_NE(pnts, std::string::npos);
  Iff expect;
  for (float v : {1.0f, 2.0f, 3.0f}) expect.F32(v);
  // pnts + 8 skips the id and size, and the next 12 bytes are the first point.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + pnts + 8, bytes.begin() + pnts + 20), expect.b);

  // The save returns 1 on success, and 0 for a folder that does not exist, as below.
  ASSERT_EQ(Model3_LwoSave(m->ModelId, (folder_ / "out.lwo").c_str()), 1);
  MODEL3_DATA* back = Load(folder_ / "out.lwo");
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT3(back->Positions[0], 10, 20, 30);
  // The three colours read back as three materials.
  EXPECT_EQ(back->MaterialCount, 3);
  EXPECT_EQ(back->Faces[1].Material, 1);
  EXPECT_EQ(back->Materials[1].Color[2], 255.0f);
  EXPECT_EQ(Model3_LwoSave(m->ModelId, (folder_ / "no/such/folder/out.lwo").c_str()), 0);
}

// A model of n triangles over three points, triangle i coloured (i % 256, i / 256, 7).
MODEL3_DATA* Triangles(int n) {
  MODEL3_DATA* m = Model3_Get(Model3_Alloc());
  m->Positions = {FLOAT3{0, 0, 0}, FLOAT3{10, 0, 0}, FLOAT3{0, 10, 0}};
  m->PositionCount = 3;
  for (int i = 0; i < n; ++i) {
    // Each colour differs from every other for n up to 65536, since i % 256 and i / 256 together
    // give back i.
    m->Colors.push_back(FLOAT4{static_cast<float>(i % 256), static_cast<float>(i / 256), 7, 255});
    MODEL3_FACE f;
    f.CornerCount = 3;
    for (int k = 0; k < 3; ++k) {
      f.Corner[k][KZ_Lib::CORNER_POSITION] = k;
      f.Corner[k][KZ_Lib::CORNER_COLOR] = i;
    }
    m->Faces.push_back(f);
  }
  // The counts are set apart from the vectors, to match them.
  m->ColorCount = n;
  m->FaceCount = n;
  return m;
}

// The writer writes only what the reader takes back: up to 256 surfaces (the names "KZ10" to
// "KZ99" padded to even length), and never a face naming a point it does not write.
TEST_F(LwoRead, SavedModelsReadBackUpToTheSurfaceLimit) {
  // 255 and 256 are within the surface limit and 257 is just past it.
  for (int n : {255, 256, 257}) {
    SCOPED_TRACE(n);
    MODEL3_DATA* m = Triangles(n);
    const std::string path = folder_ / ("s" + std::to_string(n) + ".lwo");
    // Past 256 surfaces the save fails and writes no file.
    if (n > 256) {
      EXPECT_EQ(Model3_LwoSave(m->ModelId, path.c_str()), 0);
      EXPECT_TRUE(Logged("*** Error *** LWO 書き込み失敗"));
      EXPECT_TRUE(ReadFile(path).empty()) << "nothing is written";
      continue;
    }
    ASSERT_EQ(Model3_LwoSave(m->ModelId, path.c_str()), 1);
    const std::vector<uint8_t> bytes = ReadFile(path);
    const std::string text(bytes.begin(), bytes.end());
    // "KZ9" with its NUL is 4 bytes, but "KZ10" with its NUL is 5, so a pad byte makes 6.
    EXPECT_NE(text.find(std::string("KZ9\0KZ10\0\0KZ11\0\0", 16)), std::string::npos) << "SRFS padding";
    // The SURF size 0x42 is 66 bytes, and it counts the padded 6-byte name.
    EXPECT_NE(text.find(std::string("SURF\0\0\0\x42KZ10\0\0COLR", 18)), std::string::npos) << "SURF padding";
    MODEL3_DATA* back = Load(path);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->MaterialCount, n);
    ASSERT_EQ(back->FaceCount, n);
    for (int f = 0; f < n; ++f) {
      const int material = back->Faces[f].Material;
      // Face f's colour is unique, so face f gets surface f.
      ASSERT_EQ(material, f) << "each colour its own surface";
      EXPECT_EQ(back->Materials[material].Color[0], static_cast<float>(f % 256)) << f;
      EXPECT_EQ(back->Materials[material].Color[1], static_cast<float>(f / 256)) << f;
    }
  }
  MODEL3_DATA* m = Triangles(2);
  // Only points 0 to 2 exist, so index 3 must make the save fail.
  m->Faces[1].Corner[2][KZ_Lib::CORNER_POSITION] = 3;
  EXPECT_EQ(Model3_LwoSave(m->ModelId, (folder_ / "past.lwo").c_str()), 0) << "a corner past the points";
}

// ---- mx ----

using mx_test::Mx;
using mx_test::MxFace;

class MxRead : public ImportTest {};

TEST_F(MxRead, CornersAxesColoursAndTexels) {
  MxFace textured;
  textured.texture = 0;
  textured.material = 1;
  // Moves the second face 100 along x so that its corners differ from the first face's.
  for (auto& p : textured.pos) p[0] += 100;
  // The names are texture names: a face's texture 0 means "wall".
  MODEL3_DATA* m = Load("a.mx", Mx({MxFace{}, textured}, {"wall", ""}));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FaceCount, 2);
  // The reader negates y and z, so the file's (1, 2, 3) becomes (1, -2, -3) and its fourth corner
  // (10, 11, 12) becomes (10, -11, -12).
  EXPECT_FLOAT3(Corner(m, 0, 0), 1, -2, -3);
  EXPECT_FLOAT3(Corner(m, 0, 3), 10, -11, -12);
  const MODEL3_FACE& f = m->Faces[0];
  const FLOAT4 c = m->Colors[static_cast<size_t>(f.Corner[0][KZ_Lib::CORNER_COLOR])];
  // The face colour 0xFF8000 splits into 255, 128 and 0, with alpha 255.
  EXPECT_EQ(c[0], 255.0f);
  EXPECT_EQ(c[1], 128.0f);
  EXPECT_EQ(c[2], 0.0f);
  EXPECT_EQ(c[3], 255.0f);
  const FLOAT2 uv = m->Uvs[static_cast<size_t>(f.Corner[0][KZ_Lib::CORNER_UV])];
  // The file's texel (128, 64), divided by 256 each way.
  EXPECT_FLOAT_EQ(uv[0], 0.5f);
  EXPECT_FLOAT_EQ(uv[1], 0.25f);
  EXPECT_EQ(m->MaterialCount, 2);
  EXPECT_EQ(m->Materials[0].TextureNo, 0) << "texture -1";
  // Texture numbers move up by one: texture 0, "wall", is entry 1, and -1 is entry 0, meaning no
  // texture.
  EXPECT_EQ(m->Materials[1].TextureNo, 1);
  EXPECT_EQ(m->TextureCount, 3);
  EXPECT_STREQ(m->Textures[1].File, "wall.bmp");
  // The empty second name makes entry 2, which is left unused.
  EXPECT_EQ(m->Textures[2].Used, 0);
  EXPECT_EQ(m->Materials[1].UvMapKind, 10);
}

TEST_F(MxRead, FacesWithoutTextureNamesLoadUntextured) {
  MODEL3_DATA* m = Load("plain.mx", Mx({MxFace{}, MxFace{}}, {}));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 2);
  // Both faces share material 0, so there is one material and it has no texture.
  EXPECT_EQ(m->MaterialCount, 1);
  EXPECT_EQ(m->Faces[1].Material, 0);
  EXPECT_EQ(m->Materials[0].TextureNo, 0);
  EXPECT_EQ(m->TextureCount, 1);
  MxFace textured;
  textured.texture = 0;
  EXPECT_EQ(Load("bad.mx", Mx({textured}, {})), nullptr) << "a texture number needs a name";
}

// The writer turns texture coordinates into texels of the material's texture, as loaded, and
// writes the texture number and the names the reader takes back.
TEST_F(MxRead, TexturesAndTheirCoordinatesRoundTrip) {
  for (int size : {256, 128}) {
    SCOPED_TRACE(size);
    MxFace textured;
    textured.texture = 0;
    MxFace plain;
    plain.material = 1;
    MODEL3_DATA* m = Load("tex.mx", Mx({textured, plain}, {"wall", ""}));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Textures[1].Used);
    // The size a loaded texture records in its entry.
    m->Textures[1].Width = size;
    // The height is half the width, so u and v scale differently.
    m->Textures[1].Height = size / 2;
    const std::vector<uint8_t> bytes = Mx_WriteMemory(m);
    // A 92-byte header, then 168 bytes per face and 16 bytes per name.
    ASSERT_EQ(bytes.size(), 92u + 2 * 168u + 2 * 16u);
    int16_t texture[2];
    float uv[2][8];
    for (int f = 0; f < 2; ++f) {
      // In a face record the texture number is an int16 at offset 164, and the eight uv floats (u
      // and v for four corners) start at 128.
      std::memcpy(&texture[f], bytes.data() + 92 + 168 * f + 164, 2);
      std::memcpy(uv[f], bytes.data() + 92 + 168 * f + 128, sizeof uv[f]);
    }
    EXPECT_EQ(texture[0], 0);
    // The plain face's material 1 has no texture, so its texture number is written as -1.
    EXPECT_EQ(texture[1], -1);
    // The file's (128, 64), (0, 0), (256, 0), (0, 256) are 1/256 of the texture each way.
    const float scale[2] = {size / 256.0f, size / 2 / 256.0f};
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(uv[0][2 * c], textured.uv[c][0] * scale[0]) << c;
      EXPECT_FLOAT_EQ(uv[0][2 * c + 1], textured.uv[c][1] * scale[1]) << c;
      EXPECT_EQ(uv[1][2 * c], 0.0f) << "no texture, no texels";
    }
    // The names section follows the face records.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 92 + 2 * 168), "wall");

    ASSERT_EQ(Model3_MxSave(m->ModelId, (folder_ / "out.mx").c_str()), 1);
    MODEL3_DATA* back = Load(folder_ / "out.mx");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->Textures[1].File, "wall.bmp");
    // Material 0 is the textured one, and it reads back as entry 1.
    EXPECT_EQ(back->Materials[0].TextureNo, 1);
    EXPECT_EQ(back->Materials[1].TextureNo, 0);
    const FLOAT2 first = back->Uvs[static_cast<size_t>(back->Faces[0].Corner[0][KZ_Lib::CORNER_UV])];
    // Reading divides by 256 again, so at size 128 the written (64, 16) reads back as (0.25,
    // 0.0625).
    EXPECT_FLOAT_EQ(first[0], 0.5f * scale[0]);
    EXPECT_FLOAT_EQ(first[1], 0.25f * scale[1]);
  }
}

TEST_F(MxRead, BrokenFilesAreRefused) {
  MxFace badMaterial;
  badMaterial.material = 2;
  MxFace badTexture;
  badTexture.texture = 1;
  std::vector<uint8_t> negative = Mx({MxFace{}}, {"a"});
  // Byte 19 is the last of the four size bytes at offset 16; 0x80 there sets the sign bit.
  negative[16 + 3] = 0x80;
  const std::vector<uint8_t> good = Mx({MxFace{}}, {"a"});
  // 150 bytes stop inside the first 168-byte face record, which starts at 92; 20 bytes stop inside
  // the 92-byte header.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"material past the names", Mx({badMaterial}, {"a", "b"})},
      {"texture past the names", Mx({badTexture}, {"a"})},
      {"negative section size", negative},
      {"2001 faces", Mx(std::vector<MxFace>(2001), {"a"})},
      {"35 records", Mx({MxFace{}}, {"a"}, 35)},
      {"257 names", Mx({MxFace{}}, std::vector<std::string>(257, "n"))},
      {"cut in the faces", std::vector<uint8_t>(good.begin(), good.begin() + 150)},
      {"cut in the names", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
  };
  // Every case must be refused, and the failure is logged.
  for (const auto& c : cases) EXPECT_EQ(Load("bad.mx", c.bytes), nullptr) << c.what;
  EXPECT_TRUE(Logged("*** Error *** mx 読み込み失敗"));
}

TEST_F(MxRead, WrittenModelsReadBack) {
  MODEL3_DATA* m = Load("a.mx", Mx({MxFace{}}, {"a"}));
  ASSERT_NE(m, nullptr);
  // A triangle is written as a quad whose fourth corner repeats the first.
  m->Faces[0].CornerCount = 3;
  const std::vector<uint8_t> bytes = Mx_WriteMemory(m);
  ASSERT_EQ(bytes.size(), 92u + 168u + 16u);
  float corner0[3], corner3[3];
  // Within the face record, the first corner is read at offset 48 and the fourth at offset 0.
  std::memcpy(corner0, bytes.data() + 92 + 48, 12);
  std::memcpy(corner3, bytes.data() + 92 + 0, 12);
  EXPECT_EQ(corner0[0], 1.0f);
  EXPECT_EQ(corner0[1], 2.0f) << "(1, -2, -3) is written as (1, 2, 3)";
  EXPECT_EQ(corner0[2], 3.0f);
  EXPECT_EQ(std::memcmp(corner0, corner3, 12), 0);
  uint32_t colour;
  std::memcpy(&colour, bytes.data() + 92 + 160, 4);
  // 255, 128, 0 packs as 0xFF8000.
  EXPECT_EQ(colour, 0xFF8000u);

  ASSERT_EQ(Model3_MxSave(m->ModelId, (folder_ / "out.mx").c_str()), 1);
  MODEL3_DATA* back = Load(folder_ / "out.mx");
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT3(Corner(back, 0, 0), 1, -2, -3);
  // The repeated corner reads back as a fourth corner equal to the first.
  EXPECT_FLOAT3(Corner(back, 0, 3), 1, -2, -3);
  EXPECT_EQ(Model3_MxSave(m->ModelId, (folder_ / "no/such/out.mx").c_str()), 0);
}

}  // namespace

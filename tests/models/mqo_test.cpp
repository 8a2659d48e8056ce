// The Metasequoia reader: objects, faces, materials, the variants of the format and broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/model3_import.h"
#include "models/mqo_parse.h"

namespace {

// Version 1.1 header, 45 bytes with CRLF line ends and a blank line.
const char kHeader[] = "Metasequoia Document\r\nFormat Text Ver 1.1\r\n\r\n";

// The eight vertices sit at the unit cube's corners, with x, y, z taken from bits 0, 1, 2 of the
// index. The quad carries a UV list and the triangle does not. faceAttributes lets tests set the
// M( material or add fields.
std::string Cube(const char* name, const char* faceAttributes = " M(0)") {
  std::string s = std::string("Object \"") + name + "\" {\r\n\tdepth 0\r\n\tshading 1\r\n\tvertex 8 {\r\n";
  for (int i = 0; i < 8; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "\t\t%d %d %d\r\n", i & 1, (i >> 1) & 1, (i >> 2) & 1);
    s += line;
  }
  s += "\t}\r\n\tface 2 {\r\n";
  s += std::string("\t\t4 V(0 1 3 2)") + faceAttributes + " UV(0 0 1 0 1 1 0 1)\r\n";
  s += std::string("\t\t3 V(4 5 7)") + faceAttributes + "\r\n";
  s += "\t}\r\n}\r\n";
  return s;
}

class MqoRead : public ImportTest {};

TEST_F(MqoRead, ObjectsFacesAndUvsInTheModelsAxes) {
  // A Scene chunk to skip, a textured red material 0 with a subdirectory path, and a
  // half-transparent material 1 with no texture, followed by two cubes.
  const std::string file = std::string(kHeader) +
                           "Scene {\r\n\tpos 0 0 1500\r\n\tdirlights 1 {\r\n\t\tlight {\r\n\t\t\tdir 0 0 1\r\n\t\t}\r\n"
                           "\t}\r\n}\r\n"
                           "Material 2 {\r\n"
                           "\t\"red\" shader(3) col(1.000 0.000 0.000 1.000) dif(0.800) tex(\"maps\\sub\\red.bmp\")\r\n"
                           "\t\"plain\" col(0 0.5 1 0.5)\r\n}\r\n" +
                           Cube("a") + Cube("b", " UID(3) M(1)") + "Eof\r\n";
  MODEL3_DATA* m = Load("two.mqo", file);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->PositionCount, 16);
  // Vertex 7 of the first cube is (1, 1, 1) in the file. The model holds it scaled by 0.1 with z
  // negated.
  EXPECT_FLOAT3(m->Positions[7], 0.1f, 0.1f, -0.1f);
  ASSERT_EQ(m->FaceCount, 4);
  EXPECT_EQ(m->Faces[0].CornerCount, 4);
  // Object b's vertex 0 lands at 8, because object a already added 8 positions.
  EXPECT_EQ(m->Faces[2].Corner[0][KZ_Lib::CORNER_POSITION], 8) << "the second object's faces follow its base";
  // Corner 2 of b's triangle is its vertex 7, which lands at 8 + 7 = 15.
  EXPECT_EQ(m->Faces[3].Corner[2][KZ_Lib::CORNER_POSITION], 15);
  EXPECT_EQ(m->Faces[2].Material, 1);
  // The quad's eight numbers give four new uv entries in corner order; the triangle has none.
  const int uv2 = m->Faces[0].Corner[2][KZ_Lib::CORNER_UV];
  EXPECT_EQ(m->Uvs[static_cast<size_t>(uv2)][0], 1.0f);
  EXPECT_EQ(m->Uvs[static_cast<size_t>(uv2)][1], 1.0f);
  // UV index 0 is the shared default entry, used by corners that have no UV.
  EXPECT_EQ(m->Faces[1].Corner[0][KZ_Lib::CORNER_UV], 0);
  // One default entry, plus four per quad, for the two quads.
  EXPECT_EQ(m->UvCount, 1 + 4 + 4);
  EXPECT_EQ(m->MaterialCount, 2);
  // Colour channels are scaled by 255. Material 1's alpha of 0.5 becomes 127.5.
  EXPECT_EQ(m->Materials[0].Color[0], 255.0f);
  EXPECT_EQ(m->Materials[0].Color[1], 0.0f);
  EXPECT_FLOAT_EQ(m->Materials[1].Color[2], 255.0f);
  EXPECT_FLOAT_EQ(m->Materials[1].Color[3], 127.5f);
  EXPECT_EQ(m->Materials[0].TextureNo, 1);
  EXPECT_EQ(m->Materials[0].UvMapKind, 10);
  ASSERT_GE(m->TextureCount, 2);
  // The directories of "maps\sub\red.bmp" are dropped, leaving the file name only.
  EXPECT_STREQ(m->Textures[1].File, "red.bmp");
  EXPECT_EQ(m->Materials[1].TextureNo, 0);
}

TEST_F(MqoRead, OptionalChunksAttributesAndLargePolygons) {
  // Exercises an ignored BackImage chunk, an object mirror flag, a vertexattr block, a COL( list,
  // a two-corner line and a lowercase eof.
  const std::string file = std::string(kHeader) + "BackImage {\r\n\tpers \"\" 0 0 0 0\r\n}\r\n" +
                           "Material 1 {\r\n\t\"m\" col(1.000 1.000 1.000 1.000)\r\n}\r\n"
                           "Object \"o\" {\r\n\tmirror 1\r\n\tvertex 5 {\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n\t\t10 10 0\r\n"
                           "\t\t5 5 0\r\n\t\t0 10 0\r\n\t}\r\n"
                           "\tvertexattr {\r\n\t\tuid {\r\n\t\t\t1\r\n\t\t}\r\n\t}\r\n"
                           "\tface 2 {\r\n\t\t5 V(0 1 2 3 4) COL(1 2 3 4 5) UV(0 0 1 0 1 1 0.5 0.5 0 1)\r\n"
                           "\t\t2 V(0 1)\r\n\t}\r\n}\r\neof\r\n";
  MODEL3_DATA* m = Load("opt.mqo", file);
  ASSERT_NE(m, nullptr);
  // The concave pentagon becomes three triangles, plus the line.
  ASSERT_EQ(m->FaceCount, 4);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(m->Faces[f].CornerCount, 3);
  EXPECT_EQ(m->Faces[3].CornerCount, 2);
  EXPECT_EQ(m->Materials[0].Mirror, 1);
  // In the file the pentagon (0,0) (10,0) (10,10) (5,5) (0,10) has a shoelace area of 150 / 2 =
  // 75. After the 0.1 scale on both axes that is 0.75.
  float area = 0.0f;
  for (int f = 0; f < 3; ++f) {
    const FLOAT3 a = Corner(m, f, 0), b = Corner(m, f, 1), c = Corner(m, f, 2);
    area += 0.5f * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
  }
  EXPECT_NEAR(area, 0.75f, 1e-5f) << "the triangles cover the polygon and nothing more";
}

TEST_F(MqoRead, AnEofLineEarlyGivesAnEmptyWhiteModel) {
  // 42 bytes keep both header lines except the final line feed, so "eof" follows a lone carriage
  // return. The cube after it is never read.
  MODEL3_DATA* m = Load("empty.mqo", std::string(kHeader).substr(0, 42) + "eof\n" + Cube("late"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 0);
  // Even with no faces, the model gets one white colour and the single default UV entry.
  EXPECT_EQ(m->ColorCount, 1);
  EXPECT_EQ(m->Colors[0][0], 255.0f);
  EXPECT_EQ(m->UvCount, 1);
}

TEST_F(MqoRead, BrokenFilesAreRefused) {
  const std::string good = std::string(kHeader) + Cube("a") + "Eof\r\n";
  ASSERT_NE(Load("good.mqo", good), nullptr);
  std::string indexPast = good;
  // Index 8 is one past the eight vertices 0 to 7.
  indexPast.replace(indexPast.find("V(4 5 7)"), 8, "V(4 5 8)");
  std::string negative = good;
  negative.replace(negative.find("V(4 5 7)"), 8, "V(4 -1 7)");
  std::string fewer = good;
  fewer.replace(fewer.find("V(4 5 7)"), 8, "V(4 5)");
  // A Material chunk that declares 300 entries but lists none.
  std::string materials = std::string(kHeader) + "Material 300 {\r\n}\r\nEof\r\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no Eof", good.substr(0, good.find("Eof"))},
      {"cut inside the vertices", good.substr(0, good.find("0 1 1"))},
      {"cut inside the faces", good.substr(0, good.find("3 V("))},
      {"a vertex number past the object", indexPast},
      {"a negative vertex number", negative},
      {"fewer vertex numbers than corners", fewer},
      {"300 materials", materials},
      {"header only", "Metasequoia Document\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load("bad.mqo", c.text), nullptr) << c.what;
  // Each refused load is expected to log this failure line.
  EXPECT_TRUE(Logged("*** Error *** MQO 読み込み失敗"));

  // A limit of 12 positions cannot hold the two cubes' 16.
  VertexMax = 12;
  EXPECT_EQ(Load("big.mqo", std::string(kHeader) + Cube("a") + Cube("b") + "Eof\r\n"), nullptr);
  // An object of more vertices than one object may hold ends without them.
  VertexMax = 260000;
  MODEL3_DATA* m = Load("huge.mqo", std::string(kHeader) + "Object \"x\" {\r\n\tvertex 160001 {\r\n}\r\nEof\r\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->PositionCount, 0);
}

// One material per object at least, and as many as the faces name within the table: a face naming
// a material past the table takes material 0, and an object without an entry in the material
// chunk keeps its mirror flag.
TEST_F(MqoRead, MaterialsFollowTheObjects) {
  const std::string twoMaterials =
      "Material 2 {\r\n\t\"a\" col(1.000 0.000 0.000 1.000)\r\n"
      "\t\"b\" col(0.000 1.000 0.000 1.000)\r\n}\r\n";
  // A second cube, naming material 7, with a mirror line inserted just before its vertex chunk.
  std::string mirrored = Cube("b", " M(7)");
  mirrored.insert(mirrored.find("\tvertex"), "\tmirror 1\r\n");
  const struct {
    const char* what;
    std::string file;
    int count;
    // Expected material of each face, two faces per cube. Entries past FaceCount are unused.
    int materials[4];  // of the faces
  } cases[] = {
      {"two materials, one object naming the first", std::string(kHeader) + twoMaterials + Cube("a"), 1, {0, 0}},
      {"two materials, one object naming the second",
       std::string(kHeader) + twoMaterials + Cube("a", " M(1)"),
       2,
       {1, 1}},
      {"two materials, one object naming one past them",
       std::string(kHeader) + twoMaterials + Cube("a", " M(2)"),
       1,
       {0, 0}},
      {"two materials, two objects",
       std::string(kHeader) + twoMaterials + Cube("a") + Cube("b", " M(1)"),
       2,
       {0, 0, 1, 1}},
      {"three materials, two objects, the second naming the third",
       std::string(kHeader) + "Material 3 {\r\n\t\"a\"\r\n\t\"b\"\r\n\t\"c\"\r\n}\r\n" + Cube("a") + Cube("b", " M(2)"),
       3,
       {0, 0, 2, 2}},
      {"no material chunk, a material number past the table", std::string(kHeader) + Cube("a", " M(3)"), 1, {0, 0}},
      {"one material, a mirrored second object",
       std::string(kHeader) + "Material 1 {\r\n\t\"a\"\r\n}\r\n" + Cube("a") + mirrored,
       2,
       {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MODEL3_DATA* m = Load("m.mqo", c.file + "Eof\r\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->MaterialCount, c.count);
    // The table may hold more entries than MaterialCount. The first case keeps 2 entries while
    // counting 1.
    ASSERT_GE(m->Materials.size(), static_cast<size_t>(c.count));
    for (int f = 0; f < m->FaceCount; ++f) EXPECT_EQ(m->Faces[f].Material, c.materials[f]) << "face " << f;
  }
  // The first case keeps both entries of the chunk in its table, the second material's colour
  // included.
  MODEL3_DATA* m = Load("m.mqo", cases[0].file + "Eof\r\n");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Materials.size(), 2u);
  EXPECT_EQ(m->Materials[1].Color[1], 255.0f);
  m = Load("m.mqo", cases[6].file + "Eof\r\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Materials[0].Mirror, 0);
  EXPECT_EQ(m->Materials[1].Mirror, 1) << "the second object's flag, without a chunk entry";
  EXPECT_EQ(m->Materials[1].Color[0], 255.0f) << "white";
}

// One object of 1000 + n vertices whose last n make a concave ring (every other corner pulled in),
// and one face over them, vertex numbers of four digits and, textured, a UV pair of six decimals
// per corner: the V( list of 52 corners and the UV( list of 17 pass 255 characters.
std::string ManyCornered(int n, bool textured) {
  std::string s = std::string(kHeader) + "Object \"ring\" {\r\n\tvertex " + std::to_string(1000 + n) + " {\r\n";
  for (int i = 0; i < 1000; ++i) s += "\t\t0.0000 0.0000 0.0000\r\n";
  char line[160];
  for (int k = 0; k < n; ++k) {
    // Even corners lie at radius 100 and odd ones at 70, which makes every other corner concave.
    const double a = 2 * M_PI * k / n, r = k % 2 ? 70.0 : 100.0;
    std::snprintf(line, sizeof line, "\t\t%.4f %.4f 0.0000\r\n", r * std::cos(a), r * std::sin(a));
    s += line;
  }
  s += "\t}\r\n\tface 1 {\r\n\t\t" + std::to_string(n) + " V(";
  for (int k = 0; k < n; ++k) s += (k ? " " : "") + std::to_string(1000 + k);
  s += ") M(0)";
  if (textured) {
    s += " UV(";
    for (int k = 0; k < n; ++k) {
      // u follows a cosine and v = 0.001 × k is different for every corner, so each corner's UV
      // pair identifies it.
      std::snprintf(line, sizeof line, "%s%.6f %.6f", k ? " " : "", 0.5 + 0.4 * std::cos(k * 0.7), 0.001 * k);
      s += line;
    }
    s += ")";
  }
  return s + "\r\n\t}\r\n}\r\nEof\r\n";
}

// The numbers of the file's "name(...)" list on the face line.
std::vector<double> ListOf(const std::string& file, const char* name) {
  std::vector<double> out;
  // The search starts at "face 1", so only the face line's list is read.
  const size_t at = file.find(name, file.find("face 1"));
  if (at == std::string::npos) return out;
  const char* p = file.c_str() + at + std::strlen(name);
  for (char* end;; p = end) {
    const double v = std::strtod(p, &end);
    // strtod leaves end at p when no number can be parsed, such as at the closing parenthesis, and
    // that ends the list.
    if (end == p) break;
    out.push_back(v);
  }
  return out;
}

TEST_F(MqoRead, FacesOfManyCornersKeepEveryVertexAndUv) {
  // 51 and 52 corners sit on either side of a V( list longer than 255 characters. The larger
  // counts go well past it.
  for (int n : {17, 51, 52, 64, 200, 402}) {
    for (bool textured : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (textured ? " corners, textured" : " corners"));
      const std::string file = ManyCornered(n, textured);
      const std::vector<double> v = ListOf(file, " V("), uv = ListOf(file, " UV(");
      ASSERT_EQ(v.size(), static_cast<size_t>(n));
      ASSERT_EQ(uv.size(), textured ? 2u * n : 0u);
      MODEL3_DATA* m = Load("ring.mqo", file);
      ASSERT_NE(m, nullptr);
      // Splitting an n-cornered polygon into triangles gives n - 2 of them.
      ASSERT_EQ(m->FaceCount, n - 2);
      // Each corner of the triangles is one of the file's corners with that corner's UV pair.
      std::vector<int> uses(static_cast<size_t>(n));
      double covered = 0.0;
      for (int f = 0; f < m->FaceCount; ++f) {
        ASSERT_EQ(m->Faces[f].CornerCount, 3);
        for (int c = 0; c < 3; ++c) {
          const int p = m->Faces[f].Corner[c][KZ_Lib::CORNER_POSITION];
          // The ring is the only object, so a position index equals the file's vertex number. k is
          // that corner's place on the face line.
          const auto k = std::find(v.begin(), v.end(), p) - v.begin();
          ASSERT_LT(k, n) << "position " << p << " is not on the face line";
          ++uses[static_cast<size_t>(k)];
          const int u = m->Faces[f].Corner[c][KZ_Lib::CORNER_UV];
          if (!textured) {
            EXPECT_EQ(u, 0);
            continue;
          }
          // UV index 0 is the default entry, so every textured corner must own a later one.
          ASSERT_TRUE(u > 0 && u < m->UvCount);
          EXPECT_FLOAT_EQ(m->Uvs[static_cast<size_t>(u)][0], static_cast<float>(uv[2 * k]));
          EXPECT_FLOAT_EQ(m->Uvs[static_cast<size_t>(u)][1], static_cast<float>(uv[2 * k + 1]));
        }
        const FLOAT3 a = Corner(m, f, 0), b = Corner(m, f, 1), c = Corner(m, f, 2);
        covered += 0.5 * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
      }
      for (int k = 0; k < n; ++k) EXPECT_GE(uses[static_cast<size_t>(k)], 1) << "corner " << k << " unused";
      // The triangles cover the concave ring and nothing more (the file's own corners, scaled).
      double area = 0.0;
      for (int k = 0; k < n; ++k) {
        const FLOAT3& p = m->Positions[static_cast<size_t>(v[k])];
        const FLOAT3& q = m->Positions[static_cast<size_t>(v[(k + 1) % n])];
        area += 0.5 * (static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1]);
      }
      // The tolerance is relative because the ring's area changes with n.
      EXPECT_NEAR(covered, std::fabs(area), 1e-4 * std::fabs(area));
    }
  }
  // A list that does not match its corner count is refused, however long.
  const std::string good = ManyCornered(200, true);
  // For n = 200 the last vertex number is 1199, and vEnd points at its closing parenthesis. uvEnd
  // is the UV list's closing parenthesis.
  const size_t vEnd = good.find(" 1199)") + 5, uvEnd = good.find(")", good.find(" UV("));
  const struct {
    const char* what;
    std::string file;
    const char* line;
  } lists[] = {
      {"a vertex number fewer", good.substr(0, vEnd - 5) + good.substr(vEnd), "面の頂点番号の数が角数と合いません"},
      {"a vertex number more", good.substr(0, vEnd) + " 1000" + good.substr(vEnd),
       "面の頂点番号の数が角数と合いません"},
      {"a UV number fewer", good.substr(0, uvEnd - 9) + good.substr(uvEnd), "面の UV の数が角数と合いません"},
      {"a UV pair more", good.substr(0, uvEnd) + " 0 0" + good.substr(uvEnd), "面の UV の数が角数と合いません"},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.what);
    // Clearing the log means each Logged check only sees the message from this load.
    ClearLog();
    EXPECT_EQ(Load("bad.mqo", c.file), nullptr);
    EXPECT_TRUE(Logged(c.line));
  }
}

// Tokens split on whitespace. A quoted name comes back without its quotes. A name( group comes
// back whole, including inner spaces and quotes. The return value points past the token.
TEST(MqoToken, QuotesAndParentheses) {
  char token[256];
  const char* rest = Mqo_Token("  \"a name\" col(1 2 3 4) tex(\"x y.bmp\")", token, sizeof token);
  EXPECT_STREQ(token, "a name");
  ASSERT_NE(rest, nullptr);
  rest = Mqo_Token(rest, token, sizeof token);
  EXPECT_STREQ(token, "col(1 2 3 4)");
  rest = Mqo_Token(rest, token, sizeof token);
  EXPECT_STREQ(token, "tex(\"x y.bmp\")");
  // Nothing follows the last token, so the rest comes back null.
  EXPECT_EQ(rest, nullptr);
  char small[4];
  // Output is cut to fit the buffer: 4 bytes hold three characters and the terminator.
  Mqo_Token("abcdefgh", small, sizeof small);
  EXPECT_STREQ(small, "abc");
}

}  // namespace

namespace {

// Version 1.0 header, the only text version Mqo_ParseMemory accepts among those tried here.
const char kVersion10[] = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";

TEST(MqoParse, FillsItsTablesFromAVersion10Document) {
  // Whole "//" lines are skipped. Material b's "// col(0 0 0 0)" is ignored, so b keeps a red
  // value of 1.0.
  std::string doc = std::string(kVersion10) + "Scene {\r\n\tpos 0 0 1500\r\n}\r\n// a comment line\r\n" +
                    "Material 2 {\r\n\t\"a\" col(1.000 0.500 0.000 1.000) dif(0.800) power(5.00) "
                    "tex(\"x.bmp\") bump(\"b.bmp\")\r\n\t\"b\" amb(0.25) // col(0 0 0 0)\r\n}\r\n" +
                    "Object \"obj\" {\r\n\tdepth 0\r\n\tpatch 0\r\n\tsegment 1\r\n\tshading 1\r\n\tfacet 59.5\r\n"
                    "\tcolor 0.1 0.2 0.3\r\n\tvertex 3 {\r\n\t\t1 2 3\r\n\t\t4 5 6\r\n\t\t7 8 9\r\n\t}\r\n"
                    "\tface 1 {\r\n\t\t3 V(0 1 2) M(1) UV(0 0 1 0 1 1)\r\n\t}\r\n}\r\nEof\r\n";
  MQO_DOCUMENT d;
  ASSERT_EQ(Mqo_ParseMemory(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), &d), 1);
  ASSERT_EQ(d.Materials.size(), 2u);
  EXPECT_EQ(d.Materials[0].Name, "a");
  EXPECT_EQ(d.Materials[0].Color[1], 0.5);
  EXPECT_EQ(d.Materials[0].Power, 5.0);
  EXPECT_EQ(d.Materials[0].Texture, "x.bmp");
  EXPECT_EQ(d.Materials[0].Bump, "b.bmp");
  EXPECT_EQ(d.Materials[1].Ambient, 0.25);
  EXPECT_EQ(d.Materials[1].Color[0], 1.0) << "nothing after // is read";
  ASSERT_EQ(d.Objects.size(), 1u);
  EXPECT_EQ(d.Objects[0].Vertices.size(), 3u);
  EXPECT_EQ(d.Objects[0].Vertices[2][2], 9.0);
  ASSERT_EQ(d.Objects[0].Faces.size(), 1u);
  EXPECT_EQ(d.Objects[0].Faces[0].Material, 1);
  EXPECT_EQ(d.Objects[0].Faces[0].Uv[4], 1.0);
  EXPECT_EQ(Mqo_ChunkKind("Blob"), 5);
  EXPECT_EQ(Mqo_MaterialKind("aplane"), 8);
  EXPECT_EQ(Mqo_ObjectKind("BVertex"), 7);

  // A binary vertex chunk.
  std::string binary = std::string(kVersion10) + "Object \"b\" {\r\n\tBVertex 2 {\r\n\t\tVector 2 [24]\r\n";
  const float v[6] = {1, 2, 3, 4, 5, 6};
  binary.append(reinterpret_cast<const char*>(v), sizeof v);
  binary += "\r\n\t}\r\n}\r\nEof\r\n";
  // d is reused, and its first object is expected to be the binary one.
  ASSERT_EQ(Mqo_ParseMemory(reinterpret_cast<const uint8_t*>(binary.data()), binary.size(), &d), 1);
  ASSERT_EQ(d.Objects[0].Vertices.size(), 2u);
  EXPECT_EQ(d.Objects[0].Vertices[1][0], 4.0);
}

TEST(MqoParse, RefusesWhatTheFormatDoesNotAllow) {
  const std::string object = "Object \"o\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n";
  const struct {
    const char* what;
    std::string doc;
  } cases[] = {
      {"version 1.1", "Metasequoia Document\r\nFormat Text Ver 1.1\r\nEof\r\n"},
      {"not a document", "hello\r\n"},
      {"TrialNoise", std::string(kVersion10) + "TrialNoise\r\nEof\r\n"},
      {"an unknown chunk", std::string(kVersion10) + "Mystery {\r\n}\r\n"},
      {"a patch object", std::string(kVersion10) + "Object \"o\" {\r\n\tpatch 3\r\n}\r\n"},
      {"a quad", std::string(kVersion10) + object + "\tface 1 {\r\n\t\t4 V(0 1 2 0)\r\n\t}\r\n}\r\n"},
      {"a vertex past the object", std::string(kVersion10) + object + "\tface 1 {\r\n\t\t3 V(0 1 3)\r\n\t}\r\n}\r\n"},
      {"a vertex count past the end", std::string(kVersion10) + "Object \"o\" {\r\n\tvertex 99999999 {\r\n"},
      {"no closing brace", std::string(kVersion10) + object},
      {"materials without their brace", std::string(kVersion10) + "Material 1 {\r\n\t\"a\"\r\n"},
      {"a binary block cut short",
       std::string(kVersion10) + "Object \"o\" {\r\n\tBVertex 2 {\r\n\tVector 2 [24]\r\nabc"},
  };
  MQO_DOCUMENT d;
  for (const auto& c : cases)
    EXPECT_EQ(Mqo_ParseMemory(reinterpret_cast<const uint8_t*>(c.doc.data()), c.doc.size(), &d), 0) << c.what;
  EXPECT_EQ(Mqo_Parse("/no/such/file.mqo"), 0);
  // After the failed parse of a missing file, the shared tables are expected to hold no objects.
  EXPECT_TRUE(Mqo_Tables().Objects.empty());
}

}  // namespace

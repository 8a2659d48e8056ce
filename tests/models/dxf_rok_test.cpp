// The text readers: the bounded line reader they share, DXF and rok.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/import_common.h"
#include "models/model3_edit.h"
#include "models/model3_import.h"
#include "models/model3_services.h"
#include "rok_builder.h"

namespace {

using KZ_Lib::TEXT_LINES;

// Gathers every line TEXT_LINES yields, at most max characters each. It passes data() and size(),
// so the reader relies on the length given and not on a terminating zero.
std::vector<std::string> AllLines(const std::string& text, size_t max) {
  TEXT_LINES lines(text.data(), text.size());
  std::vector<std::string> out;
  std::string_view line;
  while (lines.Next(&line, max)) out.emplace_back(line);
  return out;
}

TEST(TextLines, LineEndsPiecesAndTheEnd) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // "\r\n" and "\n\r" each count as one line end, while "\r\r" and "\n\n" leave an empty line
  // between. A last line without an end is still returned, and empty text gives no lines.
  const Case cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\rb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"last line without end", {"last line without end"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllLines(c.text, 100), c.lines) << c.text;
  // A line longer than the limit comes back in pieces: 25 characters as 19 and 6.
  EXPECT_EQ(AllLines("1234567890123456789012345\nx\n", 19),
            (std::vector<std::string>{"1234567890123456789", "012345", "x"}));
}

// ---- DXF ----

std::string Face3D(const float p[4][3], const char* eol = "\n", const char* pad = "", bool fourth = true) {
  // Builds a 3DFACE entity as group-code and value line pairs: layer (8) 0, colour (62) 7, then x,
  // y, z of each corner. pad goes before every code line to test leading blanks and tabs.
  std::string s = std::string(pad) + "0" + eol + "3DFACE" + eol + pad + "8" + eol + "0" + eol + pad + "62" + eol + "7" +
                  eol;
  for (int c = 0; c < (fourth ? 4 : 3); ++c)
    for (int k = 0; k < 3; ++k) {
      char v[64];
      // The code is 10 * (k + 1) + c: the y value (k = 1) of corner 2 is written under code 22.
      std::snprintf(v, sizeof v, "%s%d%s%g%s", pad, 10 * (k + 1) + c, eol, p[c][k], eol);
      s += v;
    }
  return s;
}

std::string Dxf(const std::string& entities, const char* eol = "\n") {
  // Wraps the entities in an ENTITIES section, after a 999 comment pair and before ENDSEC and EOF.
  return std::string("999") + eol + "made by hand" + eol + "0" + eol + "SECTION" + eol + "2" + eol + "ENTITIES" + eol +
         entities + "0" + eol + "ENDSEC" + eol + "0" + eol + "EOF" + eol;
}

constexpr float kSquare[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

class DxfRead : public ImportTest {};

TEST_F(DxfRead, AFaceTakesItsPointsWithTheWindingReversedInEveryLayout) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"LF", Dxf(Face3D(kSquare))},
      {"CR LF", Dxf(Face3D(kSquare, "\r\n"), "\r\n")},
      {"codes aligned with blanks and tabs", Dxf(Face3D(kSquare, "\n", "  \t"))},
      {"CR only", Dxf(Face3D(kSquare, "\r"), "\r")},
  };
  for (const Case& c : cases) {
    MODEL3_DATA* m = Load("face.dxf", c.file);
    ASSERT_NE(m, nullptr) << c.what;
    ASSERT_EQ(m->FaceCount, 1) << c.what;
    EXPECT_EQ(m->Faces[0].CornerCount, 4);
    // The corners come back as kSquare's points 2, 1, 0, 3, which reverses the winding.
    EXPECT_FLOAT3(Corner(m, 0, 0), 1, 1, 0);
    EXPECT_FLOAT3(Corner(m, 0, 1), 1, 0, 0);
    EXPECT_FLOAT3(Corner(m, 0, 2), 0, 0, 0);
    EXPECT_FLOAT3(Corner(m, 0, 3), 0, 1, 0);
    const MODEL3_MATERIAL& mat = m->Materials[0];
    EXPECT_EQ(m->Faces[0].Material, 0);
    EXPECT_EQ(mat.Color[0], 200.0f);
    EXPECT_EQ(mat.Color[3], 255.0f);
    EXPECT_EQ(mat.DoubleSided, 1);
    EXPECT_EQ(mat.Shading, 3);
    EXPECT_EQ(m->ColorCount, 1);
    EXPECT_EQ(m->Colors[0][0], 255.0f);
  }
}

TEST_F(DxfRead, ATriangleWithoutItsFourthPointRepeatsTheThird) {
  const float tri[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {}};
  // With fourth false, codes 13, 23 and 33 are left out, so the reader copies the third point to
  // the fourth. After reversal, corners 0 and 3 are both (2, 2, 0). Two faces at four slots each
  // give 8 positions.
  MODEL3_DATA* m = Load("tri.dxf", Dxf(Face3D(tri, "\n", "", false) + Face3D(kSquare)));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FaceCount, 2);
  EXPECT_FLOAT3(Corner(m, 0, 0), 2, 2, 0);
  EXPECT_FLOAT3(Corner(m, 0, 3), 2, 2, 0);
  EXPECT_EQ(m->PositionCount, 8);
}

TEST_F(DxfRead, FilesWithoutAFaceAreRefusedAndLeaveTheModelAsItWas) {
  static const char kJunk[] = "\x01\xff garbage\n\0\n";
  const std::string face = Dxf(Face3D(kSquare));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"junk", std::string(kJunk, sizeof kJunk - 1)},
      {"lines only", Dxf("0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n1\n")},
      {"a face without its z values", Dxf("0\n3DFACE\n10\n0\n20\n0\n11\n1\n21\n0\n12\n1\n22\n1\n")},
      {"cut before the first face ends", face.substr(0, face.find("32"))},
  };
  const std::string good = Write("good.dxf", face);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("none.dxf", c.file);
    EXPECT_EQ(Load(path), nullptr);
    EXPECT_TRUE(Logged("*** Error *** DXF 読み込み失敗"));
    // Loaded over a model, and as the shadow model of one: both keep what they held.
    const int id = Model3_Load(-1, good.c_str());
    ASSERT_GE(id, 0);
    MODEL3_DATA* m = Model3_Get(id);
    ASSERT_TRUE(Model3_ShadowLoad(m, good.c_str()));
    EXPECT_EQ(Model3_DxfLoad(id, path.c_str()), 0);
    EXPECT_EQ(m->FaceCount, 1);
    EXPECT_EQ(m->PositionCount, 4);
    EXPECT_NE(std::string(m->File).find("good.dxf"), std::string::npos) << m->File;
    EXPECT_FALSE(Model3_ShadowLoad(m, path.c_str()));
    EXPECT_EQ(m->ShadowModel, 1);
    EXPECT_EQ(m->ShadowVertexCount, 4);
    EXPECT_EQ(m->ShadowFaceCount, 1);
  }
}

TEST_F(DxfRead, BrokenFilesKeepTheirCompleteFacesAndNeverCrash) {
  // Cut inside a face: the faces that were complete stay, the cut one is dropped.
  const std::string whole = Dxf(Face3D(kSquare) + Face3D(kSquare));
  // Every prefix 7 bytes apart is read from memory. Success must match having at least one face,
  // and a cut face is never counted.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    MODEL3_DATA* part = Model3_Create();
    const bool read = Dxf_ReadMemory(part, reinterpret_cast<const uint8_t*>(whole.data()), cut, "cut.dxf");
    EXPECT_EQ(read, part->FaceCount > 0) << cut;
    EXPECT_LE(part->FaceCount, 2);
    Model3_Free(part);
  }
  // A value that is empty or not a number stays in its pair.
  MODEL3_DATA* m = Load(
      "odd.dxf", Dxf("0\nTEXT\n1\n\n0\n3DFACE\n10\nx\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 1);
}

// A file cut short says so: it ended inside an entity, and how many faces it gave.
TEST_F(DxfRead, AFileEndingInsideAnEntityIsLogged) {
  // whole itself ends in a LINE entity missing most of its values, but ENDSEC and EOF follow it.
  // The message appears only when the bytes run out inside an entity, and stopping after ENDSEC
  // gives none.
  const std::string whole = Dxf(Face3D(kSquare) + Face3D(kSquare) + "0\nLINE\n8\n0\n10\n0\n");
  // rfind finds the second face's mark, so second ends just before it.
  const std::string second = whole.substr(0, whole.rfind("3DFACE"));
  const struct {
    const char* what;
    std::string file;
    int faces;
    const char* line;  // null: no line
  } cases[] = {
      {"whole", whole, 2, nullptr},
      {"without ENDSEC and EOF", whole.substr(0, whole.find("0\nENDSEC")), 2, "LINE の途中で終わっています (面 2 個"},
      {"cut inside the second face", whole.substr(0, whole.rfind("21\n")), 1, "3DFACE の途中で終わっています (面 1 個"},
      {"cut after ENDSEC", whole.substr(0, whole.rfind("0\nEOF")), 2, nullptr},
      {"cut after the second face's mark", second + "3DFACE\n", 1, "3DFACE の途中で終わっています (面 1 個"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    MODEL3_DATA* m = Load("cut.dxf", c.file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, c.faces);
    // The message names the full path in the scratch folder.
    EXPECT_EQ(Logged("DXF 読み込み " + (folder_ / "cut.dxf") + " : ファイルが "), c.line != nullptr);
    if (c.line) {
      EXPECT_TRUE(Logged(c.line));
    }
  }
}

TEST_F(DxfRead, MoreFacesThanTheModelHoldsAreRefused) {
  // Three quads need 12 positions and 3 faces, past limits of 8 and 2, while two quads fit
  // exactly.
  PolygonMax = 2;
  VertexMax = 8;
  EXPECT_EQ(Load("big.dxf", Dxf(Face3D(kSquare) + Face3D(kSquare) + Face3D(kSquare))), nullptr);
  EXPECT_TRUE(Logged("*** Error *** DXF 読み込み失敗"));
  EXPECT_NE(Load("fits.dxf", Dxf(Face3D(kSquare) + Face3D(kSquare))), nullptr);
}

// ---- rok ----

using rok_test::RokFile;

class RokRead : public ImportTest {};

TEST_F(RokRead, CornersFollowTheEdgeChainWithPaletteColours) {
  // The builder's default file holds one triangle.
  MODEL3_DATA* m = Load("tri.rok", RokFile().Text());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FaceCount, 1);
  EXPECT_EQ(m->Faces[0].CornerCount, 3);
  // Edges (1, 2), (2, 3), (3, 1): corners are points 1, 2, 3, corner 1 shared by the first two.
  EXPECT_FLOAT3(Corner(m, 0, 0), 10, -20, 30);
  EXPECT_FLOAT3(Corner(m, 0, 1), 40, -50, 60);
  EXPECT_FLOAT3(Corner(m, 0, 2), 70, -80, 90);
  EXPECT_EQ(m->PositionCount, 4) << "four slots per face";
  const FLOAT4 c = m->Colors[static_cast<size_t>(m->Faces[0].Corner[0][KZ_Lib::CORNER_COLOR])];
  EXPECT_FLOAT_EQ(c[0], 255.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 255.0f);
  EXPECT_EQ(m->Materials[0].Shading, 3);
  EXPECT_EQ(m->Materials[0].DoubleSided, 1);
  EXPECT_EQ(m->UvCount, 1);

  RokFile quad;
  quad.points.push_back({0, 0, 0});
  // The first edge is stored reversed as (2, 1), yet the corners still start at points 1 and 2.
  quad.edges = {{2, 1}, {2, 3}, {3, 4}, {4, 1}};
  quad.faces = {{4, 0, 1, {1, 2, 3, 4}}};
  quad.eol = "\n";
  m = Load("quad.rok", quad.Text());
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT3(Corner(m, 0, 0), 10, -20, 30);
  EXPECT_FLOAT3(Corner(m, 0, 1), 40, -50, 60);
  EXPECT_FLOAT3(Corner(m, 0, 3), 0, 0, 0);
  const FLOAT4 grey = m->Colors[0];
  EXPECT_FLOAT_EQ(grey[0], 128.0f);
}

TEST_F(RokRead, BrokenFilesAreRefusedWithoutTouchingTheModel) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, RokFile f) { cases.push_back({what, f.Text()}); };
  RokFile f;
  f.points.resize(4);
  std::string skipped = f.Text();
  // The first line holding just 3 becomes 4, so the point numbers skip 3.
  const size_t at = skipped.find("\r\n3\r\n");
  cases.push_back({"points numbered 1, 2, 4", skipped.replace(at, 5, "\r\n4\r\n")});
  cases.push_back({"no POINT", "nothing\r\nhere\r\n"});
  cases.push_back({"empty", ""});
  const std::string whole = RokFile().Text();
  cases.push_back({"no PALC0", whole.substr(0, whole.find("PALC0"))});
  cases.push_back({"cut in the points", whole.substr(0, 40)});
  f = RokFile();
  f.endMarker = false;
  add("no ENDP0", f);
  f = RokFile();
  f.paletteRecords = 12;
  add("12 palette records", f);
  f = RokFile();
  f.paletteSize = 12;
  add("palette size 12", f);
  f = RokFile();
  f.edges[1] = {2, 9};
  add("edge to a missing point", f);
  f = RokFile();
  f.faces[0].edges = {1, 2, 7};
  add("missing edge", f);
  f = RokFile();
  f.faces[0].corners = 5;
  add("five corners", f);
  f = RokFile();
  f.faces[0].palette = 14;
  add("palette index 14", f);
  f = RokFile();
  f.faces[0].number = 2;
  add("face numbered 2", f);
  f = RokFile();
  f.faces.clear();
  add("no faces", f);
  // Each case loads into a freshly allocated empty model. The load must return -1 and leave no
  // faces.
  for (const Case& c : cases) {
    const int id = Model3_Alloc();
    Model3_New(Model3_Get(id));
    EXPECT_EQ(Model3_Load(id, Write("bad.rok", c.text).c_str()), -1) << c.what;
    EXPECT_EQ(Model3_Get(id)->FaceCount, 0) << c.what;
  }
  EXPECT_TRUE(Logged("*** Error *** rok 読み込み失敗"));
}

}  // namespace

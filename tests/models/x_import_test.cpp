// DirectX X import and export through the D3DX mesh services (on the recording device).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

std::string Fixture(const char* name) { return std::string(KZ_TEST_FIXTURES) + "/x/" + name; }

// Compares positions as a set over the first PositionCount entries, so order and repeated
// positions do not matter.
std::set<std::array<float, 3>> PositionSet(const MODEL3_DATA* m) {
  std::set<std::array<float, 3>> s;
  for (int i = 0; i < m->PositionCount; ++i) s.insert(m->Positions[i]);
  return s;
}

class XImport : public ImportTest {};

// The same cube in three encodings must give the same counts, and the same positions as the text
// form.
TEST_F(XImport, TheTestCubeReadsAlikeInTextBinaryAndCompressedForm) {
  MODEL3_DATA* text = Load(Fixture("test_cube_text.x"));
  MODEL3_DATA* binary = Load(Fixture("test_cube_binary.x"));
  MODEL3_DATA* zipped = Load(Fixture("test_cube_compressed.x"));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(binary, nullptr);
  ASSERT_NE(zipped, nullptr);
  for (const MODEL3_DATA* m : {text, binary, zipped}) {
    EXPECT_EQ(m->FaceCount, 12) << "six quads as triangles";
    EXPECT_EQ(m->PositionCount, 8) << "the corners of the cube, welded";
    EXPECT_EQ(m->MaterialCount, 1);
    EXPECT_EQ(PositionSet(m), PositionSet(text));
    for (int f = 0; f < m->FaceCount; ++f) EXPECT_EQ(m->Faces[f].CornerCount, 3);
  }
  // The first colour channel is compared within 0.01 between the text and binary forms rather than
  // exactly.
  EXPECT_NEAR(text->Materials[0].Color[0], binary->Materials[0].Color[0], 0.01f);
  // These pin values the import sets for this file; they are checked on the text form only.
  EXPECT_EQ(text->Materials[0].UvMapKind, 10);
  EXPECT_EQ(text->ColorMul[0], 255.0f);
  EXPECT_EQ(text->Bones[0].KeyLists[0].KeyCount, 16);
}

TEST_F(XImport, OtherToolsFiles) {
  // Three materials, each with a texture, and red, white and green vertex colours.
  MODEL3_DATA* m = Load(Fixture("kwxport_test_cubewithvcolors.x"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 12);
  EXPECT_EQ(m->MaterialCount, 3);
  // Material 2 names texture 3 and the count is 4 for three textured materials, so the texture
  // numbers used here start at 1.
  EXPECT_EQ(m->TextureCount, 4);
  EXPECT_STREQ(m->Materials[2].Name, "updown");
  EXPECT_EQ(m->Materials[2].TextureNo, 3);
  EXPECT_EQ(m->Faces[0].Material, 0);
  EXPECT_EQ(m->Faces[2].Material, 1);
  EXPECT_EQ(m->Faces[11].Material, 2);
  // Only the first ColorCount entries count, and vertices that share a colour collapse to one
  // entry.
  std::set<std::array<float, 4>> colours(m->Colors.begin(), m->Colors.begin() + m->ColorCount);
  EXPECT_EQ(colours, (std::set<std::array<float, 4>>{{255, 0, 0, 255}, {255, 255, 255, 255}, {0, 255, 0, 255}}));

  m = Load(Fixture("test.x"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 12);
  EXPECT_EQ(m->MaterialCount, 1);
  EXPECT_EQ(m->Materials[0].TextureNo, 1);
  EXPECT_STREQ(m->Materials[0].Name, "test");

  // Skin weights naming vertices the mesh lacks: refused, and nothing breaks.
  EXPECT_EQ(Load(Fixture("malformed_skinweights_oob.x")), nullptr);
}

// A text file written by hand: templates, both kinds of comments, separators of every kind, a
// frame hierarchy with transforms, two textured materials and vertex colours.
const char kFramed[] = R"(xof 0303txt 0032
# a comment
template Frame {
 <3d82ab46-62da-11cf-ab39-0020af71e433>
 [...]
}
// another comment
Frame Outer {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,10,1;; }
  Frame Inner {
    FrameTransformMatrix { 2.0;0.0;0.0;0.0;0.0;2.0;0.0;0.0;0.0;0.0;2.0;0.0;1.0;0.0;0.0;1.0;; }
    Mesh quad {
      4;
      0.0; 0.0; 0.0;,
      1.0; 0.0; 0.0;,
      1.0; 1.0; 0.0;,
      0.0; 1.0; 0.0;;
      2;
      3; 0, 1, 2;,
      3; 0, 2, 3;;
      MeshVertexColors {
        4;
        0; 1.0; 0.0; 0.0; 1.0;;,
        1; 0.0; 1.0; 0.0; 0.0;;,
        2; 0.0; 0.0; 1.0; 1.0;;,
        3; 0.0; 0.0; 1.0; 1.0;;;
      }
      MeshMaterialList {
        2; 2; 0, 1;;
        Material { 1.0;0.5;0.0;1.0;; 5.0; 0;0;0;; 0;0;0;; TextureFilename { "maps\\wall.bmp"; } }
        Material { 0.0;0.0;1.0;0.5;; 5.0; 0;0;0;; 0;0;0;; TextureFilename { "floor.png"; } }
      }
    }
  }
}
)";

TEST_F(XImport, FramesMaterialsTexturesAndColours) {
  MODEL3_DATA* m = Load("framed.x", std::string(kFramed));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FaceCount, 2);
  // (1, 1, 0) through Inner (scale 2, then x + 1) and Outer (z + 10).
  EXPECT_EQ(PositionSet(m), (std::set<std::array<float, 3>>{{1, 0, 10}, {3, 0, 10}, {3, 2, 10}, {1, 2, 10}}));
  ASSERT_EQ(m->MaterialCount, 2);
  // Colour channels are scaled from 0–1 to 0–255: material 0's green of 0.5 and material 1's alpha
  // of 0.5 both become 127.5.
  EXPECT_EQ(m->Materials[0].Color[1], 127.5f);
  EXPECT_EQ(m->Materials[1].Color[3], 127.5f);
  // The file's backslash separator comes back as '/'.
  EXPECT_STREQ(m->Textures[1].File, "maps/wall.bmp");
  // The materials in the file have no names, so this name comes from the texture file name without
  // its folder or extension: "wall" from maps/wall.bmp.
  EXPECT_STREQ(m->Materials[0].Name, "wall");
  EXPECT_EQ(m->Materials[1].TextureNo, 2);
  std::set<int> materials;
  for (int f = 0; f < 2; ++f) materials.insert(m->Faces[f].Material);
  EXPECT_EQ(materials, (std::set<int>{0, 1}));
  // The vertex whose colour has alpha 0 is white; the others keep their colour, alpha 255.
  std::set<std::array<float, 4>> colours(m->Colors.begin(), m->Colors.begin() + m->ColorCount);
  // There are three entries because vertices 2 and 3 share the same blue.
  EXPECT_EQ(colours, (std::set<std::array<float, 4>>{{255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 255, 255}}));
}

// Builds a text X mesh in which vertex i is at (i % 1000, i / 1000, 0). Each face takes three
// consecutive vertices, so there are vertices / 3 faces. Materials are assigned in turn as f %
// materials, and each material is plain white. Entries are separated by ',' and each list is
// closed with ';'.
std::string ManyVertices(int vertices, int materials) {
  std::string s = "xof 0303txt 0032\nMesh big {\n" + std::to_string(vertices) + ";\n";
  for (int i = 0; i < vertices; ++i)
    s += std::to_string(i % 1000) + ";" + std::to_string(i / 1000) + ";0;" + (i + 1 < vertices ? ",\n" : ";\n");
  const int faces = vertices / 3;
  s += std::to_string(faces) + ";\n";
  for (int f = 0; f < faces; ++f)
    s += "3;" + std::to_string(3 * f) + "," + std::to_string(3 * f + 1) + "," + std::to_string(3 * f + 2) +
         (f + 1 < faces ? ";,\n" : ";;\n");
  s += "MeshMaterialList {\n" + std::to_string(materials) + ";" + std::to_string(faces) + ";\n";
  for (int f = 0; f < faces; ++f) s += std::to_string(f % materials) + (f + 1 < faces ? "," : ";;\n");
  for (int i = 0; i < materials; ++i) s += "Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; }\n";
  return s + "}\n}\n";
}

TEST_F(XImport, LargeMeshesAndTheirLimits) {
  // 70,002 vertices: indices past 65,535 are kept whole.
  MODEL3_DATA* m = Load("big.x", ManyVertices(70002, 1));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->PositionCount, 70002);
  // 70,002 / 3 gives 23,334 faces. The last face uses vertices 69,999 to 70,001, and vertex 70,001
  // is at (1, 70, 0). An index cut to 16 bits would be 4,465, which is at (465, 4, 0).
  ASSERT_EQ(m->FaceCount, 23334);
  const MODEL3_FACE& last = m->Faces[23333];
  EXPECT_FLOAT3(m->Positions[static_cast<size_t>(last.Corner[2][KZ_Lib::CORNER_POSITION])], 1, 70, 0);
  // 300 materials give 256.
  m = Load("materials.x", ManyVertices(900, 300));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->MaterialCount, 256);
  for (int f = 0; f < m->FaceCount; ++f) EXPECT_LT(m->Faces[f].Material, 256);
  // More faces than the model holds: the first PolygonMax are taken, with a log line.
  PolygonMax = 5;
  m = Load("cut.x", ManyVertices(30, 1));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 5);
  EXPECT_TRUE(Logged("cut.x : ポリゴン数 10 ( 最大5を超えています )"));
  // More vertices than the model holds are refused.
  PolygonMax = 65000;
  VertexMax = 20;
  const int id = Model3_Alloc();
  EXPECT_EQ(Model3_XLoad(id, Write("many.x", ManyVertices(30, 1)).c_str()), -1);
  EXPECT_EQ(Model3_XLoad(id, Write("junk.x", std::string("xof 0303txt 0032\nMesh {")).c_str()), E_FAIL);
  EXPECT_EQ(Model3_XLoad(id, (folder_ / "missing.x").c_str()), E_FAIL);
  // All three refused loads go to the same id, and none of them leaves any faces behind.
  EXPECT_EQ(Model3_Get(id)->FaceCount, 0) << "nothing of a refused file reaches the model";
}

TEST_F(XImport, ExportFansFacesAndReadsBackTheSameGeometry) {
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  Model3_New(m);
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
  m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  m->Normals.assign(5, FLOAT3{0, 0, 1});
  m->PositionCount = m->UvCount = m->NormalCount = 5;
  m->Faces.resize(3);
  m->FaceCount = 3;
  m->Faces[0].CornerCount = 4;  // a quad: two triangles
  m->Faces[1].CornerCount = 2;  // a line: none
  m->Faces[2].CornerCount = 3;
  // Every attribute index of the quad's corner c is c, and the triangle below uses 1, 4 and 2 for
  // every attribute.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) m->Faces[0].Corner[c][k] = c;
  const int tri[3] = {1, 4, 2};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) m->Faces[2].Corner[c][k] = tri[c];
  const std::string path = folder_ / "out.x";
  ASSERT_EQ(Model3_XSave(id, path.c_str()), 1);
  const std::vector<uint8_t> bytes = ReadFile(path);
  // The export is written in binary form, as its header shows.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "xof 0303bin 0032");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("TextureFilename"), std::string::npos)
      << "texture entry 1 is not used";

  MODEL3_DATA* back = Load(path);
  ASSERT_NE(back, nullptr);
  // The quad is fanned into two triangles and the line gives none, so the triangle makes the count
  // 3.
  ASSERT_EQ(back->FaceCount, 3);
  EXPECT_EQ(PositionSet(back), PositionSet(m));
  EXPECT_EQ(back->PositionCount, 5) << "welded back to the model's positions";
  // Face 1 is the quad's second fan triangle, corners 0, 2 and 3.
  EXPECT_FLOAT3(Corner(back, 1, 0), 0, 0, 0);
  EXPECT_FLOAT3(Corner(back, 1, 1), 1, 1, 0);
  EXPECT_FLOAT3(Corner(back, 1, 2), 0, 1, 0);

  // With only the line left there is no triangle to write, and the save returns -1 rather than 1.
  m->FaceCount = 1;
  m->Faces[0].CornerCount = 2;
  EXPECT_EQ(Model3_XSave(id, (folder_ / "none.x").c_str()), -1) << "no triangle to write";
}

}  // namespace

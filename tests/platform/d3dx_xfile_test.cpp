// The X file reader and writer on processor-side meshes, and the cost of loading hostile files
// through D3DX on the recording device.
#include <d3dx9.h>
#include <d3dx9_diagnostics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_image.h"
#include "d3dx9/d3dx9_mesh_adjacency.h"
#include "d3dx9/d3dx9_xfile.h"
#include "d3dx_device.h"
#include "load_budget.h"
#include "support/x_files.h"

using kzd3dx9::XMeshData;

namespace {

std::vector<uint8_t> Fixture(const char* name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kzd3dx9::ReadWholeFile((std::string(KZ_FIXTURE_ROOT) + "/x/" + name).c_str(), &bytes)) << name;
  return bytes;
}

bool Parse(const std::string& text, XMeshData* mesh, std::string* error = nullptr) {
  return kzd3dx9::ParseXFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), mesh, error);
}

const char kHeader[] = "xof 0303txt 0032\n";

TEST(XFile, CubeFixturesInEveryFormLoadAlike) {
  XMeshData reference;
  std::vector<uint8_t> text = Fixture("test_cube_text.x");
  ASSERT_TRUE(kzd3dx9::ParseXFile(text.data(), text.size(), &reference));
  for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = Fixture(name);
    XMeshData m;
    std::string error;
    ASSERT_TRUE(kzd3dx9::ParseXFile(bytes.data(), bytes.size(), &m, &error)) << error;
    EXPECT_EQ(m.VertexCount(), 24u);
    EXPECT_EQ(m.FaceCount(), 12u);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_NEAR(m.materials[0].diffuse.r, 0.639216f, 1e-5f);
    EXPECT_FLOAT_EQ(m.materials[0].power, 96.07843f);
    EXPECT_EQ(m.Fvf(), 0x112u);  // positions, normals, texture coordinates
    // The root frame swaps y and z: the file's (-1, -1, 1) is (-1, 1, -1) in the merged mesh.
    EXPECT_FLOAT_EQ(m.positions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(m.positions[0].y, 1.0f);
    EXPECT_FLOAT_EQ(m.positions[0].z, -1.0f);
    EXPECT_EQ(m.indices, reference.indices);
    for (size_t i = 0; i < m.VertexCount(); ++i) {
      EXPECT_FLOAT_EQ(m.positions[i].y, reference.positions[i].y);
      EXPECT_FLOAT_EQ(m.normals[i].z, reference.normals[i].z);
    }
  }
}

TEST(XFile, VertexColoursMaterialsAndTexturesOfTheKwxportCube) {
  std::vector<uint8_t> bytes = Fixture("kwxport_test_cubewithvcolors.x");
  XMeshData m;
  ASSERT_TRUE(kzd3dx9::ParseXFile(bytes.data(), bytes.size(), &m));
  EXPECT_EQ(m.VertexCount(), 24u);
  EXPECT_EQ(m.FaceCount(), 12u);
  EXPECT_EQ(m.Fvf(), 0x152u);
  ASSERT_EQ(m.materials.size(), 3u);
  EXPECT_NE(m.materials[1].texture.find("top.tga"), std::string::npos);
  EXPECT_FLOAT_EQ(m.materials[2].power, 57.0f);
  // Faces 0-1 use material 0, 2-3 material 1, the rest material 2.
  EXPECT_EQ(m.attributes[0], 0u);
  EXPECT_EQ(m.attributes[3], 1u);
  EXPECT_EQ(m.attributes[11], 2u);
  // Colours of vertices 0 (red), 1 (white) and 6 (green); the frame lowers the box by 0.492126.
  EXPECT_EQ(m.colors[0], 0xFFFF0000u);
  EXPECT_EQ(m.colors[1], 0xFFFFFFFFu);
  EXPECT_EQ(m.colors[6], 0xFF00FF00u);
  EXPECT_NEAR(m.positions[0].y, -0.492126f, 1e-6f);
}

TEST(XFile, SkinWeightsNamingMissingVerticesRefuseTheFile) {
  std::vector<uint8_t> bytes = Fixture("malformed_skinweights_oob.x");
  XMeshData m;
  std::string why;
  EXPECT_FALSE(kzd3dx9::ParseXFile(bytes.data(), bytes.size(), &m, &why));
  EXPECT_EQ(why, "skin weight vertex index out of range");
  EXPECT_EQ(m.VertexCount(), 0u);
}

TEST(XFile, FramesNestTheirTransformsAndPolygonsBecomeFans) {
  std::string text = std::string(kHeader) + R"(
template Unused { <11111111-2222-3333-4444-555555555555> DWORD x; }
Frame Outer {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 10,0,0,1;; }
  Frame Inner {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1;; }
    Mesh quad {
      4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
      1; 4;0,1,2,3;;
      MeshNormals { 1; 0;0;-1;; 1; 4;0,0,0,0;; }
      SomethingElse { 1; 2; "x"; Nested { 3; } }
    }
  }
}
Mesh loose { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
)";
  XMeshData m;
  std::string error;
  ASSERT_TRUE(Parse(text, &m, &error)) << error;
  ASSERT_EQ(m.FaceCount(), 3u);  // the quad fans into two triangles, the loose mesh adds one
  EXPECT_EQ(m.VertexCount(), 7u);
  EXPECT_EQ((std::vector<uint32_t>(m.indices.begin(), m.indices.begin() + 6)),
            (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // (1, 1, 0) -> inner (1, 2, 0) -> outer (12, 4, 0).
  EXPECT_FLOAT_EQ(m.positions[2].x, 12.0f);
  EXPECT_FLOAT_EQ(m.positions[2].y, 4.0f);
  EXPECT_FLOAT_EQ(m.normals[0].z, -1.0f);  // scaling does not stretch normals
  // Each mesh without a material list brings a default material.
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.attributes[2], 1u);
  EXPECT_FLOAT_EQ(m.positions[4].x, 0.0f);  // the loose mesh is not transformed
}

TEST(XFile, VerticesSplitWhereNormalsDiffer) {
  // Two triangles share vertices 0 and 2 but give them different normals.
  std::string text = std::string(kHeader) + R"(
Mesh m { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;
  MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 3;0,0,0;, 3;1,1,1;; }
  MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
  MeshMaterialList { 2; 2; 1, 0;; Material red { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { "a.png"; } }
                     Material { 0;0;1;0.5;; 0; 0;0;0;; 0;0;0;; } }
}
)";
  XMeshData m;
  std::string error;
  ASSERT_TRUE(Parse(text, &m, &error)) << error;
  EXPECT_EQ(m.VertexCount(), 6u);
  EXPECT_NE(m.indices[3], m.indices[0]);  // vertex 0 again, with the other normal
  EXPECT_EQ(std::memcmp(&m.positions[m.indices[3]], &m.positions[m.indices[0]], 12), 0);
  EXPECT_FLOAT_EQ(m.normals[m.indices[3]].z, 1.0f);
  EXPECT_FLOAT_EQ(m.normals[m.indices[0]].z, -1.0f);
  EXPECT_FLOAT_EQ(m.texCoords[m.indices[4]].u, 1.0f);  // the split copy keeps its coordinates
  EXPECT_EQ(m.attributes, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(m.materials[0].texture, "a.png");
  EXPECT_FLOAT_EQ(m.materials[1].diffuse.a, 0.5f);
}

TEST(XFile, ReferencedMaterialsAndShiftJisNames) {
  // "テクスチャ.png" in Shift-JIS; the name's trail bytes include characters such as '}'.
  std::string sjisName = "\x83\x65\x83\x4E\x83\x58\x83\x60\x83\x83.png";
  std::string text = std::string(kHeader) + "Material shared { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"" +
                     sjisName + "\"; } }\n" +
                     "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { shared } } }\n";
  XMeshData m;
  std::string error;
  ASSERT_TRUE(Parse(text, &m, &error)) << error;
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_FLOAT_EQ(m.materials[0].diffuse.g, 1.0f);
  EXPECT_EQ(m.materials[0].texture, "テクスチャ.png");
}

TEST(XFile, AdjacencyJoinsFacesAtSharedPositions) {
  std::vector<uint8_t> bytes = Fixture("test_cube_text.x");
  XMeshData m;
  ASSERT_TRUE(kzd3dx9::ParseXFile(bytes.data(), bytes.size(), &m));
  std::vector<uint32_t> adj = kzd3dx9::ComputeAdjacency(m.positions, m.indices);
  ASSERT_EQ(adj.size(), 36u);
  // A closed cube: every edge has a neighbour, and the relation is symmetric.
  for (size_t f = 0; f < 12; ++f)
    for (int e = 0; e < 3; ++e) {
      uint32_t g = adj[f * 3 + e];
      ASSERT_LT(g, 12u);
      EXPECT_NE(g, f);
      EXPECT_TRUE(adj[g * 3] == f || adj[g * 3 + 1] == f || adj[g * 3 + 2] == f);
    }
  // A lone triangle has none.
  std::vector<D3DVECTOR> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(kzd3dx9::ComputeAdjacency(p, {0, 1, 2}), (std::vector<uint32_t>(3, 0xFFFFFFFFu)));
}

TEST(XFile, BinaryWriterRoundTrips) {
  XMeshData src;
  src.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
  src.normals = {{0, 0, -1}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
  src.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}};
  src.colors = {0xFFFF0000u, 0x80FFFFFFu, 0xFF00FF00u, 0x000000FFu};
  src.hasNormals = src.hasTexCoords = src.hasColors = true;
  src.indices = {0, 1, 2, 0, 2, 3};
  src.attributes = {0, 0};
  kzd3dx9::XMaterial mat;
  mat.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  mat.texture = "テクスチャ\\tex.bmp";
  src.materials = {mat};
  std::vector<uint8_t> bytes = kzd3dx9::WriteXBinary(src);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "xof 0303bin 0032");
  XMeshData back;
  std::string error;
  ASSERT_TRUE(kzd3dx9::ParseXFile(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.Fvf(), 0x152u);
  EXPECT_EQ(back.indices, src.indices);
  EXPECT_EQ(back.attributes, src.attributes);
  EXPECT_EQ(back.colors, src.colors);
  ASSERT_EQ(back.VertexCount(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(&back.positions[i], &src.positions[i], 12), 0) << i;
    EXPECT_EQ(std::memcmp(&back.normals[i], &src.normals[i], 12), 0) << i;
    EXPECT_EQ(std::memcmp(&back.texCoords[i], &src.texCoords[i], 8), 0) << i;
  }
  ASSERT_EQ(back.materials.size(), 1u);
  EXPECT_EQ(back.materials[0].texture, mat.texture);
  EXPECT_FLOAT_EQ(back.materials[0].diffuse.g, 0.5f);
}

// The spellings of numbers exporters write, each as the first coordinate of a triangle's first
// vertex, and the values they read as: a sign, no digits before or after the point, exponents,
// special values, a value out of range, digits running into the next separator.
TEST(XFile, NumbersReadAsWritten) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"1.5", 1.5f},    {"+2.25", 2.25f}, {"-0.5", -0.5f},   {".5", 0.5f},       {"-.25e1", -2.5f},    {"5.", 5.0f},
      {"1e3", 1000.0f}, {"1E+2", 100.0f}, {"2.5e-1", 0.25f}, {"1.#QNAN0", 1.0f}, {"-1.#IND00", -1.0f}, {"1e999", 0.0f},
      {"-1e999", 0.0f}, {"1e", 1.0f},     {"7..5", 7.0f},    {"007", 7.0f},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(kHeader) + "Mesh m {\n 3;\n " + c.text +
                             "; 0; 0;,\n 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,2;;\n}\n";
    XMeshData m;
    std::string error;
    ASSERT_TRUE(Parse(text, &m, &error)) << c.text << ": " << error;
    ASSERT_EQ(m.VertexCount(), 3u) << c.text;
    EXPECT_FLOAT_EQ(m.positions[0].x, c.value) << c.text;
    EXPECT_FLOAT_EQ(m.positions[1].x, 1.0f) << c.text;  // the numbers after it read on in step
  }
  for (const char* bad : {"-", "+-1", "--1", "+", "-e5"}) {
    const std::string text = std::string(kHeader) + "Mesh m { 3; 0;0;0;, " + bad + ";0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    XMeshData m;
    std::string error;
    EXPECT_FALSE(Parse(text, &m, &error)) << bad;
    EXPECT_EQ(error, "bad number") << bad;
  }
}

// Every spelling reads as the correctly rounded value (what from_chars gives), whichever way the
// reader takes it: short and long fractions, integers, signs, zeros, 19 and 20 digits, values
// near the limit of the exact fast reading (2^53) and past it.
TEST(XFile, NumbersReadCorrectlyRounded) {
  std::vector<std::string> spellings = {"0.000000",
                                        "-0.000000",
                                        "1",
                                        "-7",
                                        "0.1",
                                        "0.3",
                                        "2.675",
                                        "1.0000001",
                                        "123456789.123456789",
                                        "9007199254740993",
                                        "9007199254740992.5",
                                        "0.30000000000000004441",
                                        "1234567890123456789",
                                        "12345678901234567890",
                                        "3.4028234663852886e38",
                                        "0.000000000000000000000123"};
  uint32_t state = 12345u;
  for (int i = 0; i < 600; ++i) {
    state = state * 1664525u + 1013904223u;
    const double v = (static_cast<double>(state) / 4294967296.0 - 0.5) *
                     std::pow(10.0, static_cast<int>(state % 9) - 3);
    char text[64];
    std::snprintf(text, sizeof text, i % 3 == 0 ? "%.6f" : (i % 3 == 1 ? "%.9f" : "%.17g"), v);
    spellings.push_back(text);
  }
  std::string text = std::string(kHeader) + "Mesh m {\n " + std::to_string(spellings.size()) + ";\n";
  for (size_t i = 0; i < spellings.size(); ++i)
    text += " " + spellings[i] + ";0;0;" + (i + 1 < spellings.size() ? ",\n" : ";\n");
  text += " 1;\n 3;0,1,2;;\n}\n";
  XMeshData m;
  std::string error;
  ASSERT_TRUE(Parse(text, &m, &error)) << error;
  ASSERT_EQ(m.VertexCount(), spellings.size());
  for (size_t i = 0; i < spellings.size(); ++i) {
    double expected = 0.0;
    const std::string& t = spellings[i];
    std::from_chars(t.data(), t.data() + t.size(), expected);
    // Exactly equal (the frame transform makes -0 of +0).
    EXPECT_EQ(m.positions[i].x, static_cast<float>(expected)) << t;
  }
}

TEST(XFile, MalformedTextFilesFail) {
  const char* mesh = "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; %s }";
  auto withChild = [&](const char* child) {
    char buf[512];
    std::snprintf(buf, sizeof(buf), mesh, child);
    return std::string(kHeader) + buf;
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no header", "Mesh m { }"},
      {"wrong format", "xof 0303zzz 0032 Mesh m {}"},
      {"no mesh", std::string(kHeader) + "Frame f { }"},
      {"vertex count past the end", std::string(kHeader) + "Mesh m { 1000000; 0;0;0;; 1; 3;0,0,0;; }"},
      {"negative vertex count", std::string(kHeader) + "Mesh m { -3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
      {"face count past the end", std::string(kHeader) + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 99; 3;0,1,2;; }"},
      {"corner count past the end",
       std::string(kHeader) + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 4000000000;0,1,2;; }"},
      {"vertex index out of range", std::string(kHeader) + "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }"},
      {"fractional count", std::string(kHeader) + "Mesh m { 2.5; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
      {"normal index out of range", withChild("MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; }")},
      {"normal count past the end", withChild("MeshNormals { 70000; 0;0;1;; 1; 3;0,0,0;; }")},
      {"uv count past the end", withChild("MeshTextureCoords { 500; 0;0;; }")},
      {"colour count past the end", withChild("MeshVertexColors { 500; 0;1;1;1;1;; }")},
      {"material index out of range",
       withChild("MeshMaterialList { 1; 1; 5;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }")},
      {"material count out of range", withChild("MeshMaterialList { 4000000000; 1; 0;; }")},
      {"material cut short", withChild("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;; } }")},
      {"frame matrix cut short",
       std::string(kHeader) +
           "Frame f { FrameTransformMatrix { 1,0,0; } Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }"},
      {"unclosed object", withChild("MeshNormals {")},
      {"unclosed string", withChild("Foo { \"abc ")},
      {"unclosed template", std::string(kHeader) + "template T { <1234"},
      {"stray character", withChild("Foo { @ }")},
      {"nesting too deep", std::string(kHeader) + std::string(200, 'A').replace(0, 200,
                                                                                [] {
                                                                                  std::string s;
                                                                                  for (int i = 0; i < 100; ++i)
                                                                                    s += "A { ";
                                                                                  return s;
                                                                                }())},
  };
  for (const Case& c : cases) {
    XMeshData m;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &m, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(m.VertexCount(), 0u) << c.name;
  }
}

// A frame instancing one mesh by reference thousands of times asks for millions of vertices from
// a few kilobytes: refused with its reason instead of allocated.
TEST(XFile, InstancesPastTheMergedLimitFail) {
  std::string text = std::string(kHeader) + "Mesh Big { 1500;";
  for (int i = 0; i < 1500; ++i) text += i ? ", 1;2;3;" : " 1;2;3;";
  text += "; 500;";
  for (int i = 0; i < 500; ++i)
    text += (i ? ", 3;" : " 3;") + std::to_string(3 * i) + "," + std::to_string(3 * i + 1) + "," +
            std::to_string(3 * i + 2) + ";";
  text += "; }\nFrame Many {";
  std::string once = text + " {Big} }";
  for (int i = 0; i < 3000; ++i) text += " {Big}";
  text += " }";
  XMeshData m;
  std::string error;
  EXPECT_FALSE(Parse(text, &m, &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  EXPECT_EQ(m.VertexCount(), 0u);
  ASSERT_TRUE(Parse(once, &m, &error)) << error;  // one instance loads
  EXPECT_EQ(m.VertexCount(), 1500u);
  EXPECT_EQ(m.FaceCount(), 500u);
}

// Every cut of every fixture, and every single-byte change of the binary one, either fails or
// gives a mesh whose indices stay within its vertices (the sanitizers catch any stray access).
TEST(XFile, TruncatedAndCorruptedFixturesStayInBounds) {
  for (const char* name :
       {"test_cube_binary.x", "test_cube_compressed.x", "test_cube_text.x", "kwxport_test_cubewithvcolors.x"}) {
    std::vector<uint8_t> bytes = Fixture(name);
    for (size_t cut = 0; cut < bytes.size(); cut += (bytes.size() > 3000 ? 7 : 1)) {
      XMeshData m;
      if (kzd3dx9::ParseXFile(bytes.data(), cut, &m)) {
        for (uint32_t i : m.indices) ASSERT_LT(i, m.VertexCount()) << name << " cut " << cut;
        ASSERT_EQ(m.indices.size(), m.FaceCount() * 3);
      }
    }
  }
  std::vector<uint8_t> bin = Fixture("test_cube_binary.x");
  for (size_t at = 16; at < bin.size(); ++at)
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
      std::vector<uint8_t> bad = bin;
      bad[at] = value;
      XMeshData m;
      if (kzd3dx9::ParseXFile(bad.data(), bad.size(), &m)) {
        for (uint32_t i : m.indices) ASSERT_LT(i, m.VertexCount()) << "byte " << at;
      }
    }
}

// A compressed file of a few tens of kilobytes inflates to a list of more numbers than the
// reader holds (about three million): refused with its reason. A small one of the same tokens reads.
TEST(XFile, CompressedFileOfTooManyNumbersFails) {
  const uint32_t count = (1u << 22) + 16;
  std::vector<uint8_t> head = {1, 0, 4, 0, 0, 0, 'M', 'e', 's', 'h', 10, 0, 7, 0};
  for (int i = 0; i < 4; ++i) head.push_back(static_cast<uint8_t>(count >> (8 * i)));
  std::vector<uint8_t> huge = xfile_test::Compressed(head, size_t{4} * count, {11, 0});
  EXPECT_LT(huge.size(), 64u << 10);
  XMeshData m;
  std::string error;
  EXPECT_FALSE(kzd3dx9::ParseXFile(huge.data(), huge.size(), &m, &error));
  EXPECT_EQ(error, "more numbers than the reader accepts");

  // Three vertices and one face in the same tokens: Mesh { 3; 9 floats; 1; 3; 0, 1, 2; }.
  std::vector<uint8_t> mesh = {1, 0, 4, 0, 0, 0, 'M', 'e', 's', 'h', 10, 0, 6, 0,
                               1, 0, 0, 0, 3, 0, 0,   0,   7,   0,   9,  0, 0, 0};
  for (int i = 0; i < 9; ++i) {
    float f = static_cast<float>(i % 3 == i / 3);  // unit vectors along x, y, z
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    mesh.insert(mesh.end(), b, b + 4);
  }
  const uint8_t faces[] = {6, 0, 5, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 11, 0};
  mesh.insert(mesh.end(), faces, faces + sizeof faces);
  std::vector<uint8_t> ok = xfile_test::Compressed(mesh, 0, {});
  ASSERT_TRUE(kzd3dx9::ParseXFile(ok.data(), ok.size(), &m, &error)) << error;
  EXPECT_EQ(m.VertexCount(), 3u);
  EXPECT_EQ(m.FaceCount(), 1u);
}

TEST(XFile, CorruptCompressedBlocksFail) {
  std::vector<uint8_t> z = Fixture("test_cube_compressed.x");
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"signature", 24, 'X'},
      {"block longer than the file", 23, 0x7F},
      {"total size huge", 19, 0x7F},
      {"deflate data", 40, 0xFF},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = z;
    bad[c.at] = c.value;
    XMeshData m;
    std::string error;
    EXPECT_FALSE(kzd3dx9::ParseXFile(bad.data(), bad.size(), &m, &error)) << c.name;
  }
}

// Small compressed files whose counts ask for far more than a mesh the reader gives, each held to
// what any file of at most 64 KB may cost: 128 MB and 2 s above loading nothing. They are refused
// with their reason as soon as the count is read (or past the tree's budget), while the largest
// mesh the reader takes and a real file load.
class XFileBudget : public RecordingDeviceTest {};

TEST_F(XFileBudget, SmallFilesAskingForHugeMeshesStayWithinTheLoadBudget) {
  const std::string triangle = "Mesh m {\n3; 0;0;0;, 1;0;0;, 0;1;0;;\n";
  auto count = [](size_t n) { return std::to_string(n) + ";\n"; };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // null: loads
    DWORD vertices = 0, faces = 0;
  } cases[] = {
      {"one mesh of 4,000,000 vertices",
       xfile_test::CompressedText("Mesh m {\n" + count(4000000), "0;0;0;,", 4000000, "0;;\n}\n"),
       "mesh of more than 260000 vertices"},
      {"a triangle of 1,000,000 faces",
       xfile_test::CompressedText(triangle + count(1000000), "3;0,1,2;,", 1000000, "3;0,1,2;;\n}\n"),
       "mesh of more than 520000 faces"},
      {"a mesh of 200,000 vertices instanced three times",
       xfile_test::CompressedText("Mesh Big {\n" + count(200000), "0;0;0;,", 199999,
                                  "0;0;0;;\n1; 3;0,1,2;;\n}\n"
                                  "Frame f { {Big} {Big} {Big} }\n"),
       "merged mesh larger than 260000 vertices or 520000 faces"},
      {"a million empty objects", xfile_test::CompressedText("", "A{}", 1000000, ""),
       "more objects than the reader accepts"},
      {"two million texture names", xfile_test::CompressedText("TextureFilename {", "\"\"", 2000000, "}"),
       "more objects than the reader accepts"},
      {"an animation key of 15 million numbers beside a triangle",
       xfile_test::CompressedText("AnimationKey {\n", "0,", 15000000, "0;\n}\n" + triangle + "1; 3;0,1,2;;\n}\n"),
       nullptr, 3, 1},
      {"the largest mesh taken: 260,000 vertices and 520,000 faces",
       xfile_test::CompressedText(
           "Mesh m {\n" + count(260000), "0;0;0;,", 259999,
           "0;0;0;;\n" + count(520000) +
               [] {
                 std::string faces;
                 for (int i = 0; i < 519999; ++i) faces += "3;0,1,2;,";
                 return faces;
               }() +
               "3;0,1,2;;\n}\n"),
       nullptr, 260000, 520000},
      {"a real compressed cube", Fixture("test_cube_compressed.x"), nullptr, 24, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.bytes.size(), 64u << 10);
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = E_FAIL;
    const load_budget::Cost cost = load_budget::Measure([&] {
      hr = D3DXLoadMeshFromXInMemory(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), D3DXMESH_SYSTEMMEM, device_,
                                     nullptr, nullptr, nullptr, nullptr, &mesh);
      if (mesh) mesh->Release();
    });
    if (c.reason) {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_STREQ(D3DXLoadMeshFromX_LastError(), c.reason);
    } else {
      EXPECT_EQ(hr, D3D_OK) << D3DXLoadMeshFromX_LastError();
    }
    load_budget::ExpectWithinBudget(cost);
  }
}

}  // namespace

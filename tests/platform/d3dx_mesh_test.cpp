// D3DX meshes on the recording device: loading X files, cloning, attribute sorting, drawing
// subsets, and saving.
#include <d3dx9.h>

#include <cstring>
#include <thread>
#include <vector>

#include "d3dx_device.h"

namespace {

// The 36-byte vertex of FVF 0x152: position, normal, colour and one texture coordinate pair.
// Vertices() reads every mesh with this stride.
struct Vertex152 {
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(Vertex152) == 36);

std::string Fixture(const char* name) { return std::string(KZ_FIXTURE_ROOT) + "/x/" + name; }

class D3DXMeshTest : public RecordingDeviceTest {
 protected:
  struct Loaded {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    // Releases only what the load actually filled in, so a failed load cleans up without error.
    ~Loaded() {
      if (mesh) mesh->Release();
      if (adjacency) adjacency->Release();
      if (materials) materials->Release();
    }
    // Requires a successful load, with i below count.
    D3DXMATERIAL* Material(DWORD i) { return static_cast<D3DXMATERIAL*>(materials->GetBufferPointer()) + i; }
  };
  HRESULT Load(const std::string& path, Loaded* out) {
    return D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_SYSTEMMEM, device_, &out->adjacency, &out->materials, nullptr,
                              &out->count, &out->mesh);
  }
  static std::vector<Vertex152> Vertices(ID3DXMesh* mesh) {
    void* p = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    // Copies NumVertices × 36 bytes, so this is only correct for meshes whose vertices are 36
    // bytes.
    std::vector<Vertex152> v(mesh->GetNumVertices());
    std::memcpy(v.data(), p, v.size() * sizeof(Vertex152));
    mesh->UnlockVertexBuffer();
    return v;
  }
  static std::vector<uint16_t> Indices(ID3DXMesh* mesh) {
    void* p = nullptr;
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    // Reads 16-bit indices, three per face.
    std::vector<uint16_t> v(mesh->GetNumFaces() * 3);
    std::memcpy(v.data(), p, v.size() * 2);
    mesh->UnlockIndexBuffer();
    return v;
  }
};

TEST_F(D3DXMeshTest, FixturesLoadWithTheirCounts) {
  struct Case {
    const char* file;
    DWORD vertices, faces, materials, fvf;
  } cases[] = {
      {"test_cube_text.x", 24, 12, 1, 0x112},
      {"test_cube_binary.x", 24, 12, 1, 0x112},
      {"test_cube_compressed.x", 24, 12, 1, 0x112},
      {"kwxport_test_cubewithvcolors.x", 24, 12, 3, 0x152},
      {"test.x", 24, 12, 1, 0x112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded l;
    ASSERT_EQ(Load(Fixture(c.file), &l), D3D_OK);
    EXPECT_EQ(l.mesh->GetNumVertices(), c.vertices);
    EXPECT_EQ(l.mesh->GetNumFaces(), c.faces);
    EXPECT_EQ(l.count, c.materials);
    EXPECT_EQ(l.mesh->GetFVF(), c.fvf);
    EXPECT_EQ(l.mesh->GetOptions(), static_cast<DWORD>(D3DXMESH_SYSTEMMEM));
    // The adjacency holds three DWORDs per face: 12 faces give 144 bytes.
    EXPECT_EQ(l.adjacency->GetBufferSize(), c.faces * 3 * 4);
    for (uint16_t i : Indices(l.mesh)) EXPECT_LT(i, c.vertices);
  }
  Loaded broken;
  // The load must fail as a whole on skin weights that name vertices the mesh does not have.
  EXPECT_EQ(Load(Fixture("malformed_skinweights_oob.x"), &broken), D3DXERR_INVALIDDATA)
      << "skin weights naming vertices the mesh lacks";
  Loaded l;
  ASSERT_EQ(Load(Fixture("test.x"), &l), D3D_OK);
  EXPECT_STREQ(l.Material(0)->pTextureFilename, ".\\\\test.png");
  EXPECT_FLOAT_EQ(l.Material(0)->MatD3D.Diffuse.r, 0.8f);
  Loaded cube;
  ASSERT_EQ(Load(Fixture("test_cube_text.x"), &cube), D3D_OK);
  EXPECT_EQ(cube.Material(0)->pTextureFilename, nullptr);
  EXPECT_FLOAT_EQ(cube.Material(0)->MatD3D.Power, 96.07843f);
}

TEST_F(D3DXMeshTest, VertexColoursSurviveLoadAndClone) {
  Loaded l;
  ASSERT_EQ(Load(Fixture("kwxport_test_cubewithvcolors.x"), &l), D3D_OK);
  std::vector<Vertex152> v = Vertices(l.mesh);
  EXPECT_EQ(v[0].color, 0xFFFF0000u);
  EXPECT_EQ(v[6].color, 0xFF00FF00u);
  EXPECT_EQ(v[1].color, 0xFFFFFFFFu);
  EXPECT_STREQ(l.Material(2)->pTextureFilename,
               "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\updown.tga");

  // A mesh without colours clones to 0x152 with white colours and its normals kept.
  Loaded cube;
  ASSERT_EQ(Load(Fixture("test_cube_binary.x"), &cube), D3D_OK);
  ID3DXMesh* clone = nullptr;
  // Cloning from 0x112 to 0x152 adds a colour field.
  ASSERT_EQ(cube.mesh->CloneMeshFVF(cube.mesh->GetOptions(), 0x152, device_, &clone), D3D_OK);
  EXPECT_EQ(clone->GetFVF(), 0x152u);
  EXPECT_EQ(clone->GetNumBytesPerVertex(), 36u);
  std::vector<Vertex152> c = Vertices(clone);
  EXPECT_EQ(c[0].color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(c[0].nz, -1.0f);  // the file's first normal (0, -1, 0), turned by the root frame
  EXPECT_EQ(Indices(clone), Indices(cube.mesh));
  // The skinned format of the Bone effect: position, one weight, four index bytes, then the rest.
  ID3DXMesh* skinned = nullptr;
  ASSERT_EQ(clone->CloneMeshFVF(clone->GetOptions(), 0x1158, device_, &skinned), D3D_OK);
  // The skinned layout takes 12 bytes of position, 4 of weight and 4 of index bytes, so the normal
  // starts at 20 (its z at 28) and the colour at 32. Adding 4 bytes of colour and 8 of texture
  // coordinates gives 44.
  EXPECT_EQ(skinned->GetNumBytesPerVertex(), 44u);
  void* p = nullptr;
  ASSERT_EQ(skinned->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
  float normalZ;
  D3DCOLOR color;
  std::memcpy(&normalZ, static_cast<const uint8_t*>(p) + 28, 4);
  std::memcpy(&color, static_cast<const uint8_t*>(p) + 32, 4);
  skinned->UnlockVertexBuffer();
  EXPECT_FLOAT_EQ(normalZ, c[0].nz);
  EXPECT_EQ(color, 0xFFFFFFFFu);
  skinned->Release();
  clone->Release();
}

TEST_F(D3DXMeshTest, AttributeSortReordersFacesAndBuildsTheTable) {
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateMeshFVF(4, 6, D3DXMESH_MANAGED, 0x152, device_, &mesh), D3D_OK);
  // Two strips of two triangles sharing edges; faces' materials 1, 0, 1, 0.
  Vertex152 verts[6] = {};
  // Vertex i lies at (i/2, i%2): 0 (0,0), 1 (0,1), 2 (1,0) and so on up to 5 (2,1).
  for (int i = 0; i < 6; ++i)
    verts[i] = {static_cast<float>(i / 2), static_cast<float>(i % 2), 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0};
  const uint16_t idx[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
  void* p = nullptr;
  mesh->LockVertexBuffer(0, &p);
  std::memcpy(p, verts, sizeof(verts));
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(0, &p);
  std::memcpy(p, idx, sizeof(idx));
  mesh->UnlockIndexBuffer();
  DWORD* attr = nullptr;
  mesh->LockAttributeBuffer(0, &attr);
  const DWORD attrs[4] = {1, 0, 1, 0};
  std::memcpy(attr, attrs, sizeof(attrs));
  mesh->UnlockAttributeBuffer();

  std::vector<DWORD> adjacency(12);
  ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
  // Entry 3f + e names the face across edge e of face f, so entry 1 is face 0's second edge.
  EXPECT_EQ(adjacency[1], 1u);  // face 0's edge (1,2) borders face 1
  DWORD table = 99;
  mesh->GetAttributeTable(nullptr, &table);
  // Before any attribute sort the table is empty.
  EXPECT_EQ(table, 0u);

  ID3DXMesh* sorted = nullptr;
  std::vector<DWORD> adjOut(12), remap(4);
  ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, adjacency.data(), adjOut.data(), remap.data(), nullptr, &sorted),
            D3D_OK);
  // The sort keeps faces in order within each attribute. The new faces are old 1 and 3 (attribute
  // 0), then old 0 and 2 (attribute 1); remap[new] gives the old face.
  EXPECT_EQ(remap, (std::vector<DWORD>{1, 3, 0, 2}));
  EXPECT_EQ(Indices(sorted), (std::vector<uint16_t>{2, 1, 3, 4, 3, 5, 0, 1, 2, 2, 3, 4}));
  // Old face 0 (now 2) bordered old face 1 (now 0).
  EXPECT_EQ(adjOut[2 * 3 + 1], 0u);
  DWORD n = 0;
  ASSERT_EQ(sorted->GetAttributeTable(nullptr, &n), D3D_OK);
  ASSERT_EQ(n, 2u);
  std::vector<D3DXATTRIBUTERANGE> ranges(n);
  sorted->GetAttributeTable(ranges.data(), &n);
  EXPECT_EQ(ranges[0].AttribId, 0u);
  EXPECT_EQ(ranges[0].FaceStart, 0u);
  EXPECT_EQ(ranges[0].FaceCount, 2u);
  EXPECT_EQ(ranges[1].AttribId, 1u);
  EXPECT_EQ(ranges[1].FaceStart, 2u);
  EXPECT_EQ(ranges[1].VertexStart, 0u);
  // Faces 2 and 3 of the sorted mesh use indices (0,1,2) and (2,3,4), so they touch vertices 0 to
  // 4, which is 5 vertices.
  EXPECT_EQ(ranges[1].VertexCount, 5u);

  // DrawSubset draws the range of its attribute and answers what the draws answered: outside a
  // scene the device refuses them.
  EXPECT_EQ(sorted->DrawSubset(1), D3DERR_INVALIDCALL) << "no scene open";
  EXPECT_EQ(mesh->DrawSubset(0), D3DERR_INVALIDCALL) << "no scene open";
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  D3D9_ClearRecordedCalls();
  ASSERT_EQ(sorted->DrawSubset(1), D3D_OK);
  std::vector<std::string> draws = D3D9_RecordedCallTexts("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  // The recorded call is a triangle list (4) with base 0, minimum index 0 and 5 vertices, starting
  // at index 6 (FaceStart 2 × 3) for 2 primitives.
  EXPECT_NE(draws[0].find("(4, 0, 0, 5, 6, 2)"), std::string::npos) << draws[0];
  D3D9_ClearRecordedCalls();
  // In the unsorted mesh, old faces 1 and 3 have attribute 0 but are not adjacent in face order,
  // so drawing them takes two calls.
  EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);  // unsorted: one draw per run of the attribute
  EXPECT_EQ(D3D9_RecordedCallTexts("DrawIndexedPrimitive").size(), 2u);
  EXPECT_EQ(mesh->DrawSubset(7), D3D_OK) << "a subset with no faces draws nothing";
  device_->EndScene();
  sorted->Release();
  mesh->Release();
}

TEST_F(D3DXMeshTest, SavedMeshLoadsBackTheSame) {
  // As the exporter does: 0x152 managed mesh, triangles of unique vertices, one material.
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateMeshFVF(2, 6, D3DXMESH_MANAGED, 0x152, device_, &mesh), D3D_OK);
  Vertex152 verts[6] = {{0, 0, 0, 0, 0, -1, 0, 0, 1},       {1, 0, 0, 0, 0, -1, 0, 1, 1}, {1, 1, 0, 0, 0, -1, 0, 1, 0},
                        {0, 0, 1, 0, 1, 0, 0, 0.5f, 0.25f}, {1, 1, 1, 0, 1, 0, 0, 1, 0},  {0, 1, 1, 0, 1, 0, 0, 0, 0}};
  void* p = nullptr;
  mesh->LockVertexBuffer(0, &p);
  std::memcpy(p, verts, sizeof(verts));
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(0, &p);
  // The faces simply list vertices 0 to 5 in order, with no vertices shared.
  for (uint16_t i = 0; i < 6; ++i) static_cast<uint16_t*>(p)[i] = i;
  mesh->UnlockIndexBuffer();
  D3DXMATERIAL mat{};
  mat.MatD3D.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  // A non-ASCII directory name, which has to come back byte for byte after the save and load.
  char tex[] = "モデル\\skin.bmp";
  mat.pTextureFilename = tex;
  std::string file = Path("saved.x");
  ASSERT_EQ(D3DXSaveMeshToX(file.c_str(), mesh, nullptr, &mat, nullptr, 1, D3DXF_FILEFORMAT_BINARY), D3D_OK);

  Loaded back;
  ASSERT_EQ(Load(file, &back), D3D_OK);
  EXPECT_EQ(back.mesh->GetNumFaces(), 2u);
  EXPECT_EQ(back.mesh->GetNumVertices(), 6u);
  ASSERT_EQ(back.count, 1u);
  EXPECT_STREQ(back.Material(0)->pTextureFilename, tex);
  EXPECT_FLOAT_EQ(back.Material(0)->MatD3D.Diffuse.g, 1.0f);
  EXPECT_EQ(Indices(back.mesh), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  std::vector<Vertex152> v = Vertices(back.mesh);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, verts[i].x) << i;
    EXPECT_FLOAT_EQ(v[i].z, verts[i].z) << i;
    EXPECT_FLOAT_EQ(v[i].ny, verts[i].ny) << i;
    EXPECT_FLOAT_EQ(v[i].u, verts[i].u) << i;
    EXPECT_FLOAT_EQ(v[i].v, verts[i].v) << i;
  }
  // Without a texture name the material has none.
  mat.pTextureFilename = nullptr;
  // Writes to the same file again, replacing the textured version.
  ASSERT_EQ(D3DXSaveMeshToX(file.c_str(), mesh, nullptr, &mat, nullptr, 1, D3DXF_FILEFORMAT_BINARY), D3D_OK);
  Loaded plain;
  ASSERT_EQ(Load(file, &plain), D3D_OK);
  EXPECT_EQ(plain.Material(0)->pTextureFilename, nullptr);
  mesh->Release();
}

TEST_F(D3DXMeshTest, BadFilesAndArgumentsFail) {
  Loaded l;
  EXPECT_EQ(Load(Path("missing.x"), &l), D3DERR_INVALIDCALL);
  EXPECT_EQ(l.mesh, nullptr);
  std::string junk = Path("junk.x");
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;; }", f);
  std::fclose(f);
  EXPECT_EQ(Load(junk, &l), D3DXERR_INVALIDDATA);
  EXPECT_EQ(l.mesh, nullptr);
  EXPECT_EQ(l.materials, nullptr);
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXCreateMeshFVF(0, 3, D3DXMESH_MANAGED, 0x152, device_, &mesh), D3DERR_INVALIDCALL);
  // 70000 vertices is more than 16-bit indices can address, since the mesh is created without
  // 32-bit indices.
  EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED, 0x152, device_, &mesh), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
}

// The loader thread loads models: a mesh is made and read on another thread.
TEST_F(D3DXMeshTest, LoadsOnAnotherThread) {
  DWORD faces = 0, count = 0;
  std::thread loader([&] {
    Loaded l;
    if (SUCCEEDED(Load(Fixture("test_cube_compressed.x"), &l))) {
      // Written on the loader thread and read only after join, which orders the writes before the
      // checks.
      faces = l.mesh->GetNumFaces();
      count = l.count;
    }
  });
  loader.join();
  EXPECT_EQ(faces, 12u);
  EXPECT_EQ(count, 1u);
}

}  // namespace

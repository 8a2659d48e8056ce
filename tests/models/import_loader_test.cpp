// Every importer runs on the loader thread: the files of each format load through
// Model3_LoadAsync, without a device for the formats that need none.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/lib_data_loader.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

class ImportOnLoader : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    D3DApp.Active = 1;
  }
  // The same quad as a file of every importer's format, a.x to a.rok, in the scratch folder.
  void WriteEveryFormat() {
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    Model3_New(m);
    m->Positions = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    m->Colors = {{255, 0, 0, 255}};
    m->Uvs = {{0, 0}};
    m->Normals = {{0, 0, 1}};
    m->PositionCount = 4;
    m->ColorCount = m->UvCount = m->NormalCount = 1;
    m->Faces.resize(1);
    m->Faces[0].CornerCount = 4;
    for (int c = 0; c < 4; ++c) m->Faces[0].Corner[c][KZ_Lib::CORNER_POSITION] = c;
    m->FaceCount = 1;
    ASSERT_EQ(Model3_LwoSave(id, (folder_ / "a.lwo").c_str()), 1);
    ASSERT_EQ(Model3_MxSave(id, (folder_ / "a.mx").c_str()), 1);
    ASSERT_EQ(Model3_XSave(id, (folder_ / "a.x").c_str()), 1);
    folder_.Write("a.dxf", "0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n0\nEOF\n");
    folder_.Write("a.mqo",
                  "Metasequoia Document\nFormat Text Ver 1.0\nObject \"o\" {\nvertex 3 {\n0 0 0\n1 0 0\n1 1 0\n}\n"
                  "face 1 {\n3 V(0 1 2)\n}\n}\nEof\n");
    std::string rok = "POINT\n";
    for (int i = 1; i <= 3; ++i) rok += std::to_string(i) + "\n0\n0\n0\n0\n" + std::to_string(i) + "\n0\n0\n";
    rok += "LINE0\n1\n2\n0\n0\n2\n3\n0\n0\n3\n1\n0\n0\nFACE0\n3\n1\n1\n1\n2\n3\nEND00\nPALC0\n13\n0\n";
    for (int i = 0; i < 13; ++i) rok += "1\n2\n3\n4\n5\n6\n0\n";
    folder_.Write("a.rok", rok + "ENDP0\n");
  }
  // Loads the file on the loader thread; its face count, or -1 when it did not load.
  int LoadAsync(const std::string& name) {
    const int id = Model3_LoadAsync(folder_.path().c_str(), name.c_str());
    if (id < 0) return -1;
    for (int i = 0; i < 50 && !Model3_IsLoaded(id) && !Model3_Get(id)->LoadFailed.load(); ++i) Model3_WaitLoaded(id);
    return Model3_IsLoaded(id) ? Model3_Get(id)->FaceCount : -1;
  }
};

TEST_F(ImportOnLoader, EveryFormatLoadsOnTheLoaderThread) {
  WriteEveryFormat();
  LibDataLoader_Create(&SysState.LibDataLoader);
  EXPECT_EQ(LoadAsync("a.x"), 2) << "the quad as two triangles";
  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  EXPECT_EQ(LoadAsync("a.lwo"), 1);
  EXPECT_EQ(LoadAsync("a.mx"), 1);
  EXPECT_EQ(LoadAsync("a.dxf"), 1);
  EXPECT_EQ(LoadAsync("a.mqo"), 1);
  EXPECT_EQ(LoadAsync("a.rok"), 1);
  folder_.Write("bad.rok", "POINT\n1\n");
  EXPECT_EQ(LoadAsync("bad.rok"), -1);
  D3DDevice = device;
}

// Each importer reads the bytes it is given: the file they were read from may be gone by then.
TEST_F(ImportOnLoader, EveryImporterLoadsTheBytesItIsGivenWithoutTheFile) {
  WriteEveryFormat();
  struct Case {
    const char* name;
    int (*load)(int id, const char* path, const uint8_t* data, size_t size);
    int faces;
  };
  const Case cases[] = {
      {"a.x", Model3_XLoadMemory, 2},     {"a.lwo", Model3_LwoLoadMemory, 1}, {"a.mx", Model3_MxLoadMemory, 1},
      {"a.dxf", Model3_DxfLoadMemory, 1}, {"a.mqo", Model3_MqoLoadMemory, 1}, {"a.rok", Model3_RokLoadMemory, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ / c.name;
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(std::filesystem::remove(path));
    const int id = Model3_Alloc();
    ASSERT_GE(id, 0);
    EXPECT_EQ(c.load(id, path.c_str(), bytes.data(), bytes.size()), 1);
    EXPECT_EQ(Model3_Get(id)->FaceCount, c.faces);
  }
}

}  // namespace

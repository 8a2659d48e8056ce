// Model loads that fail say what failed: the log line names the file and the reason, the X
// reader's own text included.
#include <gtest/gtest.h>

#include <string>

#include "import_fixture.h"
#include "models/lib_data_loader.h"

namespace {

class LoadFailures : public ImportTest {};

TEST_F(LoadFailures, TheLineNamesTheFileAndWhyItDidNotLoad) {
  const std::string folder = folder_.path();
  const std::string xof = "xof 0303txt 0032\n";
  struct Case {
    const char* name;
    std::string bytes;  // nothing written when empty
    std::string line;   // after the path
  };
  const Case cases[] = {
      {"missing.kzp", "", " を開くことができませんでした。(ファイルがありません)"},
      {"words.x", "these words are not an X file\n", " : not an X file"},
      {"frame.x", xof + "Frame f {\n}\n", " : no mesh in the file"},
      {"face.x", xof + "Mesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,7;;\n}\n",
       " : face vertex index out of range"},
      {"open.x", xof + "Mesh {\n 1;\n 0;0;0;;\n", " : object not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    const std::string path = folder + "\\" + c.name;
    if (c.bytes.empty()) {
      // Asked of the loader thread: refused at once, before anything is queued.
      EXPECT_EQ(Model3_LoadAsync(folder.c_str(), c.name), -1);
      EXPECT_EQ(LibDataLoader_Count(&SysState.LibDataLoader), 0);
      EXPECT_EQ(Lines(), std::vector<std::string>{path + c.line});
      continue;
    }
    Write(c.name, c.bytes);
    EXPECT_EQ(Load(folder_ / c.name), nullptr);
    EXPECT_TRUE(Logged("*** Error *** X 読み込み失敗 " + folder_ / c.name + c.line))
        << ::testing::PrintToString(Lines());
  }
}

}  // namespace

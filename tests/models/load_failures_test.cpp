// Model loads that fail say what failed: the log line names the file and the reason, the X
// reader's own text included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "import_fixture.h"
#include "models/lib_data_loader.h"
#include "support/save_targets.h"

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

// What stands in a model's place, not a file: the loader's line says what it is. The request is
// refused at once, before a slot is taken or anything queued.
TEST_F(LoadFailures, TheLoaderNamesWhatStandsInPlaceOfTheFile) {
  const std::string folder = folder_.path();
  folder_.MakeFolder("folder.kzp");
  ASSERT_TRUE(MakeFifo(folder_ / "fifo.kzp"));
  ASSERT_TRUE(MakeSocket(folder_ / "socket.kzp"));
  ASSERT_EQ(symlink("loop_b.kzp", (folder_ / "loop_a.kzp").c_str()), 0);
  ASSERT_EQ(symlink("loop_a.kzp", (folder_ / "loop_b.kzp").c_str()), 0);
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.kzp", "ファイルがありません"},    {"folder.kzp", "a folder, not a file"},
      {"fifo.kzp", "a FIFO, not a file"},         {"socket.kzp", "a socket, not a file"},
      {"loop_a.kzp", "a loop of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    EXPECT_EQ(Model3_LoadAsync(folder.c_str(), c.name), -1);
    EXPECT_EQ(LibDataLoader_Count(&SysState.LibDataLoader), 0);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{folder + "\\" + c.name + " を開くことができませんでした。(" + c.reason + ")"});
  }
}

}  // namespace

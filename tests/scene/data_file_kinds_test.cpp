// Only a regular file is read as a data file: a folder or a FIFO in place of a stage, an effect, a
// movie, a layout or a tile map is refused with the line of a file that does not open, and
// nothing waits on the FIFO.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "movie_fixture.h"
#include "scene/kzc.h"
#include "scene/kze.h"
#include "scene/kzl_layout.h"
#include "scene/map2.h"
#include "support/not_a_file.h"

namespace {

class DataFileKinds : public MovieTest {
 protected:
  void TearDown() override {
    KZC_SceneFree();
    KZL_ClearAll();
    MAP2_Free();
    MovieTest::TearDown();
  }
};

TEST_F(DataFileKinds, AFolderOrAFifoInPlaceOfADataFileIsRefused) {
  struct Reader {
    const char* file;
    std::function<void(const std::string& path)> load;  // checks what the load answers
  };
  const Reader readers[] = {
      {"Stage.KZC",
       [](const std::string& path) {
         KZC_Load(path.c_str());
         EXPECT_EQ(Scene->Loaded, 0);
       }},
      {"Spark.KZE", [](const std::string&) { EXPECT_EQ(KZE_Load(KZ.DataFolder, "spark.kze"), -1); }},
      {"Intro.KZV",
       [](const std::string& path) {
         MovieLoad(path.c_str());
         EXPECT_EQ(Movie.State, KZV_ENDED);
       }},
      {"Menu.KZL", [](const std::string& path) { EXPECT_EQ(KZL_Load(-1, path.c_str()), -1); }},
      {"Field.MAP", [](const std::string& path) { EXPECT_FALSE(MAP2_Load(MAP2_New(), path.c_str())); }},
  };
  std::vector<std::string> fifos;
  for (const Reader& reader : readers) fifos.push_back(data_ / reader.file);
  FifoWatchdog watchdog(fifos);
  for (const NotAFile& kind : kNotFiles) {
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(kind.what) + " " + reader.file);
      ASSERT_TRUE(kind.make(data_ / reader.file));
      log_.Clear();
      // Asked for under the engine's name: a backslash and another case.
      std::string lower = reader.file;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string path = data_.path() + "\\" + lower;
      reader.load(path);
      EXPECT_TRUE(Logged(path + " を開くことができませんでした。")) << ::testing::PrintToString(log_.Lines());
      std::filesystem::remove(data_ / reader.file);
    }
  }
  EXPECT_FALSE(watchdog.Fired());
}

}  // namespace

#include <win32_file.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../support/temp_folder.h"

namespace {

std::string Resolve(const std::string& path) {
  char out[4096];
  return Win32_ResolvePath(path.c_str(), out, sizeof out) ? std::string(out) : std::string("<failed>");
}

std::string ReadAll(FILE* f) {
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

class FileLayer : public testing::Test {
 protected:
  void SetUp() override {
    root.Write("System/Toon.JPG", "toon");
    root.Write("a/b.txt", "ab");
    root.Write("Velmora/Map/000_開発用/メッセージ.KZC", "scene");
    root.Write("same/X.TXT", "upper");
    root.Write("same/x.txt", "lower");
  }
  TempFolder root;
};

TEST_F(FileLayer, ResolvesSeparatorsAndCase) {
  struct Case {
    const char* asked;
    const char* found;
  };
  const Case cases[] = {
      {"System\\Toon.JPG", "System/Toon.JPG"},  // as written, separators mapped
      {"system\\toon.jpg", "System/Toon.JPG"},  // every component looked up
      {"a\\b.txt", "a/b.txt"},
      {"A/B.TXT", "a/b.txt"},
      {"velmora\\map\\000_開発用\\メッセージ.kzc", "Velmora/Map/000_開発用/メッセージ.KZC"},
      {"same\\x.txt", "same/x.txt"},                             // an exact match wins
      {"same\\X.txt", "same/X.TXT"},                             // of two others, the first in byte order
      {"SYSTEM\\new.bmp", "System/new.bmp"},                     // a new file in an existing folder
      {"missing\\Deeper\\File.txt", "missing/Deeper/File.txt"},  // kept as written
      {"a\\b.txt\\c", "a/b.txt/c"},                              // a file is no folder
      {"System\\", "System/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(root / c.asked), root / c.found) << c.asked;
  }
}

TEST_F(FileLayer, RelativePathsResolveFromTheCurrentFolder) {
  ScopedFolder here(root.path());
  EXPECT_EQ(Resolve("SYSTEM\\TOON.jpg"), "System/Toon.JPG");
  EXPECT_EQ(Resolve(".\\a\\B.txt"), "a/b.txt");
  EXPECT_EQ(Resolve("a\\..\\system\\toon.jpg"), "System/Toon.JPG");
  // By name, as Windows does: the folder before ".." need not exist.
  EXPECT_EQ(Resolve("a\\missing\\..\\B.txt"), "a/b.txt");
  EXPECT_EQ(Resolve("a\\b.txt\\..\\b.txt"), "a/b.txt");
}

TEST(FilePaths, NormaliseByName) {
  struct Case {
    const char* path;
    const char* normal;
  };
  const Case cases[] = {
      {"a\\missing\\..\\b", "a/b"},
      {"a\\\\b", "a/b"},  // the engine's double separator
      {".\\a\\.\\b\\", "a/b/"},
      {"..\\..\\x.tga", "../../x.tga"},  // a relative path keeps what climbs above it
      {"a\\..\\..\\x", "../x"},
      {"/a/../../../etc/passwd", "/etc/passwd"},  // ".." stops at the root
      {"a\\..", "."},
      {".", "."},
      {"", ""},
      {"/", "/"},
  };
  char out[256];
  for (const Case& c : cases) {
    ASSERT_TRUE(Win32_NormalisePath(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.normal) << c.path;
  }
  EXPECT_FALSE(Win32_NormalisePath("abcdef", out, 6));
  EXPECT_FALSE(Win32_NormalisePath(nullptr, out, sizeof out));
}

TEST(FilePaths, InsideAFolderAndAbsoluteNames) {
  struct Case {
    const char* root;
    const char* path;
    bool inside;
  };
  const Case cases[] = {
      {"Data", "Data\\Model\\..\\Tex\\a.tga", true},
      {"Data", "data\\x", true},  // case is ignored, as resolution ignores it
      {"Data", "Data", true},
      {"Data", "Data\\..\\..\\..\\x.tga", false},
      {"Data", "DataOther\\x", false},
      {"/game/Data", "/game/Data/Model\\\\..\\..\\..\\..\\etc\\passwd", false},
      {"/game/Data/", "/game/Data/a", true},
      {"/game/Data", "Data/a", false},  // one absolute, one relative
      {".", "a\\..\\b", true},
      {".", "..\\b", false},
      {"../Data", "../Data/x", true},
      {"../Data", "../x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Win32_PathInside(c.root, c.path), c.inside) << c.root << " " << c.path;
  for (const char* absolute : {"/etc/passwd", "\\x", "C:\\x", "c:x"})
    EXPECT_TRUE(Win32_IsAbsolutePath(absolute)) << absolute;
  for (const char* relative : {"a\\b", "..\\x", "1:x", ""}) EXPECT_FALSE(Win32_IsAbsolutePath(relative)) << relative;
}

TEST_F(FileLayer, RefusesWhatDoesNotFit) {
  char small[8];
  EXPECT_FALSE(Win32_ResolvePath((root / "a\\b.txt").c_str(), small, sizeof small));
  char exact[4];
  ScopedFolder here(root.path());
  EXPECT_TRUE(Win32_ResolvePath("A", exact, 2));
  EXPECT_STREQ(exact, "a");
  EXPECT_FALSE(Win32_ResolvePath("a\\", exact, 2));  // "a/" needs 3 bytes
  EXPECT_FALSE(Win32_ResolvePath(nullptr, exact, sizeof exact));
  EXPECT_FALSE(Win32_ResolvePath("a", nullptr, 4));
  EXPECT_FALSE(Win32_ResolvePath("a", exact, 0));
}

TEST_F(FileLayer, OpensForReadingAndWriting) {
  FILE* f = Win32_OpenFile((root / "system\\toon.jpg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "toon");
  std::fclose(f);

  f = Win32_OpenFile((root / "A\\b.TXT").c_str(), "rt");  // text mode is accepted
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "ab");
  std::fclose(f);

  // Writing through a differently cased folder lands in the existing folder.
  f = Win32_OpenFile((root / "SYSTEM\\Out.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("written", f);
  std::fclose(f);
  EXPECT_TRUE(root.Exists("System/Out.txt"));

  EXPECT_EQ(Win32_OpenFile((root / "missing\\x.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(Win32_OpenFile((root / "missing\\x.txt").c_str(), "wb"), nullptr);
  EXPECT_EQ(Win32_OpenFile(nullptr, "rb"), nullptr);
}

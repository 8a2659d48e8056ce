/*
 * Tests the engine's path and string helpers, its file services on a temporary folder and its
 * dialog and desktop-path functions. Paths use the engine's '\\' separators; the At helper turns a
 * path relative to the temporary root into that form, and lookups are expected to ignore case.
 * Tests that change the global KZ.DataFolder or the working folder save and restore them, through
 * a local copy or a ScopedFolder. Returned path strings live in buffers owned by the calling
 * thread.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <text_convert.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/kz.h"
#include "support/file_dialog_flow.h"
#include "support/not_a_file.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

TEST(PathHelpers, SplitNamesFoldersAndExtensions) {
  struct Case {
    std::string path;
    std::string ext, withoutExt, folder;
  };
  const std::string sjisName = Sjis_ToUtf8("Chara\\\x95\x5C\\\x95\x5C.kzp");  // 表 is 0x95 0x5C
  // The extension comes after the last dot in the whole path, so a dot in a folder name yields
  // "0\\readme". A leading dot gives no extension and no stem. The folder is everything before the
  // last backslash, so a single leading backslash leaves it empty.
  const Case cases[] = {
      {"model.kzp", "kzp", "model", ""},
      {"archive", "", "archive", ""},
      {".hidden", "", "", ""},
      {"a.b.c", "c", "a.b", ""},
      {"Data\\Chara\\hero.kzp", "kzp", "Data\\Chara\\hero", "Data\\Chara"},
      {"Data\\v1.0\\readme", "0\\readme", "Data\\v1", "Data\\v1.0"},
      {"\\root.x", "x", "\\root", ""},
      // After conversion the Shift-JIS backslash byte is gone: 表 stays whole.
      {sjisName, "kzp", "Chara\\表\\表", "Chara\\表"},
      {"表.kzp", "kzp", "表", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Path_ExtGet(c.path.c_str()), c.ext);
    EXPECT_EQ(Path_ExtRemove(c.path.c_str()), c.withoutExt);
    EXPECT_EQ(Path_FolderGet(c.path.c_str()), c.folder);
  }
  // A null input yields an empty string, never a null pointer.
  EXPECT_STREQ(Path_ExtGet(nullptr), "");
  EXPECT_STREQ(Path_ExtRemove(nullptr), "");
  EXPECT_STREQ(Path_FolderGet(nullptr), "");
}

TEST(PathHelpers, LongInputsAreCutTo255BytesAtACharacterBoundary) {
  const std::string longName(300, 'n');
  // Each helper cuts its result to 255 bytes, whether the long part is the stem, the extension or
  // the folder.
  EXPECT_EQ(std::string(Path_ExtRemove(longName.c_str())), std::string(255, 'n'));
  EXPECT_EQ(std::string(Path_ExtGet(("a." + longName).c_str())), std::string(255, 'n'));
  EXPECT_EQ(std::string(Path_FolderGet((longName + "\\file.kzp").c_str())), std::string(255, 'n'));
  std::string kanaFolder = "x";
  // One "x" plus 100 three-byte characters is 301 bytes; 255 bytes would split a character, so the
  // cut falls back to 1 + 84 * 3 = 253.
  for (int i = 0; i < 100; ++i) kanaFolder += "表";  // 301 bytes
  const std::string folder = Path_FolderGet((kanaFolder + "\\a.kzp").c_str());
  EXPECT_EQ(folder, kanaFolder.substr(0, 253));  // 84 whole characters after the x
  EXPECT_EQ(std::string(Path_ExtRemove((kanaFolder + ".kzp").c_str())), kanaFolder.substr(0, 253));
}

TEST(PathHelpers, ResultsBelongToTheCallingThread) {
  // The first result is checked only after another thread has called the same helper, which shows
  // each thread gets its own buffer.
  const char* mine = Path_ExtGet("model.kzp");
  std::string other;
  std::thread loader([&] { other = Path_ExtGet("texture.png"); });
  loader.join();
  EXPECT_STREQ(mine, "kzp");
  EXPECT_EQ(other, "png");
}

// Names read from data files stay inside the data folder (or the folder of a file read from
// outside it); the join is the engine's "%s\\%s".
TEST(PathHelpers, DataNamesAreConfined) {
  // KZ.DataFolder is global; this test has only non-fatal checks, so the restore at its end is
  // always reached.
  char saved[sizeof KZ.DataFolder];
  std::memcpy(saved, KZ.DataFolder, sizeof saved);
  std::strcpy(KZ.DataFolder, "/game/Data");
  struct Case {
    const char* base;
    const char* name;
    const char* joined;  // nullptr: refused
  };
  const Case cases[] = {
      {"/game/Data\\Model", "\\skin.png", "/game/Data\\Model\\\\skin.png"},
      {"/game/Data\\Model\\Chara", "..\\..\\Texture\\a.tga", "/game/Data\\Model\\Chara\\..\\..\\Texture\\a.tga"},
      {"/game/Data\\Model", "..\\..\\..\\x.tga", nullptr},
      {"/game/Data\\Model", "..\\..\\DATA\\x.tga", nullptr},  // a folder beside it, not the data folder
      {"/game/Data\\Model", "..\\..\\Data\\X.TGA", "/game/Data\\Model\\..\\..\\Data\\X.TGA"},
      {"/game/Data\\Model", "a\\..\\..\\..\\..\\..\\..\\etc\\passwd", nullptr},
      {"/game/Data", "/etc/passwd", nullptr},
      {"/game/Data", "C:\\Windows\\x.tga", nullptr},
      {"/game/Data", "\\\\C:\\x.tga", nullptr},
      {"/home/me/work", "tex\\a.tga", "/home/me/work\\tex\\a.tga"},  // a model the user picked
      {"/home/me/work", "..\\a.tga", nullptr},
  };
  char out[256];
  for (const Case& c : cases) {
    // Filling the buffer first proves that a refused join also writes an empty string, rather than
    // leaving old bytes behind.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(Path_DataJoin(out, sizeof out, c.base, c.name), c.joined != nullptr) << c.name;
    EXPECT_STREQ(out, c.joined ? c.joined : "") << c.name;
  }
  // An 8-byte buffer cannot hold the join, which is refused and leaves out empty.
  EXPECT_FALSE(Path_DataJoin(out, 8, "/game/Data", "long-name.tga"));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(Path_DataJoin(out, sizeof out, nullptr, "a"));
  std::memcpy(KZ.DataFolder, saved, sizeof saved);
}

TEST(Strings, DupAndReplace) {
  // Str_Dup copies multi-byte text unchanged and returns null for null.
  char* text = Str_Dup("名前");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "名前");
  EXPECT_EQ(Str_Dup(nullptr), nullptr);
  char* slot = text;
  EXPECT_TRUE(Str_Replace(&slot, "new"));
  EXPECT_STREQ(slot, "new");
  char* kept = slot;
  // Replacing with null reports failure and leaves the slot's pointer as it was.
  EXPECT_FALSE(Str_Replace(&slot, nullptr));
  EXPECT_EQ(slot, kept);
  std::free(slot);
  char* empty = nullptr;
  // A slot holding null is simply filled with a new copy; results are released with std::free.
  EXPECT_TRUE(Str_Replace(&empty, "x"));
  std::free(empty);
}

class FileServices : public testing::Test {
 protected:
  std::string At(const std::string& relative) {
    // Every '/' in the result, including those in the temporary root's own path, becomes '\\'.
    std::string path = root.path() + "\\" + relative;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  TempFolder root;
};

TEST_F(FileServices, ExistsSizeLinesAndDelete) {
  root.Write("Data/Page.txt", "one\ntwo\n" + std::string(300, 'z') + "\nlast");
  // The file is written as Data/Page.txt and read back as data\\PAGE.TXT, so lookups must ignore
  // case.
  const std::string page = At("data\\PAGE.TXT");
  EXPECT_TRUE(File_Exists(page.c_str()));
  // "one\ntwo\n" is 8 bytes, 300 z's and a newline are 301, "last" is 4: 313 in all.
  EXPECT_EQ(File_SizeGet(page.c_str()), 8 + 301 + 4);
  EXPECT_EQ(File_LineCount(page.c_str()), 5);  // the 300-byte line is read twice
  EXPECT_TRUE(File_Delete(page.c_str()));
  EXPECT_FALSE(File_Exists(page.c_str()));
  // Once the file is gone, size and line count both report -1, and a second delete fails.
  EXPECT_EQ(File_SizeGet(page.c_str()), -1);
  EXPECT_EQ(File_LineCount(page.c_str()), -1);
  EXPECT_FALSE(File_Delete(page.c_str()));
  EXPECT_FALSE(File_Exists(nullptr));
}

// A folder or a FIFO in place of a file is no file: it does not exist, has no size and no lines,
// and nothing waits on the FIFO.
TEST_F(FileServices, OnlyARegularFileExists) {
  root.MakeFolder("Data/Heroine.KZP");
  // The FIFO stands where a file is expected; the watchdog reports whether any call blocked on it.
  ASSERT_TRUE(MakeFifo(root / "Data/Stage.KZC"));
  FifoWatchdog watchdog({root / "Data/Stage.KZC"});
  for (const char* name : {"data\\heroine.kzp", "Data\\Stage.KZC"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(File_Exists(At(name).c_str()));
    EXPECT_EQ(File_SizeGet(At(name).c_str()), -1);
    EXPECT_EQ(File_LineCount(At(name).c_str()), -1);
  }
  EXPECT_FALSE(watchdog.Fired());
}

// Sizes at or past INT_MAX come back as INT_MAX rather than as a wrapped or truncated 32-bit
// value.
TEST_F(FileServices, SizesOf2GiBAndMoreSaturate) {
  struct Case {
    off_t size;
    int expected;
  };
  const Case cases[] = {
      {INT_MAX, INT_MAX},
      {off_t{INT_MAX} + 1, INT_MAX},
      {off_t{5} << 30, INT_MAX},         // the low 32 bits alone would read as 1 GiB
      {(off_t{1} << 32) + 10, INT_MAX},  // ... or as 10 bytes
  };
  for (const Case& c : cases) {
    // Each case rewrites the file empty before truncate grows it to the case's size.
    root.Write("big.bin", "");
    // Sparse: no disk space is used.
    ASSERT_EQ(truncate((root / "big.bin").c_str(), c.size), 0);
    EXPECT_EQ(File_SizeGet(At("big.bin").c_str()), c.expected) << c.size;
  }
}

TEST_F(FileServices, DeleteFilesWithShortExtensionsOnly) {
  // The four deleted names and the five kept ones are listed as they stand; the folder sub.dir
  // also survives.
  const char* deleted[] = {"a.txt", "long.c", "two.kz", "Scene.KZC"};
  const char* kept[] = {"b.jpeg", "abc", "x.y", "readme", ".ab"};
  for (const char* name : deleted) root.Write(std::string("Work/") + name);
  for (const char* name : kept) root.Write(std::string("Work/") + name);
  root.MakeFolder("Work/sub.dir");
  // Dir_DeleteFiles leaves the working folder in Work, so ScopedFolder restores it when the test
  // ends.
  ScopedFolder restore(root.path());
  Dir_DeleteFiles(At("WORK").c_str());
  for (const char* name : deleted) EXPECT_FALSE(root.Exists(std::string("Work/") + name)) << name;
  for (const char* name : kept) EXPECT_TRUE(root.Exists(std::string("Work/") + name)) << name;
  EXPECT_TRUE(root.Exists("Work/sub.dir"));
  EXPECT_EQ(std::filesystem::current_path().string(), root.path() + "/Work");  // stays changed
}

TEST_F(FileServices, DeleteFilesInAMissingFolderDeletesNothing) {
  root.Write("Here/keep.txt");
  root.Write("Here/also.bmp");
  // The current folder holds files; had a missing or null folder fallen back to deleting here,
  // keep.txt and also.bmp would be gone.
  ScopedFolder here(root.path() + "/Here");
  Dir_DeleteFiles(At("Missing").c_str());
  Dir_DeleteFiles(nullptr);
  EXPECT_TRUE(root.Exists("Here/keep.txt"));
  EXPECT_TRUE(root.Exists("Here/also.bmp"));
  EXPECT_EQ(std::filesystem::current_path().string(), root.path() + "/Here");
}

TEST_F(FileServices, ChangeFolder) {
  root.MakeFolder("Velmora/Map/000_開発用");
  ScopedFolder restore(root.path());
  // The path is matched ignoring case, including a segment with non-ASCII characters.
  EXPECT_TRUE(Dir_Change(At("velmora\\MAP\\000_開発用").c_str()));
  EXPECT_EQ(std::filesystem::current_path().string(), root.path() + "/Velmora/Map/000_開発用");
  // Relative paths are resolved from the folder set by the previous call.
  EXPECT_TRUE(Dir_Change("..\\.."));
  EXPECT_EQ(std::filesystem::current_path().string(), root.path() + "/Velmora");
  // A folder that does not exist makes Dir_Change fail.
  EXPECT_FALSE(Dir_Change("nowhere"));
}

TEST(Dialogs, CancelledDialogsReturnNothingAndKeepTheFolder) {
  std::strcpy(KZ.DataFolder, "\\game\\Data");
  // Clearing the shared dialog folder shows that an empty one is replaced by the data folder on
  // the next dialog.
  FileDialogFolder[0] = '\0';
  EXPECT_STREQ(FileDialog_Open(nullptr, "kzp", "Open", "model.kzp"), "");
  EXPECT_STREQ(FileDialogFolder, "\\game\\Data");  // an empty folder became the data folder
  // After the folder is set explicitly, cancelled dialogs leave it unchanged.
  FileDialog_FolderSet("\\game\\Data\\Movie");
  EXPECT_STREQ(FileDialog_OpenMulti(nullptr, "kzp", "Open", ""), "");
  EXPECT_STREQ(FileDialog_OpenFilter(nullptr, "All\0*.*\0", "Open", ""), "");
  EXPECT_STREQ(FileDialog_Save(nullptr, "kzv", "Save", "movie.kzv"), "");
  EXPECT_STREQ(FileDialogFolder, "\\game\\Data\\Movie");
  // An extension too long for the filter text is refused, not overflowed.
  const std::string longExt(400, 'e');
  EXPECT_STREQ(FileDialog_Open(nullptr, longExt.c_str(), "Open", ""), "");
  EXPECT_STREQ(FileDialog_Save(nullptr, longExt.c_str(), "Save", std::string(400, 'n').c_str()), "");

  // A folder longer than 255 bytes is stored cut to 255.
  FileDialog_FolderSet(std::string(300, 'f').c_str());
  EXPECT_EQ(std::string(FileDialogFolder), std::string(255, 'f'));

  char path[256];
  std::memset(path, 'x', sizeof path);
  // A cancelled folder dialog fails and zeroes the whole 256-byte buffer, not just its first byte.
  EXPECT_FALSE(FolderDialog_Open(path));
  for (char c : path) ASSERT_EQ(c, '\0');
}

// The desktop folder of the user's settings, as the engine's paths give it ('\\' separators);
// one too long for the engine's 256-byte names is a failure, not a cut path naming another folder.
TEST(Dialogs, DesktopPathIsTheUsersDesktopFolder) {
  TempFolder home;
  // HOME and the config folder are redirected for this test only; with no user-dirs.dirs present,
  // the desktop is $HOME/Desktop.
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv configEnv("XDG_CONFIG_HOME", home / "config");
  auto backslashed = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  };
  char desktop[256] = "old";
  ASSERT_TRUE(Desktop_PathGet(desktop));
  EXPECT_EQ(std::string(desktop), backslashed(home.path() + "/Desktop"));
  // A user-dirs.dirs entry overrides the default, with $HOME expanded.
  home.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n");
  ASSERT_TRUE(Desktop_PathGet(desktop));
  EXPECT_EQ(std::string(desktop), backslashed(home.path() + "/デスクトップ"));

  const std::string longest = "/" + std::string(254, 'd');  // 255 bytes and the terminator
  home.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + longest + "\"\n");
  ASSERT_TRUE(Desktop_PathGet(desktop));
  EXPECT_EQ(std::string(desktop), backslashed(longest));
  // One byte longer than the largest accepted path fails and leaves an empty string instead of a
  // cut path.
  home.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + longest + "d\"\n");
  EXPECT_FALSE(Desktop_PathGet(desktop));
  EXPECT_STREQ(desktop, "");
  EXPECT_FALSE(Desktop_PathGet(nullptr));

  // With HOME unset and an empty settings file, there is nothing to build the path from, so the
  // call fails and empties the buffer.
  ScopedEnv noHome("HOME", nullptr);
  std::strcpy(desktop, "old");
  home.Write("config/user-dirs.dirs", "");
  EXPECT_FALSE(Desktop_PathGet(desktop));
  EXPECT_STREQ(desktop, "");
}

namespace {

// Each dialog flow test runs the fixture method of the same name.
TEST_F(FileDialogFlow, OpenReturnsTheTitleAndMovesTheDialogFolder) { OpenReturnsTheTitleAndMovesTheDialogFolder(); }
TEST_F(FileDialogFlow, SaveAppendsTheExtension) { SaveAppendsTheExtension(); }
TEST_F(FileDialogFlow, OpenMultiListsTheFolderAndTheNames) { OpenMultiListsTheFolderAndTheNames(); }
TEST_F(FileDialogFlow, FolderBrowserStartsInTheCurrentFolder) { FolderBrowserStartsInTheCurrentFolder(); }

}  // namespace

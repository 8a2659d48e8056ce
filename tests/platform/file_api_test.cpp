/*
 * Tests the Win32 file calls as the program sees them on a Linux host. GetModuleFileNameA is
 * checked against /proc/self/exe, and the current folder is set and read back. GetFullPathNameA
 * folds "." and ".." by name. Files are created, read, sized and deleted through names whose case
 * differs from the disk, and FindFirstFileA patterns are listed. Each path is built from a
 * TempFolder and passed through Backslashed, so the calls get Windows separators. Relative names
 * are tried after ScopedFolder points the current folder into the temporary tree.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

// Turns every '/' into '\\', so "/tmp/r/a" becomes "\\tmp\\r\\a", the form the Windows calls are
// expected to return.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Collects each name the find calls give for pattern, in the order they give them. An invalid
// handle, from no match or a missing folder, yields an empty list, and FindClose is checked only
// after a find that opened.
std::vector<std::string> List(const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  // A do-while, because FindFirstFileA already filled data with the first match; a plain while
  // loop would drop it.
  do names.push_back(data.cFileName);
  while (FindNextFileA(find, &data));
  EXPECT_EQ(FindClose(find), TRUE);
  return names;
}

}  // namespace

TEST(ModulePath, BackslashedProgramPath) {
  char path[4096];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  char real[4096];
  // readlink does not terminate its text, so one byte is kept back for the '\0' written below.
  ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
  ASSERT_GT(n, 0);
  real[n] = '\0';
  EXPECT_EQ(length, static_cast<DWORD>(n));
  EXPECT_EQ(std::string(path), Backslashed(real));
  EXPECT_EQ(std::strchr(path, '/'), nullptr);

  // Too small: cut to size - 1 and terminated, the size returned.
  char small[6];
  // The buffer holds 6 bytes: the answer is 6, and the text is the first 5 characters plus the
  // terminator.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 6u);
  EXPECT_EQ(std::string(small), Backslashed(real).substr(0, 5));
}

TEST(CurrentFolder, SetThroughTheFileLayerAndReadBack) {
  TempFolder root;
  root.MakeFolder("Data/Stage");
  ScopedFolder keep(root.path());
  // The folder is named "Data/Stage" on disk but asked for as "data\\STAGE". Each component is
  // matched without case, and the disk's spelling is what GetCurrentDirectoryA then reports.
  ASSERT_EQ(SetCurrentDirectoryA((Backslashed(root.path()) + "\\data\\STAGE").c_str()), TRUE);
  char folder[4096];
  DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  const std::string expected = Backslashed(root.path() + "/Data/Stage");
  EXPECT_EQ(std::string(folder), expected);
  EXPECT_EQ(length, expected.size());
  // Too small: the size needed, terminator included.
  char small[4] = "abc";
  // When the buffer is too small, the answer is the length plus one and the buffer keeps its
  // "abc".
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), expected.size() + 1);
  EXPECT_STREQ(small, "abc");
  // From Data/Stage, two ".." steps reach the root, and "DATA" is then matched to Data.
  EXPECT_EQ(SetCurrentDirectoryA("..\\..\\DATA"), TRUE);
  EXPECT_EQ(std::filesystem::current_path().string(), root.path() + "/Data");
  EXPECT_EQ(SetCurrentDirectoryA("no such folder"), FALSE);
  EXPECT_EQ(SetCurrentDirectoryA(nullptr), FALSE);
}

TEST(FullPath, LexicalAbsolutePaths) {
  TempFolder root;
  ScopedFolder here(root.path());
  const std::string base = Backslashed(root.path());
  struct Case {
    const char* name;
    std::string full;
    const char* filePart;  // null: none
  };
  const Case cases[] = {
      {"model.kzp", base + "\\model.kzp", "model.kzp"},
      {"a\\.\\b\\..\\c.txt", base + "\\a\\c.txt", "c.txt"},
      {"/x/y/../z", "\\x\\z", "z"},
      {"\\x\\y\\", "\\x\\y\\", nullptr},
      {"\\..\\..", "\\", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[4096];
    // A non-null starting value shows that GetFullPathNameA writes null where the path has no file
    // part.
    LPSTR part = reinterpret_cast<LPSTR>(1);
    DWORD length = GetFullPathNameA(c.name, sizeof buffer, buffer, &part);
    EXPECT_EQ(std::string(buffer), c.full);
    EXPECT_EQ(length, c.full.size());
    if (c.filePart) {
      ASSERT_NE(part, nullptr);
      EXPECT_STREQ(part, c.filePart);
    } else {
      EXPECT_EQ(part, nullptr);
    }
  }
  char small[4];
  // "\\model.kzp" is 10 characters, plus 1 for the terminator: the size the call needs.
  EXPECT_EQ(GetFullPathNameA("model.kzp", sizeof small, small, nullptr), base.size() + 11);
  EXPECT_EQ(GetFullPathNameA("", sizeof small, small, nullptr), 0u);
}

TEST(Files, CreateWriteReadSizeDelete) {
  TempFolder root;
  root.MakeFolder("Save");
  const std::string file = Backslashed(root.path()) + "\\save\\Slot.dat";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_EQ(WriteFile(h, "hello world", 11, &done, nullptr), TRUE);
  EXPECT_EQ(done, 11u);
  CloseHandle(h);
  EXPECT_TRUE(root.Exists("Save/Slot.dat"));
  // A second CREATE_NEW of the same name (in any case) fails.
  EXPECT_EQ(CreateFileA((Backslashed(root.path()) + "\\SAVE\\slot.DAT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        0, nullptr),
            INVALID_HANDLE_VALUE);

  // The reopen goes through "SAVE" and "slot.dat", and still reaches Save/Slot.dat.
  h = CreateFileA((Backslashed(root.path()) + "\\SAVE\\slot.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Preset to 99 so the test shows that the high word is written as 0.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  char buffer[32] = {};
  EXPECT_EQ(ReadFile(h, buffer, sizeof buffer, &done, nullptr), TRUE);
  EXPECT_EQ(done, 11u);
  EXPECT_STREQ(buffer, "hello world");
  EXPECT_EQ(ReadFile(h, buffer, sizeof buffer, &done, nullptr), TRUE);  // at the end: nothing, no error
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(WriteFile(h, "x", 1, &done, nullptr), FALSE);  // opened for reading only
  CloseHandle(h);
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);  // closed

  EXPECT_EQ(DeleteFileA((Backslashed(root.path()) + "\\save\\SLOT.DAT").c_str()), TRUE);
  EXPECT_FALSE(root.Exists("Save/Slot.dat"));
  EXPECT_EQ(DeleteFileA((Backslashed(root.path()) + "\\save\\SLOT.DAT").c_str()), FALSE);
  EXPECT_EQ(DeleteFileA((Backslashed(root.path()) + "\\save").c_str()), FALSE);  // folders are not files
}

TEST(Files, OpeningFailures) {
  TempFolder root;
  root.MakeFolder("Folder");
  const std::string base = Backslashed(root.path());
  EXPECT_EQ(CreateFileA((base + "\\missing.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA((base + "\\folder").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA((base + "\\new.txt").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);  // creating needs write access
  EXPECT_EQ(CreateFileA((base + "\\new.txt").c_str(), GENERIC_WRITE, 0, nullptr, 77, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  DWORD done = 5;
  char byte;
  // Preset to 5 to show that a failed ReadFile still sets done to 0.
  EXPECT_EQ(ReadFile(INVALID_HANDLE_VALUE, &byte, 1, &done, nullptr), FALSE);
  EXPECT_EQ(done, 0u);
}

TEST(FolderListing, PatternsAndFolders) {
  TempFolder root;
  root.Write("Tex/a.BMP");
  root.Write("Tex/b.bmp");
  root.Write("Tex/readme");
  root.Write("Tex/c.png");
  root.MakeFolder("Tex/Sub");
  const std::string tex = Backslashed(root.path()) + "\\tex";
  using Names = std::vector<std::string>;
  // "*.*" also matches "readme", which has no dot. After "." and "..", the names come in byte
  // order, so "Sub" precedes the lowercase names.
  EXPECT_EQ(List((tex + "\\*.*").c_str()), (Names{".", "..", "Sub", "a.BMP", "b.bmp", "c.png", "readme"}));
  EXPECT_EQ(List((tex + "\\*.bmp").c_str()), (Names{"a.BMP", "b.bmp"}));
  EXPECT_EQ(List((tex + "\\?.PNG").c_str()), (Names{"c.png"}));
  EXPECT_EQ(List((tex + "\\*.jpg").c_str()), Names{});
  EXPECT_EQ(List((Backslashed(root.path()) + "\\missing\\*.*").c_str()), Names{});
  // A pattern that ends in a separator names nothing to match.
  EXPECT_EQ(List((tex + "\\").c_str()), Names{});

  WIN32_FIND_DATAA data;
  // "s*" finds the folder Sub regardless of case, and reports it with the directory attribute.
  HANDLE find = FindFirstFileA((tex + "\\s*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "Sub");
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(FindNextFileA(find, &data), FALSE);
  FindClose(find);
  find = FindFirstFileA((tex + "\\b.bmp").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 1u);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
  // The handle was already closed above, so a second FindClose fails.
  EXPECT_EQ(FindClose(find), FALSE);

  // Relative to the current folder.
  ScopedFolder here(root.path() + "/Tex");
  EXPECT_EQ(List("*.BMP"), (Names{"a.BMP", "b.bmp"}));
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32_file.h>
#include <win32_test.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/address_space.h"
#include "support/not_a_file.h"
#include "support/save_targets.h"
#include "support/temp_folder.h"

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
      {"Data", "data\\x", false},  // the disk compares the folder exactly: another folder
      {"/game/Data", "/game/Data/Model/..\\..\\DATA\\x", false},
      {"/game/Data", "/game/Data/..\\Data\\MODEL\\x", true},  // names under it are looked up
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

// Only a regular file is a file: a folder, a FIFO or a device in its place (as named, through a
// link, or found under another case) is refused by every open at once, as a missing file is.
TEST_F(FileLayer, OnlyARegularFileOpens) {
  root.MakeFolder("Heroine.KZP");
  ASSERT_TRUE(MakeFifo(root / "stage.kzc"));
  ASSERT_EQ(symlink((root / "stage.kzc").c_str(), (root / "linked.kzc").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (root / "device.wav").c_str()), 0);
  ASSERT_EQ(symlink((root / "a/b.txt").c_str(), (root / "text.lnk").c_str()), 0);
  FifoWatchdog watchdog({root / "stage.kzc"});
  for (const char* name : {"Heroine.KZP", "heroine.kzp", "stage.kzc", "STAGE.KZC", "linked.kzc", "device.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = root / name;
    for (const char* mode : {"rb", "rt", "r+b", "ab"}) EXPECT_EQ(Win32_OpenFile(path.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(Win32_OpenDescriptor(path.c_str(), O_RDONLY), -1);
    EXPECT_FALSE(Win32_FileReadable(path.c_str()));
    std::vector<uint8_t> bytes(3, 1);
    EXPECT_FALSE(Win32_ReadWholeFile(path.c_str(), &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
  }
  EXPECT_FALSE(watchdog.Fired());
  // A link to a regular file is that file.
  FILE* f = Win32_OpenFile((root / "TEXT.LNK").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "ab");
  std::fclose(f);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Win32_ReadWholeFile((root / "text.lnk").c_str(), &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
  EXPECT_TRUE(Win32_FileReadable((root / "a\\B.TXT").c_str()));
}

namespace {

#if ADDRESS_SPACE_LIMITS
// In a process of its own: reads path whole with 1 GiB of address space left; 0 when the read is
// refused, out left empty.
int ReadWithLittleAddressSpace(const std::string& path) {
  if (!AddressSpaceLeave(rlim_t{1} << 30)) return 2;
  std::vector<uint8_t> out;
  return !Win32_ReadWholeFile(path.c_str(), &out) && out.empty() ? 0 : 1;
}
#endif

}  // namespace

// A caller's own bound: a file up to it is read, a larger one (sparse, so a refusal that read it
// would take memory) is refused, out empty.
TEST_F(FileLayer, AWholeReadTakesTheCallersLargestSize) {
  struct Case {
    off_t size;
    uint64_t largest;
    bool read;
  } cases[] = {{0, 0, true},
               {1024, 1024, true},
               {1025, 1024, false},
               {off_t{3} << 29, 1 << 20, false},
               {1 << 20, WIN32_READ_WHOLE_MAX * 4, true}};
  const std::string path = root / "sized.asx";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    root.Write("sized.asx", "");
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    std::vector<uint8_t> bytes(3, 1);
    EXPECT_EQ(Win32_ReadWholeFile(path.c_str(), &bytes, c.largest), c.read);
    EXPECT_EQ(bytes.size(), c.read ? static_cast<size_t>(c.size) : 0u);
  }
}

// A file read whole is bounded by what the formats can count, and by the memory the program can
// have: a larger file (sparse, so it costs no disk) is refused before anything is allocated for
// it, and one whose bytes cannot be allocated is refused without ending the program.
TEST_F(FileLayer, AWholeReadPastTheLimitOrTheMemoryIsRefused) {
  const std::string huge = root / "huge.kzp";
  root.Write("huge.kzp", "");
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(WIN32_READ_WHOLE_MAX) + 1), 0);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(Win32_ReadWholeFile(huge.c_str(), &bytes));
  EXPECT_TRUE(bytes.empty());
#if !ADDRESS_SPACE_LIMITS
  GTEST_SKIP() << "no address-space limit under the sanitizers";
#else
  // 1.5 GiB against an address space that has 1 GiB left.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(3) << 29), 0);
  EXPECT_EXIT(_exit(ReadWithLittleAddressSpace(huge)), ::testing::ExitedWithCode(0), "");
#endif
}

namespace {

std::string Contents(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    text = ReadAll(f);
    std::fclose(f);
  }
  return text;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool Replace(const std::string& path, const std::string& bytes) {
  return Win32_ReplaceFile(path.c_str(), bytes.data(), bytes.size());
}

}  // namespace

// A file without a write bit is read-only, as on Windows, even for root: it is kept, the answer
// is false (EACCES) and a line names it. A writable file is replaced and keeps its mode.
TEST_F(FileLayer, ASaveKeepsAReadOnlyFile) {
  TempFolder folder;
  for (mode_t mode : {0444, 0400, 0555, 0000}) {
    SCOPED_TRACE(mode);
    folder.Write("kept.kzp", "old");
    ASSERT_EQ(chmod((folder / "kept.kzp").c_str(), mode), 0);
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_FALSE(Replace(folder / "KEPT.kzp", "new"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(folder / "kept.kzp"), std::string::npos);
    EXPECT_EQ(Contents(folder / "kept.kzp"), "old");
    struct stat st;
    ASSERT_EQ(stat((folder / "kept.kzp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"kept.kzp"});
    ASSERT_EQ(chmod((folder / "kept.kzp").c_str(), 0644), 0);
  }
  ASSERT_EQ(chmod((folder / "kept.kzp").c_str(), 0200), 0);  // writable, not readable
  EXPECT_TRUE(Replace(folder / "kept.kzp", "new"));
  struct stat st;
  ASSERT_EQ(stat((folder / "kept.kzp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0200u);
  chmod((folder / "kept.kzp").c_str(), 0644);
  EXPECT_EQ(Contents(folder / "kept.kzp"), "new");
}

// An ordinary user may not replace a file of another user's that has write bits for its owner
// only, even in a folder where anyone may create files.
TEST_F(FileLayer, ASaveKeepsAFileTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  folder.Write("owned.kzp", "old");
  ASSERT_EQ(chmod((folder / "owned.kzp").c_str(), 0644), 0);
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const bool replaced = Replace(folder / "owned.kzp", "new");
        const int cause = errno;
        const bool created = Replace(folder / "new.kzp", "mine");  // the folder itself is writable
        _exit(replaced ? 1 : cause != EACCES ? 3 : created ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(folder / "owned.kzp"), "old");
  EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"new.kzp", "owned.kzp"}));
}

// A save through a symbolic link replaces the file the link names (the temporary beside it), and
// the link stays a link; a link to nothing yet creates its file; a loop is refused.
TEST_F(FileLayer, ASaveThroughALinkReplacesWhatTheLinkNames) {
  TempFolder folder;
  folder.Write("real/model.kzp", "old");
  chmod((folder / "real/model.kzp").c_str(), 0640);
  folder.MakeFolder("links");
  ASSERT_EQ(symlink("../real/model.kzp", (folder / "links/near.kzp").c_str()), 0);           // relative
  ASSERT_EQ(symlink((folder / "links/near.kzp").c_str(), (folder / "far.kzp").c_str()), 0);  // a chain
  for (const char* name : {"links/near.kzp", "far.kzp", "FAR.KZP"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Replace(folder / name, std::string("via ") + name));
    EXPECT_EQ(Contents(folder / "real/model.kzp"), std::string("via ") + name);
    struct stat st;
    ASSERT_EQ(lstat((folder / "links/near.kzp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((folder / "far.kzp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((folder / "real/model.kzp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(folder / "real"), std::vector<std::string>{"model.kzp"});
    EXPECT_EQ(Entries(folder / "links"), std::vector<std::string>{"near.kzp"});
  }
  ASSERT_EQ(symlink("real/later.kzp", (folder / "later.kzp").c_str()), 0);
  ASSERT_TRUE(Replace(folder / "later.kzp", "made"));
  EXPECT_EQ(Contents(folder / "real/later.kzp"), "made");
  ASSERT_EQ(symlink("loop2", (folder / "loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (folder / "loop2").c_str()), 0);
  EXPECT_FALSE(Replace(folder / "loop1", "x"));
  // A link to a read-only file is kept as the file is.
  chmod((folder / "real/model.kzp").c_str(), 0444);
  EXPECT_FALSE(Replace(folder / "far.kzp", "new"));
  EXPECT_EQ(Contents(folder / "real/model.kzp"), "via FAR.KZP");
}

// Names up to the file system's limit save and replace: the temporary file's name is cut to fit
// (at a character, for a name of three-byte characters).
TEST_F(FileLayer, ASaveToTheLongestNameFits) {
  TempFolder folder;
  std::string kanji;
  for (int i = 0; i < 85; ++i) kanji += "漢";
  for (const std::string& name : {std::string(250, 'm'), std::string(251, 'n') + ".kzp", kanji}) {
    SCOPED_TRACE(name.size());
    ASSERT_LE(name.size(), 255u);
    ASSERT_TRUE(Replace(folder / name, "first"));
    ASSERT_TRUE(Replace(folder / name, "second"));
    EXPECT_EQ(Contents(folder / name), "second");
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{name});
    std::filesystem::remove(folder / name);
  }
  EXPECT_FALSE(Replace(folder / std::string(256, 'x'), "too long"));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{});
}

namespace {

// What a save must leave alone, as lstat sees it.
struct Node {
  mode_t type;
  ino_t inode;
  dev_t rdev;
  bool operator==(const Node&) const = default;
};

Node NodeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {0, 0, 0};
  return {static_cast<mode_t>(st.st_mode & S_IFMT), st.st_ino, st.st_rdev};
}

}  // namespace

// A save replaces only a regular file: over a folder, a FIFO, a socket or a device, named so or
// through a link, it answers false and leaves the thing and its folder as they were, with a line
// naming what it met. The device is one the test makes where it may (as root, where a save that
// replaced it would harm nothing else), else /dev/null through a link.
TEST_F(FileLayer, ASaveReplacesOnlyARegularFile) {
  TempFolder folder;
  folder.MakeFolder("Stage.kzc");
  ASSERT_TRUE(MakeFifo(folder / "pipe.kzp"));
  const bool socket = MakeSocket(folder / "sock.kzm");
  const bool ownDevice = MakeNullDevice(folder / "null");
  const std::string device = ownDevice ? folder / "null" : "/dev/null";
  ASSERT_EQ(symlink(device.c_str(), (folder / "device.kzp").c_str()), 0);
  ASSERT_EQ(symlink("pipe.kzp", (folder / "pipe link.kzp").c_str()), 0);
  ASSERT_EQ(symlink("Stage.kzc", (folder / "folder link.kzc").c_str()), 0);
  FifoWatchdog watchdog({folder / "pipe.kzp"});
  struct Case {
    const char* name;  // as the engine spells it
    std::string end;   // what the name ends at
    int cause;
  };
  std::vector<Case> cases = {
      {"stage.KZC", folder / "Stage.kzc", EISDIR},
      {"PIPE.kzp", folder / "pipe.kzp", ENXIO},
      {"Pipe Link.kzp", folder / "pipe.kzp", ENXIO},
      {"Folder Link.kzc", folder / "Stage.kzc", EISDIR},
      {"device.kzp", device, ENXIO},
  };
  if (socket) cases.push_back({"sock.kzm", folder / "sock.kzm", ENXIO});
  const std::vector<std::string> entries = Entries(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Node before = NodeOf(c.end), link = NodeOf(folder / c.name);
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_FALSE(Replace(folder.path() + "\\" + c.name, "saved"));
    EXPECT_EQ(errno, c.cause);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find(c.end), std::string::npos) << line;
    EXPECT_NE(line.find("not a regular file"), std::string::npos) << line;
    EXPECT_EQ(NodeOf(c.end), before);
    EXPECT_EQ(NodeOf(folder / c.name), link);
    EXPECT_EQ(Entries(folder.path()), entries);
  }
  EXPECT_EQ(Entries(folder / "Stage.kzc"), std::vector<std::string>{});
  struct stat st {};
  ASSERT_EQ(stat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_FALSE(watchdog.Fired());
}

// A save that cannot be written (a full disk: here the process's file-size limit, which fails the
// write with EFBIG as the disk fails it with ENOSPC; or the test seam's ENOSPC) keeps the old file,
// leaves no temporary file and says on stderr which file was not saved and why.
TEST_F(FileLayer, AFailedSaveNamesTheFileAndTheReason) {
  TempFolder folder;
  const std::string old(3000, 'o'), bigger(100000, 'n');
  struct Case {
    const char* what;
    int cause;
  };
  for (const Case& c : {Case{"file-size limit", EFBIG}, Case{"seam", ENOSPC}}) {
    SCOPED_TRACE(c.what);
    folder.Write("save.kzp", old);
    testing::internal::CaptureStderr();
    bool saved;
    errno = 0;
    if (c.cause == EFBIG) {
      FileSizeLimit full(4096);
      ASSERT_TRUE(full.Active());
      saved = Replace(folder.path() + "\\SAVE.KZP", bigger);
    } else {
      Win32_ReplaceFileFailAfter(4096);
      saved = Replace(folder.path() + "\\SAVE.KZP", bigger);
      Win32_ReplaceFileFailAfter(-1);
    }
    const int cause = errno;
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);
    EXPECT_EQ(cause, c.cause);
    EXPECT_NE(line.find(folder / "save.kzp"), std::string::npos) << line;
    EXPECT_NE(line.find(std::strerror(c.cause)), std::string::npos) << line;
    EXPECT_EQ(Contents(folder / "save.kzp"), old);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"save.kzp"});
  }
  // A folder that does not exist says so too.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Replace(folder / "none/save.kzp", old));
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find(folder / "none/save.kzp"), std::string::npos) << line;
  EXPECT_NE(line.find(std::strerror(ENOENT)), std::string::npos) << line;
}

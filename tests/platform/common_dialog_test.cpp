// The open, save and folder dialogs without a display: the file driver answers for the user, and
// the answer is written back into the caller's records.
#include <gtest/gtest.h>
#include <unistd.h>
#include <win32_dialog_test.h>
#include <win32_file.h>
#include <win32_sys.h>
#include <win32_ui.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture for the dialog tests: each test gets its own temporary tree with "models" and "start"
// folders, and the current folder is put back afterwards because an accepted dialog may move it.
class CommonDialogs : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    // If getcwd fails the fixture falls back to "." so that TearDown still has a folder to return
    // to.
    saved = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's trees.
    root = fs::temp_directory_path() / ("kz_dialogs_" + std::to_string(getpid()));
    fs::create_directories(root / "models");
    fs::create_directories(root / "start");
  }
  void TearDown() override {
    // The driver installed by Answer captures this fixture, so it is replaced with nullptr before
    // the fixture goes away.
    Win32_FileDialogDriverSet(nullptr);
    // ADD_FAILURE reports a failed chdir without stopping the teardown, so remove_all still runs.
    if (chdir(saved.c_str()) != 0) ADD_FAILURE() << saved;
    fs::remove_all(root);
  }

  // A driver that keeps the request and answers with these paths (none: cancelled).
  void Answer(std::vector<std::string> paths, int filterIndex = -1) {
    // The lambda copies paths and filterIndex, keeps the last request in request and counts calls
    // in asked. accepted is false exactly when paths is empty, so Answer({}) acts as a cancel.
    Win32_FileDialogDriverSet([this, paths, filterIndex](const Win32_FileDialogRequest& r) {
      request = r;
      ++asked;
      Win32_FileDialogAnswer a;
      a.accepted = !paths.empty();
      a.paths = paths;
      a.filterIndex = filterIndex;
      return a;
    });
  }

  // Expected paths and initial folders are written with backslashes, the form the dialog calls
  // give back. The driver's request uses the POSIX form.
  static std::string Backslashed(std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

  // lpstrInitialDir points into initialDir, so initialDir must be set before Record is called and
  // left unchanged while the record is in use. lpstrFileTitle is aimed at the fixture's title
  // array.
  OPENFILENAMEA Record(const char* filter, char* file, DWORD size, DWORD flags) {
    OPENFILENAMEA d{};
    d.lStructSize = sizeof d;
    d.lpstrFilter = filter;
    d.nFilterIndex = 1;
    d.lpstrFile = file;
    d.nMaxFile = size;
    d.lpstrFileTitle = title;
    d.nMaxFileTitle = sizeof title;
    d.lpstrInitialDir = initialDir.c_str();
    d.lpstrTitle = "Load model";
    d.Flags = flags;
    return d;
  }

  std::string saved;
  fs::path root;
  std::string initialDir;
  // Zeroed so that a cancelled dialog can be shown to leave the title empty.
  char title[256] = {};
  Win32_FileDialogRequest request;
  int asked = 0;
};

// Pairs of description and pattern separated by NULs, with the array's own final NUL ending the
// list: two filters.
const char kFilter[] = "kzp Files (*.kzp)\0*.kzp\0Images\0*.png; *.bmp\0";

TEST_F(CommonDialogs, TheRequestCarriesFilterTitleFolderAndName) {
  initialDir = Backslashed((root / "models").string());
  char file[256] = "hero";
  Answer({});
  OPENFILENAMEA d = Record(kFilter, file, sizeof file, OFN_HIDEREADONLY);
  // nFilterIndex counts from 1, while the request's filterIndex counts from 0, so 2 here becomes 1
  // in the request.
  d.nFilterIndex = 2;
  EXPECT_EQ(GetOpenFileNameA(&d), FALSE);
  ASSERT_EQ(asked, 1);
  EXPECT_EQ(request.kind, Win32_FileDialogRequest::kOpen);
  EXPECT_EQ(request.title, "Load model");
  EXPECT_EQ(request.folder, (root / "models").string());
  EXPECT_EQ(request.name, "hero");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0], (std::pair<std::string, std::string>{"kzp Files (*.kzp)", "*.kzp"}));
  EXPECT_EQ(request.filters[1].second, "*.png; *.bmp");
  EXPECT_EQ(request.filterIndex, 1);
  EXPECT_FALSE(request.multiple);
  // Cancelled: the caller's buffers are as they were.
  EXPECT_STREQ(file, "hero");
  EXPECT_STREQ(title, "");

  // A name with a folder starts in that folder; an index past the filters takes the last one.
  std::string withFolder = Backslashed((root / "start" / "a.kzp").string());
  // The file buffer now holds a full path, so its folder ("start") is used in place of initialDir,
  // and only "a.kzp" is passed on as the name.
  std::strcpy(file, withFolder.c_str());
  d = Record(kFilter, file, sizeof file, OFN_OVERWRITEPROMPT);
  // With only two filters, 9 is clamped to the last one, which is zero-based index 1.
  d.nFilterIndex = 9;
  EXPECT_EQ(GetSaveFileNameA(&d), FALSE);
  EXPECT_EQ(request.kind, Win32_FileDialogRequest::kSave);
  EXPECT_EQ(request.folder, (root / "start").string());
  EXPECT_EQ(request.name, "a.kzp");
  EXPECT_EQ(request.filterIndex, 1);
  EXPECT_TRUE(request.overwritePrompt);
}

TEST_F(CommonDialogs, OkWritesThePathTitleOffsetsAndTheNewCurrentFolder) {
  initialDir = root.string();
  const struct {
    const char* chosen;
    const char* defExt;
    const char* expectName;
  } cases[] = {
      {"model", "kzp", "model.kzp"},   // the default extension goes on a bare name
      {"model.x", "kzp", "model.x"},   // not on a name with its own
      {"model.", "kzp", "model.kzp"},  // a trailing dot takes it
      {"model", nullptr, "model"},
  };
  for (const auto& c : cases) {
    const std::string chosen = (root / "models" / c.chosen).string();
    // The driver answers with zero-based filter 1, which comes back to the caller as nFilterIndex
    // 2.
    Answer({chosen}, 1);
    char file[256] = "";
    OPENFILENAMEA d = Record(kFilter, file, sizeof file, OFN_OVERWRITEPROMPT);
    d.lpstrDefExt = c.defExt;
    ASSERT_EQ(GetSaveFileNameA(&d), TRUE) << c.chosen;
    const std::string folder = Backslashed((root / "models").string());
    EXPECT_EQ(std::string(file), folder + "\\" + c.expectName);
    EXPECT_STREQ(title, c.expectName);
    // The name starts just past the backslash: a folder of 20 characters puts it at offset 21.
    EXPECT_EQ(d.nFileOffset, folder.size() + 1);
    EXPECT_STREQ(file + d.nFileOffset, c.expectName);
    const char* dot = std::strrchr(c.expectName, '.');
    // nFileExtension points past the last dot. For "model" it points at the terminating NUL, which
    // reads as "".
    EXPECT_STREQ(file + d.nFileExtension, dot ? dot + 1 : "") << c.chosen;
    EXPECT_EQ(d.nFilterIndex, 2u);
    char current[4096];
    // An accepted dialog without OFN_NOCHANGEDIR makes the chosen file's folder the current one.
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(std::string(current), folder);
    // The folder is put back so that each case starts from the same current folder.
    ASSERT_EQ(chdir(saved.c_str()), 0);
  }
  // OFN_NOCHANGEDIR keeps the current folder.
  Answer({(root / "models" / "b.kzp").string()});
  char file[256] = "";
  OPENFILENAMEA d = Record(kFilter, file, sizeof file, OFN_NOCHANGEDIR);
  ASSERT_EQ(GetOpenFileNameA(&d), TRUE);
  char current[4096];
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_EQ(std::string(current), Backslashed(saved));
}

TEST_F(CommonDialogs, MultipleSelectionListsTheFolderThenEachName) {
  initialDir = root.string();
  const std::string models = (root / "models").string();
  Answer({models + "/a.kzp", models + "/b.kzp"});
  char file[3200];
  // Only the first byte is cleared, so the NULs the test expects must actually be written by the
  // call.
  std::memset(file, 'x', sizeof file);
  file[0] = '\0';
  OPENFILENAMEA d = Record(kFilter, file, sizeof file, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);
  d.lpstrDefExt = "kzp";
  ASSERT_EQ(GetOpenFileNameA(&d), TRUE);
  EXPECT_TRUE(request.multiple);
  const std::string folder = Backslashed(models);
  // Layout for several files: the folder, a NUL, each name followed by a NUL, then one more NUL.
  // nFileOffset points at the first name.
  const std::string expected = folder + '\0' + "a.kzp" + '\0' + "b.kzp" + '\0' + '\0';
  EXPECT_EQ(std::string(file, expected.size()), expected);
  EXPECT_EQ(d.nFileOffset, folder.size() + 1);

  // One file chosen: its full path, then the double terminator.
  Answer({models + "/c"});
  ASSERT_EQ(GetOpenFileNameA(&d), TRUE);
  const std::string single = folder + "\\c.kzp" + '\0' + '\0';
  EXPECT_EQ(std::string(file, single.size()), single);

  // Names from two folders cannot be written in this layout.
  Answer({models + "/a.kzp", root.string() + "/b.kzp"});
  // The answer holds files from two different folders.
  EXPECT_EQ(GetOpenFileNameA(&d), FALSE);
}

TEST_F(CommonDialogs, AnAnswerThatDoesNotFitTheCallersBufferFails) {
  initialDir = root.string();
  // The path is more than 40 characters long and cannot fit a 32-byte buffer, so the call fails
  // and the buffer keeps "keep".
  const std::string chosen = (root / "models" / std::string(40, 'n')).string() + ".kzp";
  Answer({chosen});
  char file[32] = "keep";
  OPENFILENAMEA d = Record(kFilter, file, sizeof file, 0);
  EXPECT_EQ(GetOpenFileNameA(&d), FALSE);
  EXPECT_STREQ(file, "keep");
  // The file title has a size of its own.
  char big[512] = "";
  d = Record(kFilter, big, sizeof big, 0);
  // The 512-byte buffer holds the whole path, but the 44-character name plus its NUL does not fit
  // in 8 bytes, so the whole call fails and writes nothing.
  d.nMaxFileTitle = 8;
  EXPECT_EQ(GetOpenFileNameA(&d), FALSE);
  EXPECT_STREQ(big, "");
  // No file buffer: nothing is asked.
  asked = 0;
  d = Record(kFilter, nullptr, 0, 0);
  EXPECT_EQ(GetOpenFileNameA(&d), FALSE);
  EXPECT_EQ(GetOpenFileNameA(nullptr), FALSE);
  EXPECT_EQ(asked, 0);
}

// On BFFM_INITIALIZED the callback sends BFFM_SETSELECTIONA with wParam TRUE, meaning its lParam
// is a path string, and passes the browse record's lParam as that path. That path becomes the
// folder the browser starts in.
int CALLBACK PresetStart(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

TEST_F(CommonDialogs, TheFolderBrowserStartsWhereItsCallbackSaysAndReturnsTheFolder) {
  const std::string start = Backslashed((root / "start").string());
  Answer({(root / "models").string()});
  BROWSEINFOA browse{};
  char display[MAX_PATH] = {};
  browse.lpszTitle = "フォルダを選択して下さい";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  browse.lpfn = PresetStart;
  // lParam points into start, so start must outlive the SHBrowseForFolderA call.
  browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
  browse.pszDisplayName = display;
  LPITEMIDLIST list = SHBrowseForFolderA(&browse);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(request.kind, Win32_FileDialogRequest::kFolder);
  // The non-ASCII title reaches the driver byte for byte.
  EXPECT_EQ(request.title, "フォルダを選択して下さい");
  EXPECT_EQ(request.folder, (root / "start").string());
  // pszDisplayName receives only the last part of the chosen folder's path.
  EXPECT_STREQ(display, "models");
  char path[MAX_PATH];
  ASSERT_EQ(SHGetPathFromIDListA(list, path), TRUE);
  EXPECT_EQ(std::string(path), Backslashed((root / "models").string()));
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  // The caller owns the returned item list and frees it through the shell allocator.
  allocator->Free(list);

  // Without a callback it starts in the current folder; cancelled, it returns nothing.
  ASSERT_EQ(chdir(root.c_str()), 0);
  Answer({});
  browse.lpfn = nullptr;
  EXPECT_EQ(SHBrowseForFolderA(&browse), nullptr);
  EXPECT_EQ(request.folder, root.string());
}

}  // namespace

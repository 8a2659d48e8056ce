#include <gtest/gtest.h>
#include <sys/stat.h>
#include <win32_test.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/save_targets.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

// The registry store: values of every type written through one handle are read back through a
// new one (the store is a file, read afresh), with their types and sizes.
TEST(Registry, ValuesWrittenAreReadBackThroughANewHandle) {
  // A store of its own, so that a repeated run creates the key anew.
  TempFolder config;
  ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ\\Test", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const DWORD width = 1280;
  const BYTE guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 255};
  const char text[] = "tab\there\nand \\ a backslash";
  EXPECT_EQ(RegSetValueExA(key, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof width),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "Adapter", 0, REG_BINARY, guid, sizeof guid), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "odd\tname", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof width),
            ERROR_SUCCESS);  // a second write replaces the value
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ\\Test", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\KZ\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, number = 0, size = sizeof number;
  EXPECT_EQ(RegQueryValueExA(key, "WIDTH", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(number, 1280u);
  BYTE bytes[16] = {};
  size = sizeof bytes;
  EXPECT_EQ(RegQueryValueExA(key, "Adapter", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), std::string(reinterpret_cast<const char*>(guid), 16));
  char read[64] = {};
  size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "odd\tname", nullptr, &type, reinterpret_cast<BYTE*>(read), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  size = sizeof read;
  EXPECT_EQ(RegQueryValueExA(key, "odd\tname", nullptr, &type, reinterpret_cast<BYTE*>(read), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(read, text);
  // A handle opened for reading does not write.
  EXPECT_EQ(RegSetValueExA(key, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof width),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(Registry, MissingKeysStaleHandlesAndNamesOutsideTheStoreAreRefused) {
  HKEY key = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX SDK", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  for (const char* name : {"Software\\..\\..\\x", "a\\.\\b", "a/b"})
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER)
        << name;
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(
      RegQueryValueExA(reinterpret_cast<HKEY>(0x1234), "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);

  // Without a config folder or a home there is no store: every key is missing, as before.
  const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "Adapter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  if (!config.empty()) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST(Dialogs, AreCancelledWithoutADisplayAndOtherShellFoldersFail) {
  char file[256] = "initial.kzp";
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  EXPECT_EQ(GetOpenFileNameA(&dialog), FALSE);
  EXPECT_EQ(GetSaveFileNameA(&dialog), FALSE);
  EXPECT_STREQ(file, "initial.kzp");
  BROWSEINFOA browse{};
  EXPECT_EQ(SHBrowseForFolderA(&browse), nullptr);
  char path[MAX_PATH] = "x";
  EXPECT_EQ(SHGetPathFromIDListA(nullptr, path), FALSE);
  EXPECT_STREQ(path, "");
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(0x1);
  const int kPersonal = 0x0005;  // the documents folder, which the shell does not know here
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, kPersonal, &list)));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, nullptr), E_INVALIDARG);
  // The allocator exists: it frees the item lists the folder browser returns.
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  ASSERT_NE(allocator, nullptr);
  allocator->Free(allocator->Alloc(16));
  allocator->Release();
}

// The desktop folder, from user-dirs.dirs as xdg-user-dirs writes it, under a scratch home.
class DesktopFolder : public testing::Test {
 protected:
  // The path the shell gives for folder, or "(failed)".
  static std::string Desktop(int folder = CSIDL_DESKTOP) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &list))) return list ? "(list left set)" : "(failed)";
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(list, path) != FALSE;
    LPMALLOC allocator = nullptr;
    SHGetMalloc(&allocator);
    allocator->Free(list);
    return ok ? std::string(path) : "(no path)";
  }
  // A path as the shell hands it back, with '\\' for '/'.
  static std::string Backslashed(std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  TempFolder home;
  ScopedEnv homeEnv{"HOME", home.path()};
  ScopedEnv configEnv{"XDG_CONFIG_HOME", home / "config"};
};

TEST_F(DesktopFolder, ReadsTheUserDirsSettingElseDesktopInTheHome) {
  struct Case {
    const char* settings;  // null: no settings file
    std::string expected;  // below the home unless absolute
  } cases[] = {
      {nullptr, "/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/Schreibtisch"},
      {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
       "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
       "/デスクトップ"},
      {"XDG_DESKTOP_DIR=\"/srv/shared desk\"\n", "@/srv/shared desk"},
      {"  XDG_DESKTOP_DIR = \"$HOME/My \\\"Desk\\\" \\\\ \\$x/\"", "/My \"Desk\" \\ $x"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},  // switched off: the home itself
      {"XDG_DESKTOP_DIR=\"$HOME/old\"\nXDG_DESKTOP_DIR=\"$HOME/new\"\n", "/new"},
      {"#XDG_DESKTOP_DIR=\"$HOME/commented\"\nXDG_DESKTOP_DIRS=\"$HOME/other key\"\n", "/Desktop"},
      // Only $HOME-relative and absolute values are allowed; other forms leave ~/Desktop.
      {"XDG_DESKTOP_DIR=\"Desktop2\"\n", "/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", "/Desktop"},
      {"XDG_DESKTOP_DIR=\"${HOME}/d\"\n", "/Desktop"},
      {"XDG_DESKTOP_DIR=$HOME/unquoted\n", "/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", "/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/good\"\nXDG_DESKTOP_DIR=\"relative\"\n", "/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "(no file)");
    std::filesystem::remove_all(home / "config");
    if (c.settings) home.Write("config/user-dirs.dirs", c.settings);
    const std::string expected = c.expected.rfind('@', 0) == 0 ? c.expected.substr(1) : home.path() + c.expected;
    EXPECT_EQ(Desktop(), Backslashed(expected));
    EXPECT_EQ(Desktop(CSIDL_DESKTOPDIRECTORY), Backslashed(expected));
  }
}

TEST_F(DesktopFolder, FindsTheSettingsThroughTheEnvironment) {
  home.Write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/from dot config\"\n");
  home.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/absolute/desk\"\n");
  EXPECT_EQ(Desktop(), Backslashed("/absolute/desk"));
  {
    // Without a config folder (or with a relative one, which is not valid) it is ~/.config.
    for (const char* config : {static_cast<const char*>(nullptr), "config"}) {
      ScopedEnv noConfig("XDG_CONFIG_HOME", config);
      EXPECT_EQ(Desktop(), Backslashed(home.path() + "/from dot config"));
    }
  }
  // Without a home only an absolute setting answers.
  {
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(Desktop(), Backslashed("/absolute/desk"));
    home.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    EXPECT_EQ(Desktop(), "(failed)");
    ScopedEnv relativeHome("HOME", "relative/home");
    EXPECT_EQ(Desktop(), "(failed)");
  }
  EXPECT_EQ(Desktop(), Backslashed(home.path() + "/Desktop"));
}

// A stand-in xdg-open on PATH records the arguments it was started with.
class ShellExecute : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    // PATH holds only the stand-in, so the script names its tools in full.
    const std::string out = root / "record";
    root.Write("bin/xdg-open", "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } > '" + out + ".tmp' && /bin/mv '" +
                                   out + ".tmp' '" + out + "'\n");
    chmod((root / "bin/xdg-open").c_str(), 0755);
    setenv("PATH", (root / "bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

  // The handler runs on its own; wait (bounded) for its record.
  std::string Record() {
    for (int i = 0; i < 1000 && !root.Exists("record"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(root / "record");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder root;
  std::string savedPath;
};

TEST_F(ShellExecute, PassesTheFileAsOneArgumentWithoutAShell) {
  const std::string name = "Read me; touch hacked $(id).txt";
  root.Write("Docs/" + name);
  HINSTANCE result = ShellExecuteA(nullptr, "open", (root.path() + "\\docs\\" + name).c_str(), nullptr, nullptr,
                                   SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  EXPECT_EQ(Record(), "1\n" + root.path() + "/Docs/" + name + "\n");
  EXPECT_FALSE(root.Exists("hacked"));
}

TEST_F(ShellExecute, RelativeToAFolderAndDefaultVerb) {
  root.Write("Docs/-readme.txt");
  HINSTANCE result = ShellExecuteA(nullptr, nullptr, "-README.txt", nullptr, (root.path() + "\\docs").c_str(),
                                   SW_SHOWMINIMIZED);
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  EXPECT_EQ(Record(), "1\n" + root.path() + "/Docs/-readme.txt\n");
}

TEST_F(ShellExecute, FailuresAnswer32OrLess) {
  root.Write("file.txt");
  const std::string file = root / "file.txt";
  EXPECT_LE(reinterpret_cast<INT_PTR>(
                ShellExecuteA(nullptr, "open", (root / "missing.txt").c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
            32);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "print", file.c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOW)), 32);
  setenv("PATH", (root / "nowhere").c_str(), 1);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_FALSE(root.Exists("record"));
}

// The store is written as every save is: a write that fails keeps the old values and leaves no
// temporary file beside them, and a values file made read-only is kept.
TEST(Registry, AFailedWriteKeepsTheValuesAndLeavesNothingBeside) {
  TempFolder config;
  ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD first = 1, second = 2;
  ASSERT_EQ(RegSetValueExA(key, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&first), sizeof first),
            ERROR_SUCCESS);
  const std::string folder = config / "kz/registry/HKEY_CURRENT_USER/Software/KZ";
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  };
  auto stored = [&] {
    DWORD value = 0, size = sizeof value;
    return RegQueryValueExA(key, "Mode", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS
               ? value
               : 0u;
  };
  for (long long failAt : {0LL, 3LL}) {
    Win32_ReplaceFileFailAfter(failAt);
    EXPECT_EQ(RegSetValueExA(key, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&second), sizeof second),
              ERROR_ACCESS_DENIED);
    Win32_ReplaceFileFailAfter(-1);
    EXPECT_EQ(stored(), first);
    EXPECT_EQ(entries(), std::vector<std::string>{"values"});
  }
  ASSERT_EQ(chmod((folder + "/values").c_str(), 0444), 0);
  EXPECT_EQ(RegSetValueExA(key, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&second), sizeof second),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(stored(), first);
  ASSERT_EQ(chmod((folder + "/values").c_str(), 0644), 0);
  EXPECT_EQ(RegSetValueExA(key, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&second), sizeof second),
            ERROR_SUCCESS);
  EXPECT_EQ(stored(), second);
  EXPECT_EQ(entries(), std::vector<std::string>{"values"});
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// A write of the store that fails says on stderr which file or folder was not saved and why: a
// full disk (the process's file-size limit fails the write with EFBIG) and a store whose folder
// cannot be made (a file where the folder should be).
TEST(Registry, AFailedWriteSaysWhatWasNotSavedAndWhy) {
  TempFolder config;
  ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::vector<BYTE> big(20000, 7);
  testing::internal::CaptureStderr();
  LONG status;
  {
    FileSizeLimit full(4096);
    ASSERT_TRUE(full.Active());
    status = RegSetValueExA(key, "Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
  }
  std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, ERROR_ACCESS_DENIED);
  EXPECT_NE(line.find(config / "kz/registry/HKEY_CURRENT_USER/Software/KZ/values"), std::string::npos) << line;
  EXPECT_NE(line.find("File too large"), std::string::npos) << line;
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  config.Write("kz/registry/HKEY_CURRENT_USER/Game", "a file, not a key");
  testing::internal::CaptureStderr();
  EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Game\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find(config / "kz/registry/HKEY_CURRENT_USER/Game/Settings"), std::string::npos) << line;
  EXPECT_NE(line.find("Not a directory"), std::string::npos) << line;
}

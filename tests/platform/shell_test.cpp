#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../support/temp_folder.h"

TEST(Registry, ReadsFailAndWritesAreRefused) {
  HKEY key = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX SDK", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  DWORD disposition = 0;
  key = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &key, &disposition),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  DWORD type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "Adapter", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "Adapter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST(Dialogs, AreCancelledWithoutADisplayAndShellQueriesFail) {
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
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &list)));
  EXPECT_EQ(list, nullptr);
  // The allocator exists: it frees the item lists the folder browser returns.
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  ASSERT_NE(allocator, nullptr);
  allocator->Free(allocator->Alloc(16));
  allocator->Release();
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

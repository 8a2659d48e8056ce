// The engine's file dialogs and folder browser answered through the file-dialog driver: the same
// flows run without a display and on the desktop under Xvfb, where the answer is carried out on
// the GTK file chooser.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <win32_dialog_test.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/kz.h"
#include "support/temp_folder.h"

class FileDialogFlow : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    saved_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::memcpy(savedData_, KZ.DataFolder, sizeof savedData_);
    for (const char* name : {"models/hero.kzp", "models/enemy.kzp", "start/keep.txt"}) root.Write(name);
    std::strcpy(KZ.DataFolder, root.path().c_str());
    FileDialogFolder[0] = '\0';
  }

  void TearDown() override {
    Win32_FileDialogDriverSet(nullptr);
    std::memcpy(KZ.DataFolder, savedData_, sizeof savedData_);
    FileDialogFolder[0] = '\0';
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << saved_;
  }

  // Answers the next dialogs with these paths (none: cancel) and keeps what they asked.
  void Answer(std::vector<std::string> paths) {
    Win32_FileDialogDriverSet([this, paths](const Win32_FileDialogRequest& r) {
      asked.push_back(r);
      Win32_FileDialogAnswer a;
      a.accepted = !paths.empty();
      a.paths = paths;
      return a;
    });
  }

  static std::string Backslashed(std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

  // Open: the extension filter, the dialog folder (the data folder at first), the chosen file's
  // title; OK moves the dialog folder where the file was, cancel keeps it.
  void OpenReturnsTheTitleAndMovesTheDialogFolder() {
    Answer({root / "models/hero.kzp"});
    EXPECT_STREQ(FileDialog_Open(nullptr, "kzp", "Open model", "hero.kzp"), "hero.kzp");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Open model");
    EXPECT_EQ(asked[0].folder, root.path());
    EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"kzp Files (*.kzp)", "*.kzp"}}));
    EXPECT_FALSE(asked[0].multiple);
    EXPECT_STREQ(FileDialogFolder, Backslashed(root / "models").c_str());

    Answer({});
    EXPECT_STREQ(FileDialog_OpenFilter(nullptr, "All files\0*.*\0", "Open", ""), "");
    EXPECT_EQ(asked.back().folder, root / "models");
    EXPECT_STREQ(FileDialogFolder, Backslashed(root / "models").c_str());
  }

  // Save: the default extension is appended and the overwrite prompt asked for.
  void SaveAppendsTheExtension() {
    Answer({root / "start/scene"});
    EXPECT_STREQ(FileDialog_Save(nullptr, "kzc", "Save scene", "scene"), "scene.kzc");
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().overwritePrompt);
    EXPECT_EQ(asked.back().name, "scene");
  }

  // Several files: the folder, then each name, each terminated, and the dialog folder stays.
  void OpenMultiListsTheFolderAndTheNames() {
    FileDialog_FolderSet(Backslashed(root / "start").c_str());
    Answer({root / "models/enemy.kzp", root / "models/hero.kzp"});
    const char* result = FileDialog_OpenMulti(nullptr, "kzp", "Open models", "");
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().multiple);
    const std::string folder = Backslashed(root / "models");
    std::vector<std::string> parts;
    for (const char* p = result; *p; p += std::strlen(p) + 1) parts.emplace_back(p);
    EXPECT_EQ(parts, (std::vector<std::string>{folder, "enemy.kzp", "hero.kzp"}));
    EXPECT_STREQ(FileDialogFolder, Backslashed(root / "start").c_str());
  }

  // The folder browser: its title, the current folder selected at the start, the chosen folder.
  void FolderBrowserStartsInTheCurrentFolder() {
    ASSERT_EQ(chdir((root / "start").c_str()), 0);
    Answer({root / "models"});
    char path[256];
    std::memset(path, 'x', sizeof path);
    ASSERT_TRUE(FolderDialog_Open(path));
    EXPECT_STREQ(path, Backslashed(root / "models").c_str());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().title, "フォルダを選択して下さい");
    EXPECT_EQ(asked.back().folder, root / "start");
    Answer({});
    EXPECT_FALSE(FolderDialog_Open(path));
    EXPECT_STREQ(path, "");
  }

  TempFolder root;
  std::vector<Win32_FileDialogRequest> asked;

 private:
  std::string saved_;
  char savedData_[sizeof KZ.DataFolder];
};

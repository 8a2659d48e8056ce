// What the targets that load their input as a file share: a scratch folder, removed at exit, that
// holds the input's folder (in/) beside the data folder (data/), which becomes the engine's; model
// waits take messages without blocking and message boxes answer at once.
#pragma once

#include <unistd.h>
#include <win32_test.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"

namespace load_folder {

inline std::string& Root() {
  static std::string root;
  return root;
}

inline void Require(bool ok) {
  if (!ok) std::abort();
}

// Makes the folders (data/ and the given folders below it) and sets the engine up.
inline void Make(std::initializer_list<const char*> dataFolders = {}) {
  char made[] = "/tmp/kz_fuzz_XXXXXX";
  Require(mkdtemp(made) != nullptr);
  Root() = made;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Root(), ignored);
  });
  std::filesystem::create_directories(Root() + "/in");
  std::filesystem::create_directories(Root() + "/data");
  for (const char* f : dataFolders) std::filesystem::create_directories(Root() + "/data/" + f);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s/data", Root().c_str());
  D3DApp.Active = 1;
  Win32_MessageBoxCapture([](HWND, const char*, const char*, UINT) { return IDOK; });
}

// Makes the fuzzer's own paths absolute (the inputs, corpus folders and where it writes what it
// finds), so that they still name what they named once the target works in another folder;
// from LLVMFuzzerInitialize, which may rewrite the arguments before the fuzzer reads them.
inline void PathsAbsolute(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  const auto absolute = [](const std::string& path) { return std::filesystem::absolute(path).string(); };
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i > 0 && !a.empty() && a[0] != '-') a = absolute(a);
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="})
      if (a.rfind(flag, 0) == 0) a = flag + absolute(a.substr(std::strlen(flag)));
    args.push_back(a);
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
}

// Writes a file below the scratch folder; its path.
inline std::string Write(const std::string& relative, const uint8_t* data, size_t size) {
  const std::string path = Root() + "/" + relative;
  FILE* f = std::fopen(path.c_str(), "wb");
  Require(f != nullptr);
  Require(std::fwrite(data, 1, size, f) == size);
  Require(std::fclose(f) == 0);
  return path;
}

// Slots of the model table that hold a record no one has released.
inline int LiveModels() {
  int n = 0;
  for (int i = 0; i < Model3_Count(); ++i)
    if (const MODEL3_DATA* m = Model3_Get(i)) n += m->ReleaseRequested.load() == 0;
  return n;
}

// Returns once the loader thread has read everything queued (a wait may have given up first).
inline void LoaderIdle() {
  while (LibDataLoader_Count(&SysState.LibDataLoader) > 0) Sleep(1);
}

}  // namespace load_folder

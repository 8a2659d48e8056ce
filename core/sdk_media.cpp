// Media search and the readme opener.
#include "core/sdk_media.h"

#include <win32_file.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/str_convert.h"

namespace {

// Tests existence by opening the file for reading and closing it at once, so a file that exists
// but cannot be read counts as absent.
bool Opens(const char* path) {
  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Copies text into out when it fits whole.
bool CopyWhole(char* out, int size, const std::string& text) {
  // The terminator must fit as well: "abc" needs size 4 or more.
  if (text.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// The text before the last backslash, or false without one.
bool CutAtLastBackslash(const std::string& path, std::string* head) {
  const size_t cut = path.rfind('\\');
  if (cut == std::string::npos) return false;
  *head = path.substr(0, cut);
  return true;
}

const char kSdkKey[] = "Software\\Microsoft\\DirectX SDK";
const char kSdkValue[] = "DX9SDK Samples Path";

// The SDK samples folder from the registry; false when it is not registered.
bool SdkSamplesPath(char* out, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSdkKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, bytes = size;
  // A value larger than the buffer makes the query fail, so a samples path that is too long is
  // treated as not registered.
  const LONG result = RegQueryValueExA(key, kSdkValue, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ || bytes == 0) return false;
  // Forces a terminator, because a registry string may lack one within the bytes that were read.
  out[size - 1] = '\0';
  return true;
}

}  // namespace

HRESULT Util_SdkMediaFolder(char* out, int size) {
  if (!out || size < 1) return E_INVALIDARG;
  char path[MAX_PATH] = {};
  if (!SdkSamplesPath(path, sizeof path)) return E_FAIL;
  // A registered folder that does not fit into out gives E_INVALIDARG, not E_FAIL.
  return CopyWhole(out, size, std::string(path) + "\\Media\\") ? S_OK : E_INVALIDARG;
}

HRESULT Util_MediaPathFind(char* out, int size, const char* name) {
  if (!out || !name || size < 1) return E_INVALIDARG;
  char full[MAX_PATH];
  LPSTR filePart = nullptr;
  // The name is resolved against the current folder, and filePart is null when the name ends in a
  // separator, which is refused with E_FAIL.
  const DWORD length = GetFullPathNameA(name, sizeof full, full, &filePart);
  if (length == 0 || length >= sizeof full || !filePart) return E_FAIL;
  const std::string bare = filePart;

  // For "data\\wood.bmp" the candidates are its full path, then "wood.bmp" opened relative to the
  // current folder, then the media folder joined directly with "wood.bmp", since that folder
  // already ends in a backslash.
  std::string candidates[3] = {full, bare, std::string()};
  char media[MAX_PATH];
  const int count = SUCCEEDED(Util_SdkMediaFolder(media, sizeof media)) ? 3 : 2;
  if (count == 3) candidates[2] = std::string(media) + bare;
  for (int i = 0; i < count; ++i) {
    if (!Opens(candidates[i].c_str())) continue;
    // The first candidate that opens decides the result: if it is too long for out, the call fails
    // with E_FAIL and does not try the next one.
    return CopyWhole(out, size, candidates[i]) ? S_OK : E_FAIL;
  }
  // out still receives the name, cut to fit, along with the not-found code.
  Str_CopyN(out, name, size);
  return HRESULT_FROM_WIN32_FILE_NOT_FOUND;
}

void Util_ReadmeOpen(HWND owner, const char* sampleName) {
  std::string candidates[4];
  int count = 0;
  char sdk[MAX_PATH] = {};
  if (SdkSamplesPath(sdk, sizeof sdk)) {
    char path[MAX_PATH];
    // With the SDK registered, only this one path is tried and the folders beside the program are
    // not.
    const int n = std::snprintf(path, sizeof path, "%s\\C++\\%s\\readme.txt", sdk, sampleName ? sampleName : "");
    if (n > 0 && static_cast<size_t>(n) < sizeof path) candidates[count++] = path;
  } else {
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    std::string folder, parent, grandparent;
    // For a program at X\\bin\\Game.exe the folder is X\\bin, program is Game and parent is X,
    // giving X\\Game\\readme.txt, X\\bin\\readme.txt, X\\readme.txt and, when X has a backslash,
    // the readme one level higher: at most four, the size of the array.
    if (length > 0 && length < sizeof module && CutAtLastBackslash(module, &folder)) {
      std::string program = std::string(module).substr(folder.size() + 1);
      const size_t dot = program.rfind('.');
      if (dot != std::string::npos) program.resize(dot);
      const bool hasParent = CutAtLastBackslash(folder, &parent);
      if (hasParent) candidates[count++] = parent + "\\" + program + "\\readme.txt";
      candidates[count++] = folder + "\\readme.txt";
      if (hasParent) {
        candidates[count++] = parent + "\\readme.txt";
        if (CutAtLastBackslash(parent, &grandparent)) candidates[count++] = grandparent + "\\readme.txt";
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    // Paths of MAX_PATH characters or more are skipped.
    if (candidates[i].size() >= MAX_PATH || !Opens(candidates[i].c_str())) continue;
    HINSTANCE result = ShellExecuteA(owner, "open", candidates[i].c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteA reports success with a value above 32; a failure on the first file that opens
    // ends the search and falls through to the warning.
    if (reinterpret_cast<INT_PTR>(result) > 32) return;
    break;
  }
  // Also reached with no candidates at all, for example when the module path has no backslash.
  MessageBoxA(owner, "Could not find readme.txt", "DirectX SDK Sample", MB_ICONWARNING | MB_OK);
}

// The shell's folder queries and ShellExecuteA.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win32_file.h>
#include <win32_sys.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "win32/common_dialog.h"

// ---- Folder queries: the desktop ----

namespace {

// $HOME when it names an absolute path, else empty.
std::string Home() {
  const char* value = std::getenv("HOME");
  return value && value[0] == '/' ? std::string(value) : std::string();
}

enum class DesktopSetting { kNone, kPath, kUnusable };

// One line of user-dirs.dirs. `XDG_DESKTOP_DIR="..."` gives the quoted text with its backslash
// escapes undone and "$HOME" at its start replaced by the home folder. The file's format allows
// only a path below $HOME or an absolute path: another value names the setting but is unusable.
DesktopSetting DesktopLine(const std::string& line, const std::string& home, std::string* path) {
  static constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0) return DesktopSetting::kNone;
  at = line.find_first_not_of(" \t", at + kKey.size());
  if (at == std::string::npos || line[at] != '=') return DesktopSetting::kNone;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line[at] != '"') return DesktopSetting::kUnusable;
  // "$HOME" counts only as written, unescaped, at the start.
  static constexpr std::string_view kHome = "$HOME";
  ++at;
  const bool belowHome = line.compare(at, kHome.size(), kHome) == 0 && at + kHome.size() < line.size() &&
                         (line[at + kHome.size()] == '/' || line[at + kHome.size()] == '"');
  if (belowHome) {
    if (home.empty()) return DesktopSetting::kUnusable;
    at += kHome.size();
  } else if (at >= line.size() || line[at] != '/') {
    return DesktopSetting::kUnusable;
  }
  std::string value = belowHome ? home : std::string();
  bool closed = false;
  for (; at < line.size(); ++at) {
    if (line[at] == '"') {
      closed = true;
      break;
    }
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    value += line[at];
  }
  if (!closed) return DesktopSetting::kUnusable;
  // "$HOME/" (a folder switched off) names the home folder itself.
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  *path = value;
  return DesktopSetting::kPath;
}

// The desktop folder of the user-dirs settings ($XDG_CONFIG_HOME/user-dirs.dirs, else
// ~/.config/user-dirs.dirs; as in the shell that reads the file, its last line naming the folder
// holds), else ~/Desktop.
bool DesktopFolder(std::string* path) {
  const std::string home = Home();
  std::string settings;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/')
    settings = std::string(config) + "/user-dirs.dirs";
  else if (!home.empty())
    settings = home + "/.config/user-dirs.dirs";
  DesktopSetting setting = DesktopSetting::kNone;
  std::string found;
  if (!settings.empty()) {
    std::ifstream in(settings);
    std::string line, value;
    while (std::getline(in, line)) {
      const DesktopSetting s = DesktopLine(line, home, &value);
      if (s == DesktopSetting::kNone) continue;
      setting = s;
      found = s == DesktopSetting::kPath ? value : std::string();
    }
  }
  if (setting == DesktopSetting::kPath) {
    *path = found;
    return true;
  }
  if (home.empty()) return false;
  *path = home + "/Desktop";
  return true;
}

}  // namespace

// The desktop, whether named as the shell's root or as its folder, is the user's desktop folder;
// the shell knows no other special folder here.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list) {
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  if (folder != CSIDL_DESKTOP && folder != CSIDL_DESKTOPDIRECTORY) return E_FAIL;
  std::string path;
  if (!DesktopFolder(&path)) return E_FAIL;
  std::replace(path.begin(), path.end(), '/', '\\');
  *list = kzwin32::ItemListOf(path);
  return *list ? S_OK : E_OUTOFMEMORY;
}

// ---- ShellExecuteA ----

namespace {

// The full path of a program found on PATH, looked up before forking.
bool FindOnPath(const char* program, std::string* found) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string folders(path);
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      *found = candidate;
      return true;
    }
  }
  return false;
}

HINSTANCE Result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

}  // namespace

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show) {
  if (!file || !*file) return Result(SE_ERR_FNF);
  if (verb && std::strcmp(verb, "open") != 0 && std::strcmp(verb, "explore") != 0) return Result(SE_ERR_NOASSOC);

  std::string name(file);
  const bool absolute = name[0] == '/' || name[0] == '\\';
  if (!absolute && folder && *folder) name = std::string(folder) + "\\" + name;
  char resolved[4096];
  struct stat st;
  if (!Win32_ResolvePath(name.c_str(), resolved, sizeof resolved) || stat(resolved, &st) != 0)
    return Result(SE_ERR_FNF);
  // A name starting with '-' would read as an option of the handler.
  std::string target = resolved;
  if (target[0] == '-') target = "./" + target;

  std::string program;
  if (!FindOnPath("xdg-open", &program)) return Result(SE_ERR_NOASSOC);

  // The handler is started as a grandchild so that it is never left as a zombie of ours; a pipe
  // closed on exec tells whether it started.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Result(SE_ERR_NOASSOC);
  char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return Result(SE_ERR_NOASSOC);
  }
  if (child == 0) {
    close(report[0]);
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(program.c_str(), argv);
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    if (grandchild < 0) {
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
    }
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n > 0) return Result(SE_ERR_NOASSOC);
  return Result(42);
}

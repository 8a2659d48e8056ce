// The shell's folder queries and ShellExecuteA.
#include "win32_file.h"
#include "win32_sys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- Folder queries: the shell knows no special folders here ----

HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list) {
  if (list) *list = nullptr;
  return E_FAIL;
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

// Module path, current folder, full paths and the Win32 file and folder-listing calls, all through
// the file layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32_file.h>
#include <win32_sys.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "win32/win32_handle.h"

namespace {

// Size of the fixed buffers for resolved paths and the executable's link.
constexpr size_t kPathMax = 4096;

std::string ToBackslashes(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ToSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The resolved path is copied out only when Win32_ResolvePath reports success.
bool Resolve(const char* path, std::string* out) {
  char buffer[kPathMax];
  if (!Win32_ResolvePath(path, buffer, sizeof buffer)) return false;
  *out = buffer;
  return true;
}

std::string CurrentFolder() {
  std::vector<char> buffer(kPathMax);
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles, 4096 then 8192
  // and so on; any other error gives an empty string, which callers treat as failure.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Copies text into a caller's buffer the way the Win32 path calls do: its length when it fits,
// otherwise the size it needs (terminator included) and the buffer untouched.
DWORD CopyOrNeed(const std::string& text, DWORD size, LPSTR buffer) {
  // Example: for a 4-character path a size of 5 copies it and returns 4, a size of 4 returns 5 and
  // writes nothing; a null buffer always gets the needed size.
  if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

FILETIME FileTimeOf(const timespec& t) {
  // 100-nanosecond steps since 1601-01-01.
  const uint64_t steps = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<uint64_t>(t.tv_nsec) / 100u;
  // The 64-bit count is split into low and high 32-bit halves.
  return FILETIME{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

// Owns its descriptor and closes it in the destructor, which runs when the last shared_ptr to the
// object goes.
class FileObject : public kzwin32::KernelObject {
 public:
  explicit FileObject(int descriptor) : KernelObject(Kind::File), fd(descriptor) {}
  ~FileObject() override { close(fd); }
  const int fd;
};

// Holds the whole filtered, sorted listing taken by FindFirstFileA; next indexes the entry
// FindNextFileA returns.
class FindObject : public kzwin32::KernelObject {
 public:
  FindObject() : KernelObject(Kind::Find) {}
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Wildcard match without regard to ASCII case: '*' any run, '?' one byte.
bool WildcardMatch(const char* pattern, const char* name) {
  // star and resume record the last '*' and where in name its match ended; on a mismatch the '*'
  // swallows one more byte and matching retries from there.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && FoldAscii(*pattern) == FoldAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // Example: "*.txt" against "a.b.txt" first fails at 'a' and 'b', then retries until the star
      // covers "a.b" and the rest matches.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Trailing stars match nothing, so "abc*" matches "abc"; '?' needs a byte, so "a?" does not
  // match "a".
  return *pattern == '\0';
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  // module is ignored: the path is that of the running executable.
  if (!fileName || size == 0) return 0;
  char buffer[kPathMax];
  // readlink does not terminate, so n gives the length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    fileName[0] = '\0';
    return 0;
  }
  std::string path = ToBackslashes(std::string(buffer, static_cast<size_t>(n)));
  // Too small a buffer gets as much of the path as fits, terminated, and the result equals size.
  if (path.size() + 1 > size) {
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string folder = CurrentFolder();
  if (folder.empty()) return 0;
  return CopyOrNeed(ToBackslashes(folder), size, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string resolved;
  // Empty and null paths fail before resolving.
  if (!path || !*path || !Resolve(path, &resolved)) return FALSE;
  return chdir(resolved.c_str()) == 0 ? TRUE : FALSE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!fileName || !*fileName) return 0;
  std::string path = ToSlashes(fileName);
  // Relative paths are joined to the current folder; the result is built from text alone, without
  // checking that anything exists.
  if (path[0] != '/') {
    std::string folder = CurrentFolder();
    if (folder.empty()) return 0;
    path = folder + "/" + path;
  }
  const bool trailingSeparator = path.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  // Using <= visits the empty part after a trailing separator as well; empty parts and '.' are
  // dropped and '..' removes the previous part, never climbing past the root.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (const std::string& part : parts) full += "\\" + part;
  if (full.empty() || trailingSeparator) full += "\\";
  DWORD result = CopyOrNeed(full, size, buffer);
  // filePart points after the last backslash, only when the path was copied and does not end in a
  // separator.
  if (result == full.size() && filePart && full.back() != '\\') *filePart = buffer + full.rfind('\\') + 1;
  return result;
}

BOOL DeleteFileA(LPCSTR fileName) {
  std::string resolved;
  if (!fileName || !Resolve(fileName, &resolved)) return FALSE;
  struct stat st;
  // lstat looks at a symbolic link itself, so a link to a folder is removed while a folder is
  // refused.
  if (lstat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  return unlink(resolved.c_str()) == 0 ? TRUE : FALSE;
}

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD creation,
                   DWORD flags, HANDLE templateFile) {
  if (!fileName) return INVALID_HANDLE_VALUE;
  // shareMode, attributes, flags and templateFile are ignored; access with neither bit opens
  // read-only.
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  int openFlags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (creation) {
    case CREATE_NEW: openFlags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: openFlags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: openFlags |= O_CREAT; break;
    case TRUNCATE_EXISTING: openFlags |= O_TRUNC; break;
    default: return INVALID_HANDLE_VALUE;
  }
  // Creating or truncating needs write access, so such a request without GENERIC_WRITE fails.
  if ((openFlags & (O_CREAT | O_TRUNC)) && !write) return INVALID_HANDLE_VALUE;
  // Files only: a folder, FIFO or device is refused (and never waited for).
  const int fd = Win32_OpenDescriptor(fileName, openFlags);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return kzwin32::HandleOpen(std::make_shared<FileObject>(fd));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  auto object = kzwin32::HandleGetAs<FileObject>(file, kzwin32::KernelObject::Kind::File);
  if (!object || overlapped || (!buffer && count)) return FALSE;
  DWORD total = 0;
  // Reads until count bytes or end of file, retrying interrupted reads; at end of file the call
  // still succeeds with done below count, 0 when nothing was left.
  while (total < count) {
    ssize_t n = read(object->fd, static_cast<char*>(buffer) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FALSE;
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  auto object = kzwin32::HandleGetAs<FileObject>(file, kzwin32::KernelObject::Kind::File);
  if (!object || overlapped || (!buffer && count)) return FALSE;
  DWORD total = 0;
  while (total < count) {
    ssize_t n = write(object->fd, static_cast<const char*>(buffer) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is treated as failure, so the loop cannot spin; done still reports what
    // was written before it.
    if (n <= 0) {
      if (done) *done = total;
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto object = kzwin32::HandleGetAs<FileObject>(file, kzwin32::KernelObject::Kind::File);
  struct stat st;
  if (!object || fstat(object->fd, &st) != 0) return INVALID_FILE_SIZE;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Without sizeHigh, a size of 4 GiB or more loses its high part.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  std::string mapped = ToSlashes(pattern);
  size_t cut = mapped.rfind('/');
  // A pattern with no separator lists the current folder, \x lists the root, and a pattern ending
  // in a separator has an empty name part and fails below.
  std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : mapped.substr(0, cut));
  std::string namePattern = cut == std::string::npos ? mapped : mapped.substr(cut + 1);
  if (namePattern.empty()) return INVALID_HANDLE_VALUE;
  // "*.*" becomes "*" so names without a dot still match.
  if (namePattern == "*.*") namePattern = "*";
  std::string resolved;
  if (!Resolve(folder.c_str(), &resolved)) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(resolved.c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  auto find = std::make_shared<FindObject>();
  while (dirent* entry = readdir(dir)) {
    const size_t length = std::strlen(entry->d_name);
    // Names too long for cFileName are skipped; '.' and '..' are listed like any other entry when
    // they match.
    if (length >= MAX_PATH || !WildcardMatch(namePattern.c_str(), entry->d_name)) continue;
    WIN32_FIND_DATAA item{};
    std::memcpy(item.cFileName, entry->d_name, length + 1);
    struct stat st;
    // fstatat follows symbolic links; an entry it cannot stat is listed as a normal file with zero
    // size and times.
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0) {
      item.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      // An entry without the owner's write bit is read-only, and FILE_ATTRIBUTE_NORMAL is dropped
      // because it may only stand alone.
      if (!(st.st_mode & S_IWUSR)) {
        item.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        item.dwFileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
      }
      const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
      item.nFileSizeHigh = static_cast<DWORD>(size >> 32);
      item.nFileSizeLow = static_cast<DWORD>(size);
      // Creation time is filled from st_ctim, the status-change time.
      item.ftCreationTime = FileTimeOf(st.st_ctim);
      item.ftLastAccessTime = FileTimeOf(st.st_atim);
      item.ftLastWriteTime = FileTimeOf(st.st_mtim);
    } else {
      item.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    find->entries.push_back(item);
  }
  closedir(dir);
  // No match gives INVALID_HANDLE_VALUE, and no handle is opened.
  if (find->entries.empty()) return INVALID_HANDLE_VALUE;
  // Listing order of the file system is arbitrary; byte order keeps results repeatable.
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    return std::strcmp(a.cFileName, b.cFileName) < 0;
  });
  *data = find->entries[0];
  // The first entry is returned here, so FindNextFileA starts at the second.
  find->next = 1;
  return kzwin32::HandleOpen(find);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  auto object = kzwin32::HandleGetAs<FindObject>(find, kzwin32::KernelObject::Kind::Find);
  // FALSE once every entry has been returned.
  if (!object || !data || object->next >= object->entries.size()) return FALSE;
  *data = object->entries[object->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // Checking the kind first keeps FindClose from closing a file or any other kind of handle.
  if (!kzwin32::HandleGetAs<FindObject>(find, kzwin32::KernelObject::Kind::Find)) return FALSE;
  return kzwin32::HandleClose(find) ? TRUE : FALSE;
}

// Path resolution under every open: '\\' separators and case-insensitive names.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <text_convert.h>
#include <unistd.h>
#include <win32_file.h>
#include <win32_test.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return a[i] == '\0' && i == b.size();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entry of folder whose name equals name without regard to ASCII case. Of several such
// entries the one first in byte order is taken, so the answer does not depend on listing order.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = readdir(dir)) {
    if (!EqualIgnoringAsciiCase(entry->d_name, name)) continue;
    if (!any || std::strcmp(entry->d_name, found->c_str()) < 0) *found = entry->d_name;
    any = true;
  }
  closedir(dir);
  return any;
}

std::string ResolveComponents(const std::string& mapped) {
  std::string current = mapped[0] == '/' ? "/" : "";
  bool lost = false;  // a component was not found: the rest is kept as written
  size_t start = 0;
  while (start < mapped.size()) {
    size_t end = mapped.find('/', start);
    if (end == std::string::npos) end = mapped.size();
    std::string component = mapped.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    std::string candidate = Join(current, component);
    if (lost || component == "." || component == ".." || Exists(candidate)) {
      current = candidate;
      continue;
    }
    std::string match;
    if (FindIgnoringCase(current, component, &match)) {
      current = Join(current, match);
    } else {
      lost = true;
      current = candidate;
    }
  }
  if (mapped.back() == '/' && (current.empty() || current.back() != '/')) current += '/';
  return current;
}

// '\\' mapped to '/', "." and empty components dropped, "x/.." removed by name. A relative
// path keeps the ".." that climb above its start; ".." at the root of an absolute path stays there.
std::string Normalise(const char* path) {
  std::string mapped(path);
  for (char& c : mapped)
    if (c == '\\') c = '/';
  if (mapped.empty()) return mapped;
  const bool absolute = mapped[0] == '/';
  const bool folder = mapped.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= mapped.size()) {
    size_t end = mapped.find('/', start);
    if (end == std::string::npos) end = mapped.size();
    std::string component = mapped.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    parts.push_back(std::move(component));
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (out.empty()) return absolute ? "/" : ".";
  if (folder && out.back() != '/') out += '/';
  return out;
}

bool CopyOut(const std::string& text, char* out, size_t outSize) {
  if (text.size() + 1 > outSize) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

bool Win32_NormalisePath(const char* path, char* out, size_t outSize) {
  if (!path || !out || outSize == 0) return false;
  return CopyOut(Normalise(path), out, outSize);
}

bool Win32_IsAbsolutePath(const char* path) {
  if (!path) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  const char c = FoldAscii(path[0]);
  return c >= 'a' && c <= 'z' && path[1] == ':';
}

bool Win32_PathInside(const char* root, const char* path) {
  if (!root || !path) return false;
  const std::string r = Normalise(root), p = Normalise(path);
  if (r.empty() || p.empty() || (r[0] == '/') != (p[0] == '/')) return false;
  if (r == "." || r == "/") return p != ".." && p.rfind("../", 0) != 0;
  std::string base = r.back() == '/' ? r.substr(0, r.size() - 1) : r;
  if (p.compare(0, base.size(), base) != 0) return false;
  return p.size() == base.size() || p[base.size()] == '/';
}

bool Win32_ResolvePath(const char* path, char* out, size_t outSize) {
  if (!path || !out || outSize == 0) return false;
  const std::string mapped = Normalise(path);
  return CopyOut((mapped.empty() || Exists(mapped)) ? mapped : ResolveComponents(mapped), out, outSize);
}

namespace {

// open(2) of a name already mapped, only when it is a regular file (see Win32_OpenDescriptor).
int OpenRegular(const char* name, int flags) {
  const int fd = open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int refusal = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close(fd);
    errno = refusal;
    return -1;
  }
  // The file reads and writes as any other from here on.
  const int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int Win32_OpenDescriptor(const char* path, int flags) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  char resolved[4096];
  // A file read under the name as written opens at once; only a name not found so is looked up
  // case-insensitively.
  if (!(flags & O_CREAT)) {
    const std::string mapped = Normalise(path);
    if (!mapped.empty() && mapped.size() < sizeof resolved) {
      const int fd = OpenRegular(mapped.c_str(), flags);
      if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    }
  }
  if (!Win32_ResolvePath(path, resolved, sizeof resolved)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return OpenRegular(resolved, flags);
}

FILE* Win32_OpenFile(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  char fopenMode[16];
  size_t n = 0;
  for (const char* m = mode; *m && n + 1 < sizeof fopenMode; ++m)
    if (*m != 't') fopenMode[n++] = *m;
  fopenMode[n] = '\0';
  const bool update = std::strchr(fopenMode, '+') != nullptr;
  int flags;
  switch (fopenMode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  if (std::strchr(fopenMode, 'x') && (flags & O_CREAT)) flags |= O_EXCL;
  const int fd = Win32_OpenDescriptor(path, flags);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, fopenMode);
  if (!f) close(fd);
  return f;
}

bool Win32_FileReadable(const char* path) {
  const int fd = Win32_OpenDescriptor(path, O_RDONLY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

const char* Win32_FileRefusal(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "file not found";
    case EISDIR: return "a folder, not a file";
    case ENXIO: return "not a regular file";
    default: return "file not readable";
  }
}

bool Win32_ReadWholeFile(const char* path, std::vector<uint8_t>* out, uint64_t largest) {
  if (!out) return false;
  out->clear();
  const int fd = Win32_OpenDescriptor(path, O_RDONLY);
  if (fd < 0) return false;
  const size_t limit = static_cast<size_t>(std::min(largest, WIN32_READ_WHOLE_MAX));
  bool ok = true;
  try {
    // Sized once for the file as it is now, one byte over so the first read already meets its
    // end; a file that grows meanwhile is read on, the buffer doubling up to the limit.
    struct stat st;
    const uint64_t now = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    ok = now <= limit;
    if (ok) out->resize(now > 0 ? static_cast<size_t>(now) + 1 : std::min<size_t>(65536, limit + 1));
    size_t have = 0;
    while (ok) {
      if (have == out->size()) {
        ok = have <= limit;
        if (ok) out->resize(std::min<size_t>(out->size() * 2, limit + 1));
        continue;
      }
      const ssize_t n = read(fd, out->data() + have, out->size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      have += static_cast<size_t>(n);
    }
    ok = ok && have <= limit;
    out->resize(have);
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    ok = false;
  }
  close(fd);
  if (!ok) std::vector<uint8_t>().swap(*out);
  return ok;
}

namespace {

std::atomic<long long> g_replaceFailAfter{-1};

// Writes all of data to fd; false, errno set, on a short write that cannot go on.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  const long long failAfter = g_replaceFailAfter.load();
  size_t done = 0;
  while (done < size) {
    size_t n = size - done;
    if (failAfter >= 0) {
      if (static_cast<long long>(done) >= failAfter) {
        errno = ENOSPC;
        return false;
      }
      n = std::min<size_t>(n, static_cast<size_t>(failAfter - static_cast<long long>(done)));
    }
    const ssize_t w = write(fd, data + done, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

void Win32_ReplaceFileFailAfter(long long bytes) { g_replaceFailAfter.store(bytes < 0 ? -1 : bytes); }

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (the path itself when it is none); a link's relative
// text is read from the link's folder. False for a loop (or a chain too long to be anything else).
bool FollowLinks(std::string* path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(path->c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
      if (n >= 0) errno = ENAMETOOLONG;  // the link changed under us
      return false;
    }
    const std::string link(text.data(), static_cast<size_t>(n));
    const std::string folder = FolderOf(*path);
    *path = link[0] == '/' ? link : folder == "/" ? "/" + link : folder + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// The temporary file's name for target: its name, cut (at a character) so that the name with
// the suffix stays within the folder's limit, then the suffix.
std::string TemporaryName(const std::string& target, const char* suffix) {
  const size_t slash = target.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  long limit = pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const size_t suffixLength = std::strlen(suffix);
  const std::string_view name = std::string_view(target).substr(nameStart);
  const size_t room = static_cast<size_t>(limit) > suffixLength ? static_cast<size_t>(limit) - suffixLength : 0;
  return target.substr(0, nameStart) + std::string(name.substr(0, Utf8_FitLength(name, room))) + suffix;
}

// A file the user may not write is kept. Root may write any file, so the write bits decide for
// it as the read-only attribute does on Windows.
bool ReadOnly(const std::string& target, const struct stat& st) {
  return (st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
}

// Every save that fails says so in one line on stderr, naming the file and the reason; errno
// keeps the cause for the caller.
bool SaveFailed(const std::string& name, int cause, const char* why = nullptr) {
  char text[128];
  std::fprintf(stderr, "kz file: %s not saved: %s\n", name.c_str(), why ? why : strerror_r(cause, text, sizeof text));
  errno = cause;
  return false;
}

}  // namespace

bool Win32_FileReadOnly(const char* path) {
  char resolved[4096];
  if (!path || !Win32_ResolvePath(path, resolved, sizeof resolved) || !resolved[0]) return false;
  std::string target = resolved;
  struct stat st;
  return FollowLinks(&target) && stat(target.c_str(), &st) == 0 && ReadOnly(target, st);
}

bool Win32_ReplaceFile(const char* path, const void* data, size_t size) {
  if (!path || (!data && size)) return SaveFailed(path ? path : "(null)", EINVAL);
  char resolved[4096];
  if (!Win32_ResolvePath(path, resolved, sizeof resolved)) return SaveFailed(path, ENAMETOOLONG);
  if (!resolved[0]) return SaveFailed(path, ENOENT);
  std::string target = resolved;
  if (target.back() == '/') return SaveFailed(target, EISDIR);
  if (!FollowLinks(&target)) return SaveFailed(target, errno);
  // Only a regular file is replaced: a folder, FIFO, device or socket at the name (the name itself
  // or what its links end at) stays as it is. The rename would put a file in its place, and as root
  // a link to a device would replace the device node that every program writes through.
  struct stat old;
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode))
    return SaveFailed(target, S_ISDIR(old.st_mode) ? EISDIR : ENXIO, "not a regular file, left as it is");
  if (existed && ReadOnly(target, old)) return SaveFailed(target, EACCES, "read-only, not replaced");
  // The temporary file lies in the target's folder, so the rename stays on one file system. It is
  // created as any new file is (the umask applies); over an old file it takes the old permissions.
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()), counter.fetch_add(1));
    temporary = TemporaryName(target, suffix);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return SaveFailed(target, errno);
  }
  if (fd < 0) return SaveFailed(target, EEXIST);
  // The cause is taken at the step that fails, before a later call can change errno.
  int cause = 0;
  if (existed && fchmod(fd, old.st_mode & 07777) != 0) cause = errno;
  if (!cause && !WriteAll(fd, static_cast<const uint8_t*>(data), size)) cause = errno;
  if (!cause && fsync(fd) != 0) cause = errno;
  if (close(fd) != 0 && !cause) cause = errno;
  if (!cause && std::rename(temporary.c_str(), target.c_str()) != 0) cause = errno;
  if (cause) {
    unlink(temporary.c_str());
    return SaveFailed(target, cause);
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

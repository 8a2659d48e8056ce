// What the save tests put where a save writes: a full disk within the process, and the things at a
// save's name that are not regular files (a folder, a FIFO, a socket, a device, links to them).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/not_a_file.h"

// While it lives, a write that would take a file past `bytes` fails with EFBIG, as a full disk
// fails a write: RLIMIT_FSIZE's soft limit, with SIGXFSZ ignored so the write answers instead of
// ending the process. The hard limit is kept, so the old limit comes back at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    active_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    if (!active_) return;
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = std::min(bytes, saved_.rlim_max);
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Active() const { return active_; }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
  bool active_ = false;
};

inline bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);  // the socket's name stays in the folder
  return made;
}

// A character device of its own (the null device's numbers) where the process may make one (as
// root), so a save that replaced it would harm nothing else; else false.
inline bool MakeNullDevice(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

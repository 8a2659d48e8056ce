// What the tests put in place of a data file (a folder, a FIFO), and a watchdog for the tests
// that open them: an open (or read) that waits on a FIFO is woken once the time is up, by opening
// the FIFO's other end, so a reader that blocks fails its test instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

struct NotAFile {
  const char* what;
  bool (*make)(const std::string& path);
};
inline constexpr NotAFile kNotFiles[] = {
    {"folder", [](const std::string& path) { return std::filesystem::create_directory(path); }},
    {"fifo", MakeFifo},
};

class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::vector<std::string> fifos, std::chrono::seconds limit = std::chrono::seconds(20))
      : fifos_(std::move(fifos)), thread_([this, limit] { Watch(limit); }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  // True once the time ran out while the test was still working: something waited on a FIFO.
  bool Fired() {
    std::lock_guard<std::mutex> hold(mutex_);
    return fired_;
  }

 private:
  void Watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (wake_.wait_for(hold, limit, [this] { return done_; })) return;
    fired_ = true;
    // Open and close every FIFO's other end until the test is done: a waiting open returns, and a
    // read that then waits for data meets the end once the writer closes.
    while (!done_) {
      hold.unlock();
      for (const std::string& fifo : fifos_) {
        const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fd >= 0) close(fd);
      }
      hold.lock();
    }
  }

  std::vector<std::string> fifos_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false, fired_ = false;
  std::thread thread_;
};

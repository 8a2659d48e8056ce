// A log sink that keeps the lines it receives, attached for the length of a scope.
#pragma once

#include "core/log.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture() { Log_SinkAttach(&LogCapture::Receive, this); }
  ~LogCapture() { Log_SinkDetach(&LogCapture::Receive, this); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }
  // True when a line received contains the text.
  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
  }

 private:
  static void Receive(const char* line, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->lines_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

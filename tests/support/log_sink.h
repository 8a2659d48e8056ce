// A log sink that keeps the lines it receives, attached for the length of a scope.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"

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
  // True when a line received is the text itself.
  bool HasLine(const std::string& line) {
    return Any([&](const std::string& l) { return l == line; });
  }
  // The number of lines received that begin with the text.
  size_t CountStartingWith(const std::string& text) {
    return CountIf([&](const std::string& line) { return line.rfind(text, 0) == 0; });
  }
  // The first line received that contains the text, if any.
  std::optional<std::string> FirstContaining(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return line;
    return std::nullopt;
  }
  // True when a line received passes the test.
  template <class Test>
  bool Any(Test test) {
    return CountIf(test) > 0;
  }
  // The number of lines received that pass the test.
  template <class Test>
  size_t CountIf(Test test) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t n = 0;
    for (const std::string& line : lines_) n += test(line) ? 1 : 0;
    return n;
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

// Whether the lines hold these ones in this order (others may come between).
inline bool LinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && line == wanted[next]) ++next;
  return next == wanted.size();
}

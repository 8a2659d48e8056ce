// Log lines and message boxes.
#include "core/log.h"

#include <text_convert.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/kz.h"

HWND MainWindowCopy = nullptr;

namespace {

struct Sink {
  void (*call)(const char*, void*);
  void* user;
};

// The lock is taken while lines are handed out, so a detach waits for a line in progress.
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Sink>& Sinks() {
  static auto* sinks = new std::vector<Sink>;
  return *sinks;
}
std::atomic<int> g_sinkCount{0};
thread_local bool t_inSink = false;

}  // namespace

void Log_SinkAttach(void (*sink)(const char* line, void* user), void* user) {
  if (!sink) return;
  std::lock_guard<std::mutex> guard(SinkLock());
  Sinks().push_back({sink, user});
  g_sinkCount.store(static_cast<int>(Sinks().size()));
}

void Log_SinkDetach(void (*sink)(const char* line, void* user), void* user) {
  if (t_inSink) return;  // cannot wait for itself; see Log_SinkAttach
  std::lock_guard<std::mutex> guard(SinkLock());
  std::vector<Sink>& sinks = Sinks();
  for (size_t i = 0; i < sinks.size(); ++i) {
    if (sinks[i].call == sink && sinks[i].user == user) {
      sinks.erase(sinks.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  g_sinkCount.store(static_cast<int>(sinks.size()));
}

void Log_Terminal(const char* line, void*) {
  // Lines are at most 255 bytes; the sinks are called one line at a time, and one write keeps
  // the line whole beside what other code writes to standard error.
  char out[260];
  const int length = std::snprintf(out, sizeof out, "%s\n", line ? line : "");
  if (length <= 0) return;
  const size_t size = std::min(static_cast<size_t>(length), sizeof out - 1);
  out[size - 1] = '\n';
  std::fwrite(out, 1, size, stderr);
}

namespace KZ_Lib {

void LIBRARY::Log_Print(const char* format, ...) {
  if (g_sinkCount.load() == 0 || !format || t_inSink) return;
  // A line holds at most 255 bytes. The buffer has room for three more, so that a character
  // that starts before the cut is seen whole and the cut can step back to its start.
  constexpr size_t kLineMax = 255;
  char line[kLineMax + 4];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) > kLineMax) line[Utf8_FitLength(line, kLineMax)] = '\0';
  std::lock_guard<std::mutex> guard(SinkLock());
  t_inSink = true;
  for (const Sink& sink : Sinks()) sink.call(line, sink.user);
  t_inSink = false;
}

void LIBRARY::Log_Debug(const char* format, ...) {}
void LIBRARY::Log_Trace(const char* format, ...) {}
void LIBRARY::Log_Verbose(const char* format, ...) {}

int LIBRARY::MsgBox(const char* text) {
  const int result = MessageBoxA(MainWindowCopy, text, WindowCaption, MB_OK);
  // The time spent in the box must not turn into catch-up ticks.
  Time_Reset();
  return result;
}

}  // namespace KZ_Lib

// What a piece of work costs this process in resident memory and time, for tests that hold a
// load of a hostile file to a budget. The kernel's high-water mark of the resident set is reset
// to the current resident set (/proc/self/clear_refs, "5"), the work runs, and the growth of the
// high-water mark over the resident set at the start is what it cost at its peak.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace memory_budget {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1 when it cannot be read.
inline int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      long long kb = -1;
      if (std::sscanf(line.c_str() + length + 1, "%lld", &kb) == 1) return kb * 1024;
    }
  }
  return -1;
}

// Resets the high-water mark to the current resident set; false where the kernel does not allow it.
inline bool ResetPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

struct Cost {
  int64_t peak_bytes = -1;  // growth of the peak resident set over the resident set at the start
  double seconds = 0;
};

// Runs the work and measures its cost; peak_bytes stays -1 where the peak cannot be measured.
template <typename Work>
Cost Measure(Work&& work) {
  Cost cost;
  const bool reset = ResetPeak();
  const int64_t start = StatusBytes("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  work();
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int64_t peak = StatusBytes("VmHWM");
  if (reset && start >= 0 && peak >= 0) cost.peak_bytes = peak > start ? peak - start : 0;
  return cost;
}

// The sanitizers keep freed memory in quarantine and add shadow memory and red zones, so resident
// memory there says little about what the code itself asked for.
constexpr bool kResidentMemoryIsMeaningful =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

}  // namespace memory_budget

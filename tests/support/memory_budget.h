// What a piece of work costs this process in resident memory and time, for tests that hold a
// load of a hostile file to a budget. The kernel's high-water mark of the resident set is reset
// to the current resident set (/proc/self/clear_refs, "5"), the work runs, and the growth of the
// high-water mark over the resident set at the start is what it cost at its peak.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Processor time of the calling thread so far, in seconds.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The time budgets hold on the machine they were set on, where this piece of work of the kind a
// load does (fresh memory written, then read back byte by byte through a chain of dependent steps)
// takes kReferenceWorkSeconds of thread time.
constexpr double kReferenceWorkSeconds = 0.09;
inline volatile uint32_t reference_work_result;  // what the work computed, so it is not left out

inline double ReferenceWorkSeconds() {
  constexpr size_t kBytes = size_t{16} << 20;
  const double start = ThreadSeconds();
  // Mapped afresh each time, so every run takes the page faults a load of new memory does.
  void* map = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return kReferenceWorkSeconds;
  uint8_t* const bytes = static_cast<uint8_t*>(map);
  uint32_t x = 1;
  for (size_t i = 0; i < kBytes; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
  uint32_t state = 0;
  for (size_t i = 0; i < kBytes; ++i) state = (state * 31 + bytes[i]) ^ (state >> 7);
  reference_work_result = state;
  munmap(map, kBytes);
  return ThreadSeconds() - start;
}

// The budget of `seconds` as it stands on this machine right now: as many times longer as the
// reference work takes longer here (best of three runs), never shorter. A shared or sanitized
// machine runs everything slower, and processor time does not hide that (caches and memory are
// shared too), so a cost is judged against the machine's speed measured beside it.
inline double TimeBudgetHere(double seconds) {
  double best = ReferenceWorkSeconds();
  for (int i = 0; i < 2; ++i) best = std::min(best, ReferenceWorkSeconds());
  return seconds * std::max(1.0, best / kReferenceWorkSeconds);
}

// Whether `spent` seconds keep to a budget of `budget` seconds; the machine's speed is measured only
// when the plain budget is passed, so a machine as fast as the reference runs no extra work.
inline bool WithinTimeBudget(double spent, double budget) { return spent <= budget || spent <= TimeBudgetHere(budget); }

}  // namespace memory_budget

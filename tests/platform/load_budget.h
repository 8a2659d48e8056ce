// What loading one small file may cost: 128 MB of resident memory and 2 s above loading nothing.
// The memory is measured with memory_budget.h; the time is the processor time of the calling
// thread (the loads run on it), which the load of other processes (a test suite run in parallel)
// does not stretch.
#pragma once

#include "../support/memory_budget.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <ctime>

namespace load_budget {

struct Cost {
  memory_budget::Cost measured;  // peak resident memory and wall-clock time
  double thread_seconds = 0;
};

template <typename Work>
Cost Measure(Work&& work) {
  malloc_trim(0);  // what earlier loads freed is not there to reuse unseen
  Cost cost;
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  cost.measured = memory_budget::Measure(work);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  cost.thread_seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  return cost;
}

// The memory is held to the budget only where resident memory says what the code asked for.
inline void ExpectWithinMemoryBudget(const Cost& cost) {
  if (memory_budget::kResidentMemoryIsMeaningful) {
    EXPECT_GE(cost.measured.peak_bytes, 0);
    EXPECT_LE(cost.measured.peak_bytes, int64_t{128} << 20)
        << static_cast<double>(cost.measured.peak_bytes) / (1 << 20) << " MB";
  }
}

inline void ExpectWithinBudget(const Cost& cost) {
  const double megabytes = static_cast<double>(cost.measured.peak_bytes) / (1 << 20);
  ExpectWithinMemoryBudget(cost);
  EXPECT_LE(cost.thread_seconds, 2.0) << cost.measured.seconds << " s of wall-clock time, " << megabytes << " MB";
}

}  // namespace load_budget

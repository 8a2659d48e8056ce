// What loading one small file may cost: 128 MB of resident memory and 2 s above loading nothing.
// The memory is measured with memory_budget.h; the time is the processor time of the calling
// thread (the loads run on it), held to the budget as it stands on this machine's speed.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>

#include "support/memory_budget.h"

namespace load_budget {

struct Cost {
  memory_budget::Cost measured;  // peak resident memory and wall-clock time
  double thread_seconds = 0;
};

template <typename Work>
Cost Measure(Work&& work) {
  malloc_trim(0);  // what earlier loads freed is not there to reuse unseen
  Cost cost;
  const double start = memory_budget::ThreadSeconds();
  cost.measured = memory_budget::Measure(work);
  cost.thread_seconds = memory_budget::ThreadSeconds() - start;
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
  EXPECT_TRUE(memory_budget::WithinTimeBudget(cost.thread_seconds, 2.0))
      << cost.thread_seconds << " s of processor time against " << memory_budget::TimeBudgetHere(2.0)
      << " s on this machine now, " << cost.measured.seconds << " s of wall-clock time, " << megabytes << " MB";
}

}  // namespace load_budget

// A stable merge sort through a scratch list the caller keeps, so that a steady scene allocates
// nothing (std::stable_sort takes a buffer each time).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

// Sorts the n items at data, equal items kept in their order; scratch holds at least n items.
// before(a, b): a goes before b.
template <typename T, typename Before>
void StableMergeSort(T* data, size_t n, T* scratch, Before before) {
  if (n < 2) return;
  T* a = data;
  T* b = scratch;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = before(a[j], a[i]) ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    std::swap(a, b);
  }
  if (a != data) std::copy(a, a + n, data);
}

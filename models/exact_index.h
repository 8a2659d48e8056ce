// Look-up of float tuples by exact equality (==), for merging equal vertices without a linear
// search. Gives the same first-equal answer as comparing against every earlier tuple: +0 and -0
// are equal, and a tuple holding a NaN equals nothing (it is never found nor stored).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KZ_Lib {

template <int N>
class EXACT_INDEX {
 public:
  typedef std::array<float, N> KEY;

  explicit EXACT_INDEX(size_t expected = 16) { Rehash(Capacity(expected)); }

  // The index stored with a tuple equal to key, or -1.
  int32_t Find(const KEY& key) const {
    if (HasNan(key)) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const int32_t e = slots_[i];
      if (e < 0) return -1;
      if (keys_[e] == key) return values_[e];
    }
  }

  // Stores key with value unless an equal tuple is stored already (then the first one stays).
  void Insert(const KEY& key, int32_t value) {
    if (HasNan(key)) return;
    if ((keys_.size() + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const int32_t e = slots_[i];
      if (e < 0) {
        slots_[i] = static_cast<int32_t>(keys_.size());
        keys_.push_back(key);
        values_.push_back(value);
        return;
      }
      if (keys_[e] == key) return;
    }
  }

  void Clear() {
    keys_.clear();
    values_.clear();
    std::fill(slots_.begin(), slots_.end(), -1);
  }

 private:
  static size_t Capacity(size_t expected) {
    size_t c = 16;
    while (c < expected * 2) c *= 2;
    return c;
  }
  static bool HasNan(const KEY& key) {
    for (float f : key)
      if (std::isnan(f)) return true;
    return false;
  }
  static uint64_t Hash(const KEY& key) {
    uint64_t h = 1469598103934665603ull;
    for (float f : key) {
      if (f == 0.0f) f = 0.0f;  // -0 hashes like +0, as they compare equal
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
      h ^= h >> 29;
    }
    return h;
  }
  void Rehash(size_t capacity) {
    slots_.assign(capacity, -1);
    const size_t mask = capacity - 1;
    for (size_t e = 0; e < keys_.size(); ++e) {
      size_t i = Hash(keys_[e]) & mask;
      while (slots_[i] >= 0) i = (i + 1) & mask;
      slots_[i] = static_cast<int32_t>(e);
    }
  }

  std::vector<KEY> keys_;
  std::vector<int32_t> values_;
  std::vector<int32_t> slots_;
};

}  // namespace KZ_Lib

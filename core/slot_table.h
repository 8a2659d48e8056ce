// A table of record pointers whose storage never moves: readers may walk it without the lock
// while another thread appends. Storage for every slot is reserved when the table is built; the
// count is published with release ordering after the new slot is filled, and slots are read
// with acquire ordering. Appending and clearing are done under Model3Lock by the callers.
#pragma once

#include <atomic>
#include <memory>

namespace KZ_Lib {

template <class T>
class SLOT_TABLE {
 public:
  explicit SLOT_TABLE(int capacity) : capacity_(capacity), slots_(new std::atomic<T*>[capacity]) {
    for (int i = 0; i < capacity_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  }
  SLOT_TABLE(const SLOT_TABLE&) = delete;
  SLOT_TABLE& operator=(const SLOT_TABLE&) = delete;

  int Capacity() const { return capacity_; }
  int Count() const { return count_.load(std::memory_order_acquire); }

  // Null outside 0..count-1 and for an empty slot.
  T* Get(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return slots_[i].load(std::memory_order_acquire);
  }
  // Stores into an existing slot; nothing for an index outside 0..count-1.
  void Set(int i, T* value) {
    if (i < 0 || i >= Count()) return;
    slots_[i].store(value, std::memory_order_release);
  }
  // Appends a slot and gives its index; -1 when the table is full.
  int Append(T* value) {
    int n = count_.load(std::memory_order_relaxed);
    if (n >= capacity_) return -1;
    slots_[n].store(value, std::memory_order_release);
    count_.store(n + 1, std::memory_order_release);
    return n;
  }
  // Empties the table; the records are the caller's to free first.
  void Clear() {
    int n = count_.load(std::memory_order_relaxed);
    count_.store(0, std::memory_order_release);
    for (int i = 0; i < n; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  }

 private:
  int capacity_;
  std::unique_ptr<std::atomic<T*>[]> slots_;
  std::atomic<int> count_{0};
};

}  // namespace KZ_Lib

// The growable array of the Direct3D application frame.
#include "core/grow_array.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

CGrowArray::CGrowArray(int pointerMode, int elementSize)
    : PointerMode(pointerMode), ElementSize(pointerMode ? static_cast<int>(sizeof(void*)) : elementSize) {}

CGrowArray::~CGrowArray() { std::free(Items); }

HRESULT CGrowArray::Add(void* item) {
  if (ElementSize <= 0) return E_FAIL;
  if (!PointerMode && !item) return E_FAIL;
  if (Count == Capacity) {
    // Capacity grows 0, 16, 32, 64 and so on, doubling at each full Add.
    const int grown = Capacity == 0 ? 16 : Capacity * 2;
    // The first test stops the doubling from overflowing int, and the second stops the byte count
    // from overflowing size_t.
    if (Capacity > INT_MAX / 2 || static_cast<size_t>(grown) > SIZE_MAX / static_cast<size_t>(ElementSize))
      return E_OUTOFMEMORY;
    void* bigger = std::realloc(Items, static_cast<size_t>(grown) * static_cast<size_t>(ElementSize));
    // A failed realloc keeps the old block, so Items, Capacity and Count stay valid and nothing is
    // added.
    if (!bigger) return E_OUTOFMEMORY;
    Items = bigger;
    Capacity = grown;
  }
  char* slot = static_cast<char*>(Items) + static_cast<size_t>(Count) * static_cast<size_t>(ElementSize);
  if (PointerMode)
    std::memcpy(slot, &item, sizeof item);
  else
    std::memcpy(slot, item, static_cast<size_t>(ElementSize));
  ++Count;
  return S_OK;
}

void* CGrowArray::Get(int index) {
  if (index < 0 || index >= Count) return nullptr;
  // In value mode this is an address inside Items, which a growing Add may move, so it is stale
  // after an Add that reallocates.
  char* slot = static_cast<char*>(Items) + static_cast<size_t>(index) * static_cast<size_t>(ElementSize);
  if (!PointerMode) return slot;
  void* stored;
  std::memcpy(&stored, slot, sizeof stored);
  return stored;
}

bool CGrowArray::Contains(const void* item) const {
  for (int i = 0; i < Count; ++i) {
    const char* slot = static_cast<const char*>(Items) + static_cast<size_t>(i) * static_cast<size_t>(ElementSize);
    if (PointerMode) {
      const void* stored;
      std::memcpy(&stored, slot, sizeof stored);
      if (stored == item) return true;
    } else if (item && std::memcmp(slot, item, static_cast<size_t>(ElementSize)) == 0) {
      return true;
    }
  }
  return false;
}

HRESULT CGrowArray::RemoveAt(int index) {
  if (index < 0 || index >= Count) return E_INVALIDARG;
  char* slot = static_cast<char*>(Items) + static_cast<size_t>(index) * static_cast<size_t>(ElementSize);
  // Count - index - 1 elements follow, so removing the last moves nothing; Capacity never shrinks.
  std::memmove(slot, slot + ElementSize, static_cast<size_t>(Count - index - 1) * static_cast<size_t>(ElementSize));
  --Count;
  return S_OK;
}

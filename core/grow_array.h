// The growable array of the Direct3D application frame.
#pragma once

#include <windows.h>

// A growable array of pointers (pointer mode 1) or of fixed-size values (0). It owns only its
// storage; what stored pointers point to belongs to the caller.
class CGrowArray {
 public:
  CGrowArray(int pointerMode, int elementSize);
  ~CGrowArray();
  CGrowArray(const CGrowArray&) = delete;
  CGrowArray& operator=(const CGrowArray&) = delete;

  // Pointer mode stores item itself; value mode copies ElementSize bytes from it. E_FAIL for an
  // element size of 0 (or a null value); E_OUTOFMEMORY when the storage cannot grow.
  HRESULT Add(void* item);
  // The stored pointer or the element's address; null for an index out of range.
  void* Get(int index);
  bool Contains(const void* item) const;
  // Removes the element, moving the later ones down. E_INVALIDARG (nothing changed) out of range.
  HRESULT RemoveAt(int index);

  int PointerMode;
  void* Items = nullptr;
  int ElementSize;  // the size of a pointer in pointer mode
  int Count = 0;
  int Capacity = 0;
};

// Stand-in handles for icons and stock objects: distinct values that are never dereferenced.
// Cursors are in cursor_shapes.cpp.
#include "win32/ui_internal.h"

using namespace kzwin32;

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  uintptr_t id = IsAtom(name) ? reinterpret_cast<uintptr_t>(name) : 0xFFFF;
  return reinterpret_cast<HICON>(0x300000 | id);
}

HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object > 31) return nullptr;
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x400000 | object));
}

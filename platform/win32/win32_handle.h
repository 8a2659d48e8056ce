// Kernel-object handles of the platform layer (internal): threads, events, files and folder
// listings. A HANDLE is the address of one of these objects, registered while it is open, so that
// a stale or foreign handle is refused instead of followed.
#pragma once

#include <win32_sys.h>

#include <memory>

namespace kzwin32 {

class KernelObject {
 public:
  enum class Kind { Thread, Event, File, Find };
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  // Waits until the object is signalled: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for objects
  // that cannot be waited for.
  virtual DWORD Wait(DWORD milliseconds) { return WAIT_FAILED; }
  const Kind kind;
};

// Registers a new object and returns its handle.
HANDLE HandleOpen(std::shared_ptr<KernelObject> object);
// The object of a live handle, or null. The object stays alive while the caller holds it, even
// when another thread closes the handle meanwhile.
std::shared_ptr<KernelObject> HandleGet(HANDLE handle);
template <class T>
std::shared_ptr<T> HandleGetAs(HANDLE handle, KernelObject::Kind kind) {
  std::shared_ptr<KernelObject> object = HandleGet(handle);
  if (!object || object->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}
// Unregisters the handle; false when it was not live.
bool HandleClose(HANDLE handle);

}  // namespace kzwin32

// The kernel-object handle table: open, look up and close handles.
#include <mutex>
#include <unordered_map>

#include "win32/win32_handle.h"

namespace kzwin32 {

namespace {
// Guards every read and write of the handle table.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
// Allocated once and never destroyed, so the table stays usable during static destruction.
std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>& Registry() {
  static auto* registry = new std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>;
  return *registry;
}
}  // namespace

// The handle is the object's address, so opening the same object twice gives the same handle and
// replaces its entry. A null object gives a null handle.
HANDLE HandleOpen(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HANDLE handle = object.get();
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry()[handle] = std::move(object);
  return handle;
}

// Returns a shared owner, so the object lives on while the caller holds it, even after
// HandleClose.
std::shared_ptr<KernelObject> HandleGet(HANDLE handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(handle);
  return it == Registry().end() ? nullptr : it->second;
}

// Returns false for a handle not in the table. Otherwise it removes the entry, and the object may
// be destroyed once the lock is released.
bool HandleClose(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // released outside the lock
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(handle);
    if (it == Registry().end()) return false;
    object = std::move(it->second);
    Registry().erase(it);
  }
  return true;
}

}  // namespace kzwin32

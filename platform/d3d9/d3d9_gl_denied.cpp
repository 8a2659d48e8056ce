// The formats a test tells the GL device to refuse (d3d9_test.h): its Direct3D object's format
// checks and its resource creations answer as a device without them would.
#include <d3d9_test.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "d3d9/d3d9_gl.h"

namespace kzd3d9 {
namespace {

std::mutex& DeniedMutex() {
  static std::mutex m;
  return m;
}
std::vector<D3DFORMAT>& DeniedList() {
  static std::vector<D3DFORMAT> formats;
  return formats;
}
std::atomic<bool> AnyDenied{false};

}  // namespace

bool GlFormatDenied(D3DFORMAT format) {
  if (!AnyDenied.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(DeniedMutex());
  const std::vector<D3DFORMAT>& list = DeniedList();
  return std::find(list.begin(), list.end(), format) != list.end();
}

}  // namespace kzd3d9

void D3D9_GlDenyFormats(const std::vector<D3DFORMAT>& formats) {
  std::lock_guard<std::mutex> lock(kzd3d9::DeniedMutex());
  kzd3d9::DeniedList() = formats;
  kzd3d9::AnyDenied.store(!formats.empty(), std::memory_order_release);
}

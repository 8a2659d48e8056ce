// Keeps the GL libraries and Mesa's software driver loaded for the whole test program.
//
// SDL and EGL load them when a window or context is made and unload them again at exit; they
// keep a few allocations in their globals, which LeakSanitizer then reports from an unloaded,
// unnamed module. Loading them once more with RTLD_NODELETE keeps them mapped, so those
// allocations stay reachable and our own leaks are still reported.
#include <dlfcn.h>

namespace {

struct GlDriverPin {
  GlDriverPin() {
    static const char* const libraries[] = {
        "libGL.so.1", "libGLX_mesa.so.0", "libEGL.so.1", "libEGL_mesa.so.0", "libdbus-1.so.3",
    };
    for (const char* name : libraries) dlopen(name, RTLD_NOW | RTLD_NODELETE);
    static const char* const drivers[] = {
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/dri/swrast_dri.so",
    };
    for (const char* path : drivers)
      if (dlopen(path, RTLD_NOW | RTLD_NODELETE)) break;
  }
};

const GlDriverPin pin;

}  // namespace

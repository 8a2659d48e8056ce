// Test programs run headless by default: SDL's offscreen video and dummy audio, unless the
// environment already names a driver (an Xvfb run, or SDL's disk driver to listen to the output).
#include <cstdlib>

namespace {

struct HeadlessDefaults {
  HeadlessDefaults() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
};

const HeadlessDefaults defaults;

}  // namespace

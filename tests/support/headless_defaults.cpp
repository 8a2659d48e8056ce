// Test programs run headless by default: SDL's offscreen video and dummy audio, unless the
// environment already names a driver (an Xvfb run, or SDL's disk driver to listen to the output).
// Each program's per-user settings (the registry store) live in a scratch config folder of its
// own, removed at exit, so tests never touch the user's settings nor each other's.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct HeadlessDefaults {
  HeadlessDefaults() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "kz_config_XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      config = pattern;
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
  }
  ~HeadlessDefaults() {
    std::error_code ignored;
    if (!config.empty()) std::filesystem::remove_all(config, ignored);
  }
  std::string config;
};

const HeadlessDefaults defaults;

}  // namespace

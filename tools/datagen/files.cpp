// Writing the generated files: bytes, text and models through the engine's writers.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "assets.h"
#include "models/kzp.h"
#include "models/model3.h"

namespace datagen {

// Creates any missing parent folders first. A failure there is not reported on its own; it shows
// up when fopen fails. Returns false, after a message on stderr, if the file cannot be opened,
// written in full or closed.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "datagen: cannot create %s\n", path.c_str());
    return false;
  }
  // An empty vector skips fwrite, so a zero-length file still counts as written.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool SaveModel(const MeshBuilder& mesh, const std::vector<BoneSpec>& bones, const std::vector<MotionSpec>& motions,
               const std::string& path) {
  struct Free {
    void operator()(MODEL3_DATA* m) const { Model3_Free(m); }
  };
  // The deleter hands the model to Model3_Free on every return path, including the KZP failure
  // below.
  std::unique_ptr<MODEL3_DATA, Free> model(Model3_Create(false));
  mesh.Fill(model.get(), bones, motions);
  std::vector<uint8_t> bytes;
  // The model is serialised into memory first, so nothing is written to path when it does not fit.
  if (!KZP_WriteMemory(model.get(), &bytes)) {
    std::fprintf(stderr, "datagen: the model %s does not fit a KZP file\n", path.c_str());
    return false;
  }
  return WriteBytes(path, bytes);
}

}  // namespace datagen

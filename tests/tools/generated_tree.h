// The generator run by the tests: writes a data tree into a scratch folder and lists it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace datagen_test {

// Runs the generator into folder; true when it exits with 0.
inline bool Generate(const std::string& folder) {
  const std::string command = std::string("'") + DATAGEN_PROGRAM + "' '" + folder + "'";
  return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 64-bit FNV-1a.
inline uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Every file below root by its path relative to root, with the digest of its bytes.
inline std::map<std::string, uint64_t> TreeDigests(const std::string& root) {
  std::map<std::string, uint64_t> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      out[std::filesystem::relative(entry.path(), root).string()] = Digest(ReadBytes(entry.path().string()));
  return out;
}

// One generated tree shared by the tests of a program.
inline const TempFolder& SharedTree() {
  static TempFolder folder;
  static const bool made = Generate(folder.path());
  (void)made;
  return folder;
}

}  // namespace datagen_test

// A scratch folder for file tests, removed with everything in it at the end of the test.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Writes the bytes to the file at the path, replacing what it held.
inline void FileWrite(const std::string& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void FileWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
  FileWrite(path, bytes.data(), bytes.size());
}
inline void FileWrite(const std::string& path, const std::string& text) { FileWrite(path, text.data(), text.size()); }

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kz_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file (its folders created first) below the scratch folder.
  void Write(const std::string& relative, const std::string& content = "x") const {
    FileWrite(Prepared(relative), content);
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    FileWrite(Prepared(relative), bytes);
  }
  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(path_) / relative);
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::path(path_) / relative);
  }

 private:
  // The full path of a file below the scratch folder, its folders created.
  std::string Prepared(const std::string& relative) const {
    std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    return full.string();
  }

  std::string path_;
};

// Changes into a folder for the length of a scope.
class ScopedFolder {
 public:
  explicit ScopedFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedFolder() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

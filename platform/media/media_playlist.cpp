// ASX playlists of the media window: the first entry with a reference is played.
#include "media/media_playlist.h"

#include <win32_file.h>

#include <cctype>
#include <cstdio>

namespace kzmedia {
namespace {

constexpr size_t kMaxPlaylistBytes = 1 << 20;

}  // namespace

bool IsPlaylist(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".asx";
}

std::string PlaylistEntry(const std::string& playlist) {
  FILE* f = Win32_OpenFile(playlist.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < kMaxPlaylistBytes) text.append(chunk, n);
  std::fclose(f);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = lower.find("<ref"); at != std::string::npos; at = lower.find("<ref", at + 4)) {
    const size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    const size_t href = lower.find("href", at);
    if (href == std::string::npos || href > end) continue;
    size_t q = lower.find_first_of("\"'", href);
    if (q == std::string::npos || q > end) continue;
    const size_t close = lower.find(lower[q], q + 1);
    if (close == std::string::npos || close > end || close == q + 1) continue;
    std::string entry = text.substr(q + 1, close - q - 1);
    if (entry.find("://") != std::string::npos || entry[0] == '/' || entry[0] == '\\') return entry;
    const size_t slash = playlist.find_last_of("/\\");
    return slash == std::string::npos ? entry : playlist.substr(0, slash + 1) + entry;
  }
  return {};
}

}  // namespace kzmedia

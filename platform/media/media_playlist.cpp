// ASX playlists of the media window: the first entry with a reference is played.
#include "media/media_playlist.h"

#include <win32_file.h>
#include <win32_sys.h>

#include <cctype>
#include <cstdint>
#include <vector>

namespace kzmedia {
namespace {

// A playlist is a short text; a larger file is refused unread.
constexpr size_t kMaxPlaylistBytes = 1 << 20;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first href of a <ref> element, as written; empty when there is none.
std::string FirstHref(const std::string& text) {
  const std::string lower = Lower(text);
  for (size_t at = lower.find("<ref"); at != std::string::npos; at = lower.find("<ref", at + 4)) {
    const size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    const size_t href = lower.find("href", at);
    if (href == std::string::npos || href > end) continue;
    size_t q = lower.find_first_of("\"'", href);
    if (q == std::string::npos || q > end) continue;
    const size_t close = lower.find(lower[q], q + 1);
    if (close == std::string::npos || close > end || close == q + 1) continue;
    return text.substr(q + 1, close - q - 1);
  }
  return {};
}

// The folder a relative name is read in, in the '/' form of the file layer; "" when unknown.
std::string CurrentFolder() {
  char current[4096];
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  char normal[4096];
  if (n == 0 || n >= sizeof current || !Win32_NormalisePath(current, normal, sizeof normal)) return {};
  return normal;
}

// The playlist's name as an absolute path (its own when absolute, else from the current folder),
// normalised; "" when it does not fit.
std::string Absolute(const std::string& name, const std::string& current) {
  const std::string joined = Win32_IsAbsolutePath(name.c_str()) ? name : current + "/" + name;
  char normal[4096];
  return Win32_NormalisePath(joined.c_str(), normal, sizeof normal) ? std::string(normal) : std::string();
}

}  // namespace

bool IsPlaylist(const std::string& path) { return path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".asx"; }

PlaylistRef PlaylistEntry(const std::string& playlist) {
  PlaylistRef ref;
  std::vector<uint8_t> bytes;
  if (!Win32_ReadWholeFile(playlist.c_str(), &bytes, kMaxPlaylistBytes)) return ref;
  const std::string text(bytes.begin(), bytes.end());
  ref.href = FirstHref(text);
  if (ref.href.empty()) return ref;
  // A URL, and any absolute name ("/x", "\\x", "C:x"), leads out of the data folder.
  if (ref.href.find(':') != std::string::npos || Win32_IsAbsolutePath(ref.href.c_str())) return ref;
  const std::string current = CurrentFolder();
  const std::string list = Absolute(playlist, current);
  if (current.empty() || list.empty()) return ref;
  const std::string folder = list.substr(0, list.rfind('/') + 1);
  const std::string root = Win32_PathInside(current.c_str(), list.c_str()) ? current : folder;
  const std::string file = folder + ref.href;
  if (Win32_PathInside(root.c_str(), file.c_str())) ref.file = file;
  return ref;
}

}  // namespace kzmedia

// ASX playlists of the media window: only the first entry with a reference is played.
#pragma once

#include <string>

namespace kzmedia {

// The name ends in ".asx" (any case).
bool IsPlaylist(const std::string& path);

// The first <ref href="..."> of a playlist. Only the first megabyte is read.
struct PlaylistRef {
  std::string href;  // as written; empty when the file does not open or has none
  // The file it names: href joined to the playlist's folder; empty when href is refused.
  std::string file;
};

// The entry is a name in the data folder, as every name a data file gives: a URL, an absolute
// name or one that leads out of the data folder is refused (file empty). The data folder is the
// current folder, which the names the media window opens are relative to; for a playlist outside
// it, the playlist's own folder.
PlaylistRef PlaylistEntry(const std::string& playlist);

}  // namespace kzmedia

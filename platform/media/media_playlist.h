// ASX playlists of the media window: only the first entry with a reference is played.
#pragma once

#include <string>

namespace kzmedia {

// The name ends in ".asx" (any case).
bool IsPlaylist(const std::string& path);
// The first <ref href="..."> of the playlist, resolved against the playlist's folder; empty when
// the file does not open or has none. Only the first megabyte is read.
std::string PlaylistEntry(const std::string& playlist);

}  // namespace kzmedia

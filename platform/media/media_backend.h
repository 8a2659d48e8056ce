// What the media window plays a file with: the FFmpeg player, or the fake of the tests
// (mci_test.h). One backend per media window, used on the main thread only; the end callback
// may run on any thread.
#pragma once

#include <functional>
#include <memory>

namespace kzmedia {

class MediaBackend {
 public:
  virtual ~MediaBackend() = default;
  // Stops what played and opens the file; false when it does not open.
  virtual bool Open(const char* path) = 0;
  // The open file has an audio or a video stream that decodes.
  virtual bool CanPlay() const = 0;
  // Plays on from where playback stands, from the start after the end. No effect while playing.
  virtual void Play() = 0;
  // Stops playback and joins whatever thread played; the end callback is not called after it.
  virtual void Stop() = 0;
};

// Called once when a playback reaches the end of the file.
using MediaEnded = std::function<void()>;

// The backend of the next media window: the fake while the tests installed it, else FFmpeg's.
std::unique_ptr<MediaBackend> MediaBackendCreate(MediaEnded ended);
std::unique_ptr<MediaBackend> FfmpegBackendCreate(MediaEnded ended);

}  // namespace kzmedia

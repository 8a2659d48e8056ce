// What the media window plays a file with: the FFmpeg player, or the fake of the tests
// (mci_test.h). One backend per media window, used on the main thread only; the callbacks may
// run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kzmedia {

// A decoded video picture: RGBA bytes, rows top first, width * 4 bytes a row.
struct MediaPicture {
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// Why the open file does not open or play: code 0 while nothing went wrong, else one of the
// MCIWND_ERROR_* codes of vfw.h with its text.
struct MediaError {
  int code = 0;
  std::string text;
};

class MediaBackend {
 public:
  virtual ~MediaBackend() = default;
  // The first fault of the last open (or of what its playback decoded); no fault in the fake.
  virtual MediaError LastError() { return {}; }
  // Stops what played and opens the file; false when it does not open.
  virtual bool Open(const char* path) = 0;
  // The open file has an audio or a video stream that decodes.
  virtual bool CanPlay() const = 0;
  // Plays on from where playback was heard to stand, from the start after the end. No effect
  // while playing.
  virtual void Play() = 0;
  // Stops playback and joins whatever thread played; no callback is called after it.
  virtual void Stop() = 0;
  // With repeat on, the end of the file goes on from its start without a gap and calls no end
  // callback; it applies from the next time playback reaches the end.
  virtual void SetRepeat(bool repeat) = 0;
  // Swaps the newest picture into picture when one came since the last take (the buffers are
  // kept for reuse); false when none came.
  virtual bool TakePicture(MediaPicture& picture) = 0;
};

// Called when something happened on the playing thread: once when a playback reached the end of
// the file, and (for the picture callback) when a new picture waits to be taken.
using MediaEvent = std::function<void()>;

// The backend of the next media window: the fake while the tests installed it, else FFmpeg's.
std::unique_ptr<MediaBackend> MediaBackendCreate(MediaEvent ended, MediaEvent picture);
std::unique_ptr<MediaBackend> FfmpegBackendCreate(MediaEvent ended, MediaEvent picture);

}  // namespace kzmedia

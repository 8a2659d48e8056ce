// Media playback in the media window: one video or sound file at a time. A looped file repeats
// in the media window without a gap; a file that is not looped is stopped by the message
// procedure when the window reports the stop mode. The state is in D3DApp (MediaWindow, MediaFile,
// MediaLoop, VideoPlaying) and the playing flag here; main thread only.
#pragma once

struct MEDIA {
  // Starts the file (relative to the current folder); true when it started or the same file was
  // open already (then nothing changes, the loop flag included). False, with the log line
  // "Media.Play() *** Error ***", when the media window cannot play it, and for a name of 256
  // bytes or more (it does not fit the current file name).
  bool Play(const char* file, bool loop);
  // Stops and closes the media window and clears the playback state; safe when nothing plays.
  void Stop();
  bool IsPlaying() const;
};

extern MEDIA Media;

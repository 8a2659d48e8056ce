// Shows a media window's video pictures: each picture is scaled over the media window's
// rectangle in its parent's SDL window and presented there. The presenter draws with a GL
// context of its own on that window, so the Direct3D device's context and state stay as they
// were; the context current before a show is current again after it. Main thread only.
#pragma once

#include <SDL.h>
#include <win32_types.h>

#include "media/media_backend.h"

namespace kzmedia {

class VideoPresenter {
 public:
  VideoPresenter() = default;
  ~VideoPresenter();
  VideoPresenter(const VideoPresenter&) = delete;
  VideoPresenter& operator=(const VideoPresenter&) = delete;

  // Draws the picture over the media window's rectangle and presents; nothing when the window
  // has an empty rectangle (sound, or a video not sized to the client area) or its parent has no
  // SDL window, or when GL gives no context.
  void Show(HWND mediaWindow, const MediaPicture& picture);

 private:
  bool Ready(SDL_Window* window);

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool failed_ = false;
  unsigned texture_ = 0;
  unsigned framebuffer_ = 0;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
};

}  // namespace kzmedia

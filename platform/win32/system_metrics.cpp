// GetSystemMetrics: the frame sizes of this platform's windows and the display's size.
#include <algorithm>

#include "win32/ui_internal.h"

using namespace kzwin32;

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    case SM_CYCAPTION: return kCaption;
    case SM_CYMENU: return kMenuBar;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScrollBar;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return kCaption + 2 * kSizingFrame;
  }
  if (!VideoReady()) return 0;
  SDL_DisplayMode mode;
  SDL_Rect usable;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
      if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
      return index == SM_CXSCREEN ? mode.w : mode.h;
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN:
      // The client area of a maximised window: the usable desktop below a caption.
      if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 0;
      return index == SM_CXFULLSCREEN ? usable.w : std::max(0, usable.h - kCaption);
  }
  return 0;
}

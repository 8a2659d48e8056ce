// GTK on this platform: started lazily, on the first dialog or list box, and only when a display
// exists and SDL is not running headless (the offscreen or dummy video driver). GTK then belongs
// to the thread that started it; calls from other threads see no display.
#pragma once

#include <functional>

namespace kzwin32 {

// True when GTK is running and this is its thread.
bool GtkReady();
// Runs GTK's pending events.
void GtkFlush();
// Runs GTK's events until done() holds or the time runs out; false on time-out.
bool GtkIterateUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace kzwin32

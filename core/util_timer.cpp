// The application timer.
#include "core/util_timer.h"

namespace {

// All timer state is this one instance; times are held as raw counter ticks when the performance
// counter is used, as seconds otherwise, and are divided by TicksPerSecond only when a command
// returns them.
struct TimerState {
  bool decided = false;
  bool usesCounter = false;
  LONGLONG frequency = 1;
  bool stopped = false;
  // Counter ticks, or seconds without a counter.
  double stopTime = 0.0;
  double lastElapsed = 0.0;
  double base = 0.0;
};
TimerState g_timer;

double TimerNow() {
  if (g_timer.usesCounter) {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart);
  }
  return timeGetTime() * 0.001;
}

double TicksPerSecond() { return g_timer.usesCounter ? static_cast<double>(g_timer.frequency) : 1.0; }

}  // namespace

float Util_Timer(int command) {
  // The source is chosen once, on the first call whatever its command; a failing
  // QueryPerformanceFrequency or a zero frequency falls back to timeGetTime at one tick per
  // second.
  if (!g_timer.decided) {
    LARGE_INTEGER frequency{};
    g_timer.usesCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    g_timer.frequency = g_timer.usesCounter ? frequency.QuadPart : 1;
    g_timer.decided = true;
  }
  // While stopped, time stands at the stop time for every command but start and absolute time.
  const double now = (g_timer.stopped && command != TIMER_START && command != TIMER_GETABSOLUTETIME) ? g_timer.stopTime
                                                                                                     : TimerNow();
  const double perSecond = TicksPerSecond();
  switch (command) {
    case TIMER_RESET:
      g_timer.base = now;
      g_timer.lastElapsed = now;
      g_timer.stopTime = 0.0;
      g_timer.stopped = false;
      return 0.0f;
    case TIMER_START:
      // Shifting base by the time spent stopped keeps app time continuous: stopped at 5 s and
      // started at 8 s, base moves 3 s later and app time reads 5 s again.
      if (g_timer.stopped) g_timer.base += now - g_timer.stopTime;
      g_timer.stopTime = 0.0;
      g_timer.lastElapsed = now;
      g_timer.stopped = false;
      return 0.0f;
    case TIMER_STOP:
      if (!g_timer.stopped) {
        g_timer.stopTime = now;
        g_timer.lastElapsed = now;
        g_timer.stopped = true;
      }
      return 0.0f;
    // Moves the stored stop time by a tenth of a second in ticks, e.g. 1,000,000 at a frequency of
    // 10,000,000.
    case TIMER_ADVANCE: g_timer.stopTime += perSecond / 10.0; return 0.0f;
    case TIMER_GETABSOLUTETIME: return static_cast<float>(now / perSecond);
    case TIMER_GETAPPTIME: return static_cast<float>((now - g_timer.base) / perSecond);
    case TIMER_GETELAPSEDTIME: {
      // The interval since the previous elapsed query, reset, start or stop; each query starts the
      // next interval.
      const double elapsed = (now - g_timer.lastElapsed) / perSecond;
      g_timer.lastElapsed = now;
      return static_cast<float>(elapsed);
    }
    default: return -1.0f;
  }
}

void Util_Empty() {}

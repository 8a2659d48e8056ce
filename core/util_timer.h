// The application timer of the Direct3D application frame.
#pragma once

#include <windows.h>

// The application timer; its commands.
enum UTIL_TIMER_COMMAND {
  TIMER_RESET = 0,
  TIMER_START = 1,
  TIMER_STOP = 2,
  TIMER_ADVANCE = 3,
  TIMER_GETABSOLUTETIME = 4,
  TIMER_GETAPPTIME = 5,
  TIMER_GETELAPSEDTIME = 6,
};
// Seconds for the commands that ask (4, 5, 6), 0 for those that act, -1 for an unknown command.
// Runs on the main thread.
float Util_Timer(int command);

// Does nothing; given where a callback is expected.
void Util_Empty();

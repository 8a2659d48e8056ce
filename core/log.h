// The engine's log: KZ.Log_Print formats a line and hands it to the attached sinks (the log
// window, the terminal, tests). Without any sink it formats nothing.
#pragma once

#include <windows.h>

// A sink receives every line (UTF-8, at most 255 bytes, cut at a character boundary). Sinks are
// called one line at a time, possibly on the loader thread; a line logged from inside a sink is
// dropped, and a sink cannot detach itself from inside its call (the detach is ignored). Once
// Log_SinkDetach returns, the sink is not called again.
void Log_SinkAttach(void (*sink)(const char* line, void* user), void* user);
void Log_SinkDetach(void (*sink)(const char* line, void* user), void* user);

// The terminal as a sink: each line on standard error, followed by a line break, in one write. The
// game's process entry attaches it, so a player who starts the game from a terminal reads there
// why a file did not load; tests and tools leave it off.
void Log_Terminal(const char* line, void* user);

// The main window handle as the game, the message box, the media window, sound and music use it;
// set by LibInit. Null until then.
extern HWND MainWindowCopy;

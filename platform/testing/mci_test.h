// Test seams of the media window: a fake backend that decodes nothing, and a read-back of the
// frames the video presenter showed.
//
// With the fake installed, media windows created next open a file when it exists (it can play
// then), record every command, and reach the end of playback only when the test says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void MciWnd_FakeInstall(bool on);
// The commands the fake backends received since the install, in order: "open <path>",
// "play", "stop", "repeat on", "repeat off", "close".
std::vector<std::string> MciWnd_FakeCalls();
// The playing fake reaches the end of its file: its window posts the stop notification as the
// real backend does (a repeating fake goes on from its start instead, telling nothing). No
// effect when no fake plays.
void MciWnd_FakeEnd();

// What the video presenter showed: the number of frames it presented since the last
// MciWnd_PresentReadback, and, while the read-back is on, the whole drawable of the last one
// as presented (RGBA, rows top first).
struct MciWndPresented {
  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};
// Turns the read-back on or off (off by default: it costs a read of the window per frame) and
// clears what was recorded.
void MciWnd_PresentReadback(bool on);
MciWndPresented MciWnd_LastPresented();

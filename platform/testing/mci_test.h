// Test hook of the media window: a fake backend that decodes nothing.
//
// With the fake installed, media windows created next open a file when it exists (it can play
// then), record every command, and reach the end of playback only when the test says so.
#pragma once

#include <string>
#include <vector>

void MciWnd_FakeInstall(bool on);
// The commands the fake backends received since the install, in order: "open <path>",
// "play", "stop", "close".
std::vector<std::string> MciWnd_FakeCalls();
// The playing fake reaches the end of its file: its window posts the stop notification as the
// real backend does. No effect when no fake plays.
void MciWnd_FakeEnd();

// The media window (the MCI window class) over FFmpeg: one media file per window, its sound a
// streaming voice of the mixer (dsound.h), its video frames for the video presenter.
//
// Messages the window answers (MCI_PLAY, MCI_STOP and MCIWNDM_NOTIFYMODE are in win32_ui.h):
// - MCIWNDM_OPENA (lParam: the path): opens the file, stopping what played; 0 on success.
//   An ASX playlist opens the first entry with a reference; an entry that is a URL, an absolute
//   name or one that leads out of the data folder (the current folder; for a playlist outside
//   it, the playlist's folder) is refused. Only local files open, and only in the formats the
//   window plays (MP3, WAV, AVI, MPEG, ASF/WMV, AIFF, AU): FFmpeg is told to open no other
//   protocol and to take no other demuxer (no playlist or network demuxers), for the file and
//   for whatever a demuxer would open in turn.
// - MCIWNDM_GETERRORA (wParam: the buffer's size, lParam: the buffer): why the open file does not
//   open or play, the first fault of its last open or of what its playback decoded. Answers 0
//   when there is none, else MCIWND_ERROR_FILE (the text says why) or MCIWND_ERROR_OUTSIDE (the
//   text is the playlist's entry as written).
// - MCIWNDM_CAN_PLAY: 1 when the open file has an audio or a video stream that decodes, else 0.
// - MCI_PLAY: plays from where playback stands; after the end, from the start again.
// - MCI_STOP: stops playback (a later MCI_PLAY goes on from there).
// - MCIWNDM_SETREPEAT (lParam: TRUE or FALSE): with TRUE the file plays again from its start
//   when it ends, without a gap (the decoder reads the start ahead while the end plays), and
//   never reports the stop mode; off by default.
// - WM_CLOSE: stops, joins the decoder thread and destroys the window.
// FFmpeg's own messages are not shown; the first fault that a playback decodes (a damaged or cut
// file) is written to standard error once, as "kz media: <file>: <reason>".
// When playback reaches the end of the file the window sends exactly one MCIWNDM_NOTIFYMODE
// (wParam the media window, lParam MCI_MODE_STOP) to its parent with MCIWNDF_NOTIFYMODE, from
// the window's own queue: a notice of a playback that an open, a stop or a close ended before
// the queue reached it is dropped, so the parent hears only of the file the window plays.
#pragma once

#include "win32_types.h"
#include "win32_ui.h"

#define MCIWNDM_SETREPEAT (WM_USER + 114)
#define MCIWNDM_GETERRORA (WM_USER + 128)
#define MCIWNDM_CAN_PLAY (WM_USER + 144)
#define MCIWNDM_OPENA (WM_USER + 153)

#define MCIWNDF_NOPLAYBAR 0x0002
#define MCIWNDF_NOMENU 0x0008
#define MCIWNDF_NOTIFYMODE 0x0100
#define MCIWNDF_NOERRORDLG 0x4000

#define MCI_MODE_PLAY 526

HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file);
#define MCIWndSetRepeat(hwnd, repeat) \
  ((void)SendMessageA((hwnd), MCIWNDM_SETREPEAT, 0, static_cast<LPARAM>(static_cast<BOOL>(repeat))))
#define MCIWndGetError(hwnd, text, size) \
  (static_cast<DWORD>(                   \
      SendMessageA((hwnd), MCIWNDM_GETERRORA, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text))))
#define MCIWndCreate MCIWndCreateA

// This platform's own codes of MCIWndGetError.
#define MCIWND_ERROR_FILE 1
#define MCIWND_ERROR_OUTSIDE 2

// This platform's own: stops the playback of every media window and joins its decoder thread
// (the windows stay open), for the shutdown before the audio devices close. Main thread.
void MCIWnd_StopAll();

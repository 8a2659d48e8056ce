// Media playback in the media window: one video or sound file at a time.
#include "audio/media.h"

#include <vfw.h>

#include <cstring>

#include "core/d3dapp.h"
#include "core/files.h"
#include "core/kz.h"

// Not in the ordered list of app/engine_objects.inc: with no constructor and no destructor it is
// constant-initialised, so it exists before the first object there is built and after the last is
// destroyed, as the message procedure and the shutdown need.
MEDIA Media;

namespace {

constexpr DWORD kMediaWindowStyle = WS_CHILD | MCIWNDF_NOERRORDLG | MCIWNDF_NOTIFYMODE | MCIWNDF_NOMENU |
                                    MCIWNDF_NOPLAYBAR;

bool g_playing = false;

bool IsVideoExtension(const char* ext) {
  for (const char* video : {"ASX", "AVI", "MPG", "WMV"})
    if (std::strcmp(ext, video) == 0) return true;
  return false;
}

}  // namespace

bool MEDIA::Play(const char* file, bool loop) {
  if (!file) return false;
  if (std::strcmp(file, D3DApp.MediaFile) == 0) return true;
  if (std::strlen(file) >= sizeof D3DApp.MediaFile) {
    KZ.Log_Print("Media.Play() *** Error *** the file name is too long: %.64s...", file);
    return false;
  }
  KZ.Log_Print("Media.Play() %s", file);
  if (D3DApp.MediaWindow) Stop();

  D3DApp.MediaWindow = MCIWndCreateA(D3DApp.MainWindow, D3DApp.Instance, kMediaWindowStyle, nullptr);
  if (!D3DApp.MediaWindow) {
    KZ.Log_Print("Media.Play() *** Error *** %s : the media window cannot be created", file);
    return false;
  }
  SendMessageA(D3DApp.MediaWindow, MCI_STOP, 0, 0);
  std::strcpy(D3DApp.MediaFile, file);
  const LRESULT opened = SendMessageA(D3DApp.MediaWindow, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(file));
  if (SendMessageA(D3DApp.MediaWindow, MCIWNDM_CAN_PLAY, 0, 0) == 0) {
    // The window says why: a playlist's entry that leads out of the data folder, or what the file
    // is that it does not open.
    char why[512] = "";
    const DWORD fault = MCIWndGetError(D3DApp.MediaWindow, why, sizeof why);
    if (fault == MCIWND_ERROR_OUTSIDE) KZ.Log_Print("*** Error *** Media.Play %s はデータフォルダの外です", why);
    const char* reason = fault == MCIWND_ERROR_OUTSIDE               ? "the playlist's entry is outside the data folder"
                         : opened == 0                               ? "the file holds no sound or video that decodes"
                         : fault == MCIWND_ERROR_FILE && why[0] != 0 ? why
                                                                     : "the file does not open";
    KZ.Log_Print("Media.Play() *** Error *** %s : %s", file, reason);
    Stop();
    return false;
  }
  // A looped file repeats in the window itself, its start read ahead while its end plays: a loop
  // restarted from the stop notice would leave a gap of the notice's round trip at the seam.
  if (loop) MCIWndSetRepeat(D3DApp.MediaWindow, TRUE);
  SendMessageA(D3DApp.MediaWindow, MCI_PLAY, 0, 0);

  D3DApp.VideoPlaying = IsVideoExtension(Path_ExtGet(file));
  if (D3DApp.VideoPlaying) MoveWindow(D3DApp.MediaWindow, 0, 0, ScreenWidth, ScreenHeight, TRUE);
  g_playing = true;
  D3DApp.MediaLoop = loop;
  KZ.Time_Reset();
  return true;
}

void MEDIA::Stop() {
  KZ.Log_Print("Media.Stop()");
  if (D3DApp.MediaWindow) {
    SendMessageA(D3DApp.MediaWindow, MCI_STOP, 0, 0);
    SendMessageA(D3DApp.MediaWindow, WM_CLOSE, 0, 0);
    D3DApp.MediaWindow = nullptr;
  }
  g_playing = false;
  D3DApp.VideoPlaying = false;
  D3DApp.MediaFile[0] = '\0';
  KZ.Time_Reset();
}

bool MEDIA::IsPlaying() const { return g_playing; }

// The background-music component over the music player's classes.
#include "audio/bgm.h"

#include <dmusic_diagnostics.h>

#include <cstring>

#include "audio/music_system.h"
#include "core/kz.h"
#include "core/log.h"

HANDLE BGM_NotifyEvent = nullptr;
CMusicSystem* BGM_Manager = nullptr;
CMusicSegment* BGM_Segment = nullptr;
char BGM_Name[256] = {};

namespace {

// Passed to Initialize as the performance's channel count; kDefaultPathType goes with it as the
// type of the default audio path the performance builds.
constexpr DWORD kChannels = 128;
constexpr DWORD kDefaultPathType = 8;
// DMUS_SEGF_BEAT makes Play and Stop take effect on the next beat of the music rather than at
// once.
constexpr DWORD kBeatAligned = DMUS_SEGF_BEAT;

// Names that do not fit the current-name buffer are refused.
bool NameFits(const char* file, const char* operation) {
  const size_t length = std::strlen(file);
  // The name needs room for its terminator: a length of 255 fits the 256-byte buffer, 256 is
  // refused.
  if (length < sizeof BGM_Name) return true;
  KZ.Log_Print("*** Error *** %s file name too long (%zu bytes)", operation, length);
  return false;
}

// What a failed segment load means, for the log.
const char* LoadFailure(HRESULT hr) {
  // Codes not listed fall to the general message; DMUS_E_NOT_INIT and CO_E_NOTINITIALIZED share
  // one text.
  switch (hr) {
    case DMUS_E_NO_SOUNDFONT: return "General MIDI のサウンドフォントがありません";
    case DMUS_E_LOADER_FAILEDOPEN: return "ファイルを開くことができません";
    case DMUS_E_LOADER_BADPATH: return "ファイル名が正しくありません";
    case DMUS_E_UNSUPPORTED_STREAM: return "対応していない形式です";
    case DMUS_E_NOT_INIT:
    case CO_E_NOTINITIALIZED: return "音楽の再生装置がありません";
    case E_OUTOFMEMORY: return "メモリが足りません";
    default: return "読み込めません";
  }
}

// Stops at once (flags 0) before deleting, so the performance no longer plays the segment while
// the wrapper's destructor unloads it; does nothing when none is loaded.
void SegmentFree() {
  if (!BGM_Segment) return;
  BGM_Segment->Stop(0);
  delete BGM_Segment;
  BGM_Segment = nullptr;
}

}  // namespace

void BGM_Init() {
  // A second call keeps the running player and event.
  if (BGM_Manager) return;  // started already
  BGM_NotifyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  BGM_Manager = new CMusicSystem;
  if (FAILED(BGM_Manager->Initialize(MainWindowCopy, kChannels, kDefaultPathType, nullptr))) {
    // Without a performance the music side stays silent: nothing is loaded or played.
    KZ.Log_Print("*** Error *** BGM_Init()");
    delete BGM_Manager;
    BGM_Manager = nullptr;
    return;
  }
  // Only segment notifications are asked for; the performance signals them on BGM_NotifyEvent.
  BGM_Manager->Performance->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
  BGM_Manager->Performance->SetNotificationHandle(BGM_NotifyEvent, 0);
}

void BGM_Release() {
  // The segment goes first: its Stop and destructor reach the manager's performance and loader
  // through pointers it holds, which deleting the manager would close down.
  SegmentFree();
  delete BGM_Manager;
  BGM_Manager = nullptr;
  if (BGM_NotifyEvent) CloseHandle(BGM_NotifyEvent);
  BGM_NotifyEvent = nullptr;
  // Emptying the name lets a later BGM_Play of the same file load it again.
  BGM_Name[0] = '\0';
}

bool BGM_Load(HWND, const char* file) {
  // A null or refused name counts as a failed load (true), the null one without a log line.
  if (!file || !NameFits(file, "BGM_Load()")) return true;
  SegmentFree();
  // The old segment is freed even without a player, so BGM_Segment is null on this path.
  if (!BGM_Manager) return true;
  BGM_Manager->GarbageCollect();
  // A plain case-sensitive substring test anywhere in the name: "a.mid" and "x.midi.wav" count as
  // MIDI, "A.MID" does not.
  const bool midi = std::strstr(file, ".mid") || std::strstr(file, ".rmi");
  // Downloaded at once (true), as CMusicSegment::Play refuses a segment that was never downloaded.
  const HRESULT hr = BGM_Manager->SegmentFromFile(&BGM_Segment, file, true, midi);
  if (hr == DMUS_E_NO_SOUNDFONT) {
    KZ.Log_Print("*** Error *** BGM_Load() %s : %s (%s) (0x%08X)", file, LoadFailure(hr), DirectMusic_SoundFontFiles(),
                 static_cast<unsigned>(hr));
    return true;
  }
  if (FAILED(hr)) {
    KZ.Log_Print("*** Error *** BGM_Load() %s : %s (0x%08X)", file, LoadFailure(hr), static_cast<unsigned>(hr));
    return true;
  }
  return false;
}

void BGM_Play(const char* file, int loop) {
  // The name is stored before the load, so a file that fails is not retried on every call until
  // BGM_Stop empties it.
  if (!file || std::strcmp(file, BGM_Name) == 0) return;
  if (!NameFits(file, "BGM_Play()")) return;
  std::strcpy(BGM_Name, file);
  BGM_Load(MainWindowCopy, file);
  // No player, or a load that failed before a wrapper was made, leaves no segment and nothing
  // plays.
  if (!BGM_Segment) return;
  // loop 1 repeats endlessly; any other value gives 0 repeats, one pass. Play goes on the beat, on
  // the segment's own audio path or the performance's default.
  if (SUCCEEDED(BGM_Segment->SetRepeats(loop == 1 ? DMUS_SEG_REPEAT_INFINITE : 0)))
    BGM_Segment->Play(kBeatAligned, nullptr);
}

HRESULT BGM_Stop() {
  // Nothing is stopped and S_OK comes back when the name is already empty.
  if (BGM_Name[0] == '\0') return 0;
  BGM_Name[0] = '\0';
  // The segment stops on the next beat but stays loaded until the next load or BGM_Release.
  return BGM_Segment ? BGM_Segment->Stop(kBeatAligned) : 0;
}

void BGM_Nop() {}

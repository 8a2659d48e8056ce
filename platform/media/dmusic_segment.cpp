// Segments, the 3D state of audio paths, and the voices that play MIDI and wave content.
#include <dmusic_diagnostics.h>
#include <dsound_test.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "media/music_internal.h"

namespace kzmedia {

// ---- Segment ----

HRESULT Segment::GetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, MUSIC_TIME*, void* param) {
  if (!param) return E_POINTER;
  // Style lookups report not found; every other parameter type is unsupported.
  return type == GUID_IDirectMusicStyle ? DMUS_E_NOT_FOUND : DMUS_E_TYPE_UNSUPPORTED;
}

HRESULT Segment::SetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, void*) {
  // The parameter's data is ignored; only a flag is set.
  if (!(type == GUID_StandardMIDIFile)) return DMUS_E_TYPE_UNSUPPORTED;
  standardMidi_ = true;
  return S_OK;
}

// Accepts a performance or one of its audio paths. Wave content succeeds for any target, while
// MIDI content readies the performance's synthesizer.
HRESULT Segment::Download(IUnknown* target) {
  if (!target) return E_POINTER;
  Performance* performance = dynamic_cast<Performance*>(target);
  if (auto* path = dynamic_cast<AudioPath*>(target)) performance = path->OwnerPerformance();
  if (content_.kind == SegmentContent::WAVE) return S_OK;
  if (!performance) return E_INVALIDARG;
  return performance->EnsureSynth();
}

// ---- 3D state ----

ListenerState::ListenerState() {
  params.dwSize = sizeof params;
  // The listener faces +z with +y up, and all three factors start at 1.
  params.vOrientFront = {0.0f, 0.0f, 1.0f};
  params.vOrientTop = {0.0f, 1.0f, 0.0f};
  params.flDistanceFactor = 1.0f;
  params.flRolloffFactor = 1.0f;
  params.flDopplerFactor = 1.0f;
  pending = params;
}

PathState::PathState() {
  params.dwSize = sizeof params;
  params.dwInsideConeAngle = 360;
  params.dwOutsideConeAngle = 360;
  params.vConeOrientation = {0.0f, 0.0f, 1.0f};
  params.flMinDistance = DS3D_DEFAULTMINDISTANCE;
  params.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
  params.dwMode = DS3DMODE_NORMAL;
  pending = params;
}

// An inactive path gets 0 on both sides. A path that is not 3D, or whose mode is disabled, gets 1.
// Otherwise distance sets the gain and the direction against the listener's right axis sets the
// pan.
void PathGains(const PathState& path, float* left, float* right) {
  *left = *right = path.active ? 1.0f : 0.0f;
  if (!path.active || !path.threeD || path.params.dwMode == DS3DMODE_DISABLE) return;
  const DS3DBUFFER& b = path.params;
  const DS3DLISTENER& l = path.listener->params;
  D3DVECTOR rel = b.vPosition;
  D3DVECTOR right3 = {1.0f, 0.0f, 0.0f};
  // In head-relative mode the position is already relative to the listener, with +x to the right,
  // so the listener's position and orientation are ignored.
  if (b.dwMode != DS3DMODE_HEADRELATIVE) {
    rel = {b.vPosition.x - l.vPosition.x, b.vPosition.y - l.vPosition.y, b.vPosition.z - l.vPosition.z};
    const D3DVECTOR& t = l.vOrientTop;
    const D3DVECTOR& f = l.vOrientFront;
    // The right axis is top × front. The defaults (0,1,0) and (0,0,1) give (1,0,0).
    right3 = {t.y * f.z - t.z * f.y, t.z * f.x - t.x * f.z, t.x * f.y - t.y * f.x};
    const float n = std::sqrt(right3.x * right3.x + right3.y * right3.y + right3.z * right3.z);
    if (n > 0.0f) right3 = {right3.x / n, right3.y / n, right3.z / n};
  }
  const float distance = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
  // The floor keeps the division from being 0/0 when the minimum distance is 0, which
  // SetAllParameters does not reject.
  const float minimum = std::max(b.flMinDistance, 1e-6f);
  float gain = 1.0f;
  if (distance > minimum) {
    // A maximum distance below the minimum is treated as the minimum.
    const float d = std::min(distance, std::max(b.flMaxDistance, minimum));
    gain = minimum / (minimum + l.flRolloffFactor * (d - minimum));
  }
  // pan is the cosine between the direction and the right axis, in [-1,1]. Head-relative at
  // (3,0,0) with minimum 1 and rolloff 1: gain 1/3, pan 1, left 0, right 1/3.
  const float pan = distance > 0.0f ? (rel.x * right3.x + rel.y * right3.y + rel.z * right3.z) / distance : 0.0f;
  *left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
  *right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
}

// ---- Voices ----

PathSampleVoice::PathSampleVoice(const SegmentContent& wave, std::shared_ptr<PathState> path)
    : SampleVoice(wave.format, wave.channels, wave.rate, wave.bytes.size()), path_(std::move(path)) {
  // The wave bytes are copied into the voice's own buffer, sized by the base class from the same
  // byte count.
  if (!wave.bytes.empty()) std::memcpy(Data(), wave.bytes.data(), wave.bytes.size());
}

void PathSampleVoice::BeforeMixLocked() {
  // Gains are recomputed before every pass, so 3D changes and path activation take effect on the
  // next mix.
  float left, right;
  PathGains(*path_, &left, &right);
  SetGainsLocked(left, right);
}

namespace {

const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

// The sound font files looked for, in order: Debian's General MIDI fonts, or the one a test set.
std::mutex g_soundFontMutex;
std::string g_soundFontOverride;

// Returns a copy made under the lock, so callers can iterate it while another thread changes the
// override. An override replaces the default list entirely.
std::vector<std::string> SoundFontFiles() {
  std::lock_guard<std::mutex> hold(g_soundFontMutex);
  if (!g_soundFontOverride.empty()) return {g_soundFontOverride};
  return std::vector<std::string>(std::begin(kSoundFonts), std::end(kSoundFonts));
}

void QuietFluidLog() {
  // The static initializer runs once, even with concurrent callers.
  static const bool once = [] {
    // Files are checked before they reach the player; what the synthesiser would say is noise.
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    return true;
  }();
  (void)once;
}

}  // namespace

SynthVoice::SynthVoice() : Voice(AUDIO_F32SYS, 2, kMixRate) {}

SynthVoice::~SynthVoice() {
  Detach();
  if (player_) delete_fluid_player(player_);
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

bool SynthVoice::LoadSoundFont() {
  QuietFluidLog();
  settings_ = new_fluid_settings();
  if (!settings_) return false;
  // The synthesizer rate matches the rate given to the Voice base, so its output needs no
  // conversion.
  fluid_settings_setnum(settings_, "synth.sample-rate", kMixRate);
  fluid_settings_setint(settings_, "synth.chorus.active", 0);
  fluid_settings_setnum(settings_, "synth.gain", 0.5);  // music about as loud as the sound effects
  // The player advances with the rendered samples, so it follows the mixer's clock.
  fluid_settings_setstr(settings_, "player.timing-source", "sample");
  fluid_settings_setint(settings_, "player.reset-synth", 1);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) return false;
  // The first file that is a sound font and loads wins; if none loads, the result is false.
  for (const std::string& path : SoundFontFiles())
    if (fluid_is_soundfont(path.c_str()) && fluid_synth_sfload(synth_, path.c_str(), 1) != FLUID_FAILED) return true;
  return false;
}

// Any current player is stopped and replaced first.
bool SynthVoice::StartLocked(const std::vector<uint8_t>& midi, DWORD repeats, std::shared_ptr<PathState> path) {
  StopPlayerLocked();
  player_ = new_fluid_player(synth_);
  if (!player_) return false;
  // On bad data the new player is deleted, leaving none, and the previous one has already been
  // stopped.
  if (fluid_player_add_mem(player_, midi.data(), midi.size()) != FLUID_OK) {
    delete_fluid_player(player_);
    player_ = nullptr;
    return false;
  }
  fluid_player_set_loop(
      player_, repeats == DMUS_SEG_REPEAT_INFINITE ? -1 : static_cast<int>(std::min<DWORD>(repeats, 65535)) + 1);
  path_ = std::move(path);
  fluid_player_play(player_);
  Voice::StartLocked();
  return true;
}

void SynthVoice::StopPlayerLocked() {
  if (player_) {
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
  }
  // Held notes are silenced and the synthesizer reset, so the next song starts from a clean state.
  fluid_synth_all_sounds_off(synth_, -1);
  fluid_synth_system_reset(synth_);
  StopLocked();
}

bool SynthVoice::PlayerActiveLocked() const { return player_ && PlayingLocked(); }

size_t SynthVoice::Produce(uint8_t* out, size_t maxBytes) {
  // The player has finished and the last notes have faded: the voice ends.
  if (!player_ ||
      (fluid_player_get_status(player_) == FLUID_PLAYER_DONE && fluid_synth_get_active_voice_count(synth_) == 0))
    return 0;
  // Only whole stereo float frames are written. For example, maxBytes 1004 gives 125 frames and
  // returns 1000.
  const int frames = static_cast<int>(maxBytes / (2 * sizeof(float)));
  float* samples = reinterpret_cast<float*>(out);
  // Interleaved into one buffer: left at offset 0 and right at offset 1, both with stride 2.
  if (fluid_synth_write_float(synth_, frames, samples, 0, 2, samples, 1, 2) != FLUID_OK) return 0;
  return static_cast<size_t>(frames) * 2 * sizeof(float);
}

void SynthVoice::BeforeMixLocked() {
  float left = 1.0f, right = 1.0f;
  // Without a path, both sides get full gain.
  if (path_) PathGains(*path_, &left, &right);
  SetGainsLocked(left, right);
}

}  // namespace kzmedia

const char* DirectMusic_SoundFontFiles() {
  // The joined names live in thread-local storage, so the pointer stays valid until the next call
  // on the same thread.
  thread_local std::string names;
  names.clear();
  for (const std::string& path : kzmedia::SoundFontFiles()) names += (names.empty() ? "" : ", ") + path;
  return names.c_str();
}

void DMusic_SoundFontOverride(const char* path) {
  std::lock_guard<std::mutex> hold(kzmedia::g_soundFontMutex);
  // Null or empty clears the override and restores the default list for sound fonts loaded
  // afterwards.
  kzmedia::g_soundFontOverride = path ? path : "";
}

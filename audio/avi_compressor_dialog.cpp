// The compressor choice of a recording: a dialog listing the intra-only video encoders that the
// AVI muxer takes, the current choice selected.
#include <win32_dialog.h>

#include "audio/avi_record.h"
#include "core/kz.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace {

// Resource ids of the dialog template and of its combo box.
constexpr int kCompressorTemplate = 145;
constexpr int kCompressorCombo = 1100;

// Reaches the dialog through lParam. The names are added to the combo in this order, so a selected
// index maps straight back to a name.
struct CompressorDialogState {
  std::vector<std::string> names;
  AVI_COMPRESSOR* choice;
};

INT_PTR CALLBACK CompressorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Set on WM_INITDIALOG; messages that come before it see null and return FALSE below.
  static CompressorDialogState* state = nullptr;
  if (message == WM_INITDIALOG) {
    state = reinterpret_cast<CompressorDialogState*>(lParam);
    // Falls back to the first entry when the current codec is not listed; with duplicate names,
    // the last match wins.
    int selected = 0;
    for (size_t i = 0; i < state->names.size(); ++i) {
      SendDlgItemMessageA(dialog, kCompressorCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->names[i].c_str()));
      if (state->names[i] == state->choice->Codec) selected = static_cast<int>(i);
    }
    SendDlgItemMessageA(dialog, kCompressorCombo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    return TRUE;
  }
  if (message != WM_COMMAND || !state) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    const LRESULT index = SendDlgItemMessageA(dialog, kCompressorCombo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns CB_ERR (-1) when nothing is selected; the range check then leaves the
    // choice unchanged.
    if (index >= 0 && index < static_cast<LRESULT>(state->names.size())) {
      // The copy is bounded and terminated by hand; AVI_IntraEncoders has already dropped names
      // too long for Codec.
      std::strncpy(state->choice->Codec, state->names[index].c_str(), sizeof state->choice->Codec - 1);
      state->choice->Codec[sizeof state->choice->Codec - 1] = '\0';
    }
    EndDialog(dialog, IDOK);
  } else if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
  }
  return TRUE;
}

}  // namespace

std::vector<std::string> AVI_IntraEncoders() {
  std::vector<std::string> names;
  // Without the avi muxer the list is empty, and AVI_CompressorDialog keeps the current choice.
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  if (!avi) return names;
  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) continue;
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
    if (!d || !(d->props & AV_CODEC_PROP_INTRA_ONLY)) continue;
    // avformat_query_codec returns 1 only when the muxer can store the codec.
    if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    // Names that would not fit in Codec with their terminator are dropped.
    if (std::strlen(codec->name) >= sizeof AVI_COMPRESSOR{}.Codec) continue;
    names.emplace_back(codec->name);
  }
  return names;
}

bool AVI_CompressorDialog(AVI_COMPRESSOR* choice) {
  if (!choice) return false;
  CompressorDialogState state{AVI_IntraEncoders(), choice};
  // With no usable encoder no dialog is shown, and the choice stays as configured.
  if (state.names.empty()) return true;
  const INT_PTR result = DialogBoxParamA(KZ.Instance, MAKEINTRESOURCEA(kCompressorTemplate), nullptr, CompressorProc,
                                         reinterpret_cast<LPARAM>(&state));
  // Without a display there is no dialog: the configured choice stands.
  if (result == -1) return true;
  // Cancel returns false, which makes AVI_WRITER::Open fail.
  return result == IDOK;
}

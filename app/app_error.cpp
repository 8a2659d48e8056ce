// The application frame's error boxes: the texts of the frame's result codes and how each is shown.
#include "app/app_error.h"

#include <cstdint>
#include <cstdio>

#include "core/d3dapp.h"
#include "core/kz.h"

namespace {

// Appended to a code's own text in the box shown when the frame goes on with the reference
// rasterizer; the two leading line breaks leave a blank line between the two texts.
const char kReferenceWarning[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
    "Direct3D feature set, but runs very slowly.";

}  // namespace

// Each text is a string literal, so the pointer stays valid for the whole run and must not be
// freed. Any code not listed, success codes included, gets the generic text of the default branch.
const char* App_ErrorText(HRESULT code) {
  // HRESULT is signed and these codes have the top bit set, so the switch compares the unsigned
  // bit pattern with the hexadecimal case labels.
  switch (static_cast<uint32_t>(code)) {
    case 0x8007000Eu: return "Not enough memory.";
    case 0x82000001u:
      return "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
             "DirectX is correctly installed on your\nsystem.  Also make sure that this program\n"
             "was compiled with header files that match\nthe installed DirectX DLLs.";
    case 0x82000003u:
      return "ビデオカードが、DirectX 9 に対応していない可能性があります。\n"
             "使用できる Direct3D デバイスが、見つかりませんでした。";
    case 0x82000004u:
      return "This sample cannot run in a desktop\nwindow with the current display settings.\n"
             "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\n"
             "sample.";
    case 0x82000005u: return "No hardware-accelerated Direct3D devices\nwere found.";
    case 0x82000006u:
      return "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
             "accelerator.";
    case 0x82000007u:
      return "Your Direct3D hardware accelerator cannot\nrender into a window.\n"
             "Press F2 while the app is running to see a\nlist of available devices and modes.";
    case 0x82000008u:
      return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
             "desktop display settings.\nPress F2 while the app is running to see a\n"
             "list of available devices and modes.";
    case 0x82000009u:
      return "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
             "accelerator with the current desktop display\nsettings.\n"
             "Press F2 while the app is running to see a\nlist of available devices and modes.";
    case 0x8200000Au:
      return "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
             "cleaned up).";
    case 0x8200000Bu: return "Could not load required media.";
    case 0x8200000Cu: return "Could not reset the Direct3D device.";
    case 0x8200000Du:
      return "ビデオカードが、DirectX 9 に対応していない可能性があります。\n"
             "D3DAPPERR_NULLREFDEVICE";
    case 0x8876017Cu: return "Not enough video memory.";
    case 0x88760827u: return "A serious problem occured inside the display driver.";
    default: return "Generic application error. Enable\ndebug output for detailed information.";
  }
}

// The code comes back unchanged, so a caller can write return App_ErrorShow(hr, kind), as
// App_Create does.
HRESULT App_ErrorShow(HRESULT code, int kind) {
  // Once a must-exit box has been shown and the window told to close, every later call returns at
  // once, so a chain of failures during shutdown shows a single box.
  if (D3DApp.MustExitShown) return code;
  // A driver-internal error always ends the program, whatever kind the caller asked for.
  if (code == D3DERR_DRIVERINTERNALERROR) kind = APP_ERROR_MUST_EXIT;
  char text[1024];
  const char* base = App_ErrorText(code);
  if (kind == APP_ERROR_SWITCHED_TO_REF) {
    std::snprintf(text, sizeof text, "%s%s", base, kReferenceWarning);
    MessageBoxA(nullptr, text, WindowCaption, MB_ICONWARNING | MB_OK);
  } else if (kind == APP_ERROR_MUST_EXIT) {
    // The flag is set before the modal box, so calls made while the box pumps messages already
    // show nothing.
    D3DApp.MustExitShown = true;
    MessageBoxA(nullptr, base, WindowCaption, MB_ICONERROR | MB_OK);
    // The close is sent only after the box is dismissed.
    if (D3DApp.MainWindow) SendMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
  } else {
    MessageBoxA(nullptr, base, WindowCaption, MB_ICONWARNING | MB_OK);
  }
  return code;
}

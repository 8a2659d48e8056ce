// SDL scancodes to Win32 virtual-key codes. Scancodes name physical keys, as Win32 virtual keys
// of a US or Japanese layout do for letters, digits and the keys the engine reads.
#include <array>

#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

// Entries left at zero mean the scancode has no virtual key. Letters and digits map to their
// uppercase ASCII codes, which are their virtual-key codes: SDL_SCANCODE_A + 2 gives 'C'.
std::array<BYTE, SDL_NUM_SCANCODES> BuildTable() {
  std::array<BYTE, SDL_NUM_SCANCODES> t{};
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<BYTE>('A' + i);
  // SDL numbers the digit keys 1 through 9 and then 0, so 0 is set on its own.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<BYTE>('1' + i);
  t[SDL_SCANCODE_0] = '0';
  // SDL keeps F1–F12 and F13–F24 in two runs; the virtual-key codes of each run are consecutive.
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<BYTE>(VK_F1 + i);
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = static_cast<BYTE>(VK_F13 + i);
  // The keypad digits also run 1 through 9 and then 0 in SDL.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<BYTE>(VK_NUMPAD1 + i);
  t[SDL_SCANCODE_KP_0] = VK_NUMPAD0;

  // Several scancodes share a code here: both Enter keys give VK_RETURN, and backslash, the non-US
  // hash key and the yen key give VK_OEM_5.
  const std::pair<SDL_Scancode, BYTE> keys[] = {
      {SDL_SCANCODE_RETURN, VK_RETURN},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_BACKSPACE, VK_BACK},
      {SDL_SCANCODE_TAB, VK_TAB},
      {SDL_SCANCODE_SPACE, VK_SPACE},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
      {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
      {SDL_SCANCODE_GRAVE, VK_OEM_3},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
      {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
      {SDL_SCANCODE_SLASH, VK_OEM_2},
      {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
      {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
      {SDL_SCANCODE_PAUSE, VK_PAUSE},
      {SDL_SCANCODE_INSERT, VK_INSERT},
      {SDL_SCANCODE_HOME, VK_HOME},
      {SDL_SCANCODE_PAGEUP, VK_PRIOR},
      {SDL_SCANCODE_DELETE, VK_DELETE},
      {SDL_SCANCODE_END, VK_END},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
      {SDL_SCANCODE_RIGHT, VK_RIGHT},
      {SDL_SCANCODE_LEFT, VK_LEFT},
      {SDL_SCANCODE_DOWN, VK_DOWN},
      {SDL_SCANCODE_UP, VK_UP},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
      {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
      {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
      {SDL_SCANCODE_KP_PLUS, VK_ADD},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
      {SDL_SCANCODE_APPLICATION, VK_APPS},
      {SDL_SCANCODE_HELP, VK_HELP},
      {SDL_SCANCODE_SELECT, VK_SELECT},
      {SDL_SCANCODE_EXECUTE, VK_EXECUTE},
      {SDL_SCANCODE_SLEEP, VK_SLEEP},
      {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102},  // the Japanese "ro" key
      {SDL_SCANCODE_INTERNATIONAL2, VK_KANA},
      {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5},  // yen
      {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT},
      {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT},
      {SDL_SCANCODE_LANG1, VK_KANA},
      {SDL_SCANCODE_LANG2, VK_KANJI},
      // Window messages carry the side-neutral modifier codes, as on Win32.
      {SDL_SCANCODE_LCTRL, VK_CONTROL},
      {SDL_SCANCODE_RCTRL, VK_CONTROL},
      {SDL_SCANCODE_LSHIFT, VK_SHIFT},
      {SDL_SCANCODE_RSHIFT, VK_SHIFT},
      {SDL_SCANCODE_LALT, VK_MENU},
      {SDL_SCANCODE_RALT, VK_MENU},
      {SDL_SCANCODE_LGUI, VK_LWIN},
      {SDL_SCANCODE_RGUI, VK_RWIN},
  };
  // Entries are written in array order, so a scancode listed twice keeps its last pair.
  for (const auto& [scancode, vk] : keys) t[scancode] = vk;
  return t;
}

}  // namespace

// The table is built once, on the first call. An index outside the scancode range gives 0, the
// same as an unmapped key.
BYTE VirtualKeyOf(int index) {
  static const std::array<BYTE, SDL_NUM_SCANCODES> table = BuildTable();
  if (index < 0 || index >= SDL_NUM_SCANCODES) return 0;
  return table[index];
}

}  // namespace kzwin32

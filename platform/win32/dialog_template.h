// Dialog templates: the program's dialogs as data, one record per control.
//
// Positions and sizes are in dialog units, as in a Windows resource script: a horizontal unit is
// a quarter and a vertical unit an eighth of the dialog font's average character cell. Backends
// turn them into pixels with DialogUnitsToPixels.
#pragma once

#include <win32_types.h>

#include <cstddef>

namespace kzwin32 {

enum class ControlKind {
  Label,       // static text
  GroupBox,    // a frame with a caption around other controls
  PushButton,  // BN_CLICKED when pressed
  DefPushButton,
  RadioButton,  // automatic: clicking checks it and unchecks the other radio buttons of its group
  ComboBox,     // drop-down list; CBN_SELCHANGE when the user picks an item
};

struct ControlTemplate {
  int id;  // -1 for controls the procedure never addresses (labels, group boxes)
  ControlKind kind;
  const char* text;  // UTF-8
  short x, y, cx, cy;
  int group;  // radio buttons of one group share this number
};

struct DialogTemplate {
  int id;
  const char* caption;  // UTF-8
  short cx, cy;
  const ControlTemplate* controls;
  size_t count;
};

// The template named by a resource name: MAKEINTRESOURCE(id) or "#id". Null when there is none.
const DialogTemplate* DialogTemplateFind(LPCSTR name);

// Pixels of this platform's dialog font cell: 6 by 16, so that one unit is 1.5 by 2 pixels.
constexpr int kDialogBaseX = 6;
constexpr int kDialogBaseY = 16;
inline int DialogUnitsToPixelsX(int units) { return units * kDialogBaseX / 4; }
inline int DialogUnitsToPixelsY(int units) { return units * kDialogBaseY / 8; }

}  // namespace kzwin32

// The program's dialog templates.
#include "win32/dialog_template.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kzwin32 {
namespace {

// The device-settings dialog: adapter and device, display mode, then the device's buffers and
// processing. Labels sit left of their boxes; rows are 16 units apart.
constexpr short kLabelX = 14, kLabelW = 100, kBoxX = 118, kBoxW = 190, kRowH = 12;
// Row n sits at 20 + 16n units: Row(0) = 20, Row(1) = 36. A label is placed 2 units lower so its
// 10-unit text is centred on the 12-unit box.
constexpr short Row(int n) { return static_cast<short>(20 + n * 16); }

// Labels and group boxes carry id -1; the two radio buttons share group 1, so clicking one
// unchecks the other; ids 1 and 2 are IDOK and IDCANCEL, which UserClose relies on to find Cancel.
constexpr ControlTemplate kDeviceSettings[] = {
    {-1, ControlKind::GroupBox, "Adapter and device", 7, 6, 308, 50, 0},
    {-1, ControlKind::Label, "Display adapter:", kLabelX, Row(0) + 2, kLabelW, 10, 0},
    {1002, ControlKind::ComboBox, "", kBoxX, Row(0), kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Render device:", kLabelX, Row(1) + 2, kLabelW, 10, 0},
    {1000, ControlKind::ComboBox, "", kBoxX, Row(1), kBoxW, kRowH, 0},

    {-1, ControlKind::GroupBox, "Display mode", 7, 62, 308, 82, 0},
    {1016, ControlKind::RadioButton, "Windowed", kLabelX, 76, 80, 10, 1},
    {1018, ControlKind::RadioButton, "Full screen", kBoxX, 76, 80, 10, 1},
    {-1, ControlKind::Label, "Adapter format:", kLabelX, 92 + 2, kLabelW, 10, 0},
    {1003, ControlKind::ComboBox, "", kBoxX, 92, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Resolution:", kLabelX, 108 + 2, kLabelW, 10, 0},
    {1004, ControlKind::ComboBox, "", kBoxX, 108, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Refresh rate:", kLabelX, 124 + 2, kLabelW, 10, 0},
    {1006, ControlKind::ComboBox, "", kBoxX, 124, kBoxW, kRowH, 0},

    {-1, ControlKind::GroupBox, "Device settings", 7, 150, 308, 112, 0},
    {-1, ControlKind::Label, "Back buffer format:", kLabelX, 164 + 2, kLabelW, 10, 0},
    {1007, ControlKind::ComboBox, "", kBoxX, 164, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Depth/stencil format:", kLabelX, 180 + 2, kLabelW, 10, 0},
    {1008, ControlKind::ComboBox, "", kBoxX, 180, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Multisample type:", kLabelX, 196 + 2, kLabelW, 10, 0},
    {1005, ControlKind::ComboBox, "", kBoxX, 196, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Multisample quality:", kLabelX, 212 + 2, kLabelW, 10, 0},
    {1011, ControlKind::ComboBox, "", kBoxX, 212, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Vertex processing:", kLabelX, 228 + 2, kLabelW, 10, 0},
    {1009, ControlKind::ComboBox, "", kBoxX, 228, kBoxW, kRowH, 0},
    {-1, ControlKind::Label, "Present interval:", kLabelX, 244 + 2, kLabelW, 10, 0},
    {1010, ControlKind::ComboBox, "", kBoxX, 244, kBoxW, kRowH, 0},

    {1, ControlKind::DefPushButton, "OK", 200, 270, 54, 14, 0},
    {2, ControlKind::PushButton, "Cancel", 261, 270, 54, 14, 0},
};

// The compressor choice of a recording: one box of encoders.
constexpr ControlTemplate kCompressorChoice[] = {
    {-1, ControlKind::Label, "Compressor:", 7, 10, 60, 10, 0},
    {1100, ControlKind::ComboBox, "", 70, 8, 150, 12, 0},
    {1, ControlKind::DefPushButton, "OK", 105, 32, 54, 14, 0},
    {2, ControlKind::PushButton, "Cancel", 166, 32, 54, 14, 0},
};

// Each entry is id, caption, size in dialog units and the control list; std::size keeps each count
// in step with its array, and DialogTemplateFind looks these up by id.
constexpr DialogTemplate kTemplates[] = {
    {144, "Device Settings", 322, 292, kDeviceSettings, std::size(kDeviceSettings)},
    {145, "Video Compression", 228, 54, kCompressorChoice, std::size(kCompressorChoice)},
};

// The number of a resource name: MAKEINTRESOURCE(n) or "#n"; -1 for other names.
int ResourceNumber(LPCSTR name) {
  // Pointer values below 0x10000 are MAKEINTRESOURCE numbers, not strings, and must not be read.
  const auto value = reinterpret_cast<uintptr_t>(name);
  if (value == 0) return -1;
  if (value < 0x10000) return static_cast<int>(value);
  // Examples: "#144" gives 144, while "#14a", "#70000", "144" and "#-1" give -1.
  if (name[0] != '#' || name[1] < '0' || name[1] > '9') return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 1, &end, 10);
  return *end == '\0' && n < 0x10000 ? static_cast<int>(n) : -1;
}

}  // namespace

const DialogTemplate* DialogTemplateFind(LPCSTR name) {
  // An unknown name gives -1, which matches no template since both ids are positive.
  const int number = ResourceNumber(name);
  for (const DialogTemplate& t : kTemplates)
    if (t.id == number) return &t;
  return nullptr;
}

}  // namespace kzwin32

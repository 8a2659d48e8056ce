// Shift-JIS (code page 932) <-> UTF-8 conversion for the names stored in D3DX files.
#pragma once

#include <string>
#include <string_view>

namespace kzx {

// Converts Shift-JIS bytes to UTF-8. Bytes that are not valid Shift-JIS become U+FFFD; the
// conversion never fails.
std::string SjisToUtf8(std::string_view sjis);

// Converts UTF-8 to Shift-JIS. Characters without a Shift-JIS form (and invalid UTF-8) become '?'.
std::string Utf8ToSjis(std::string_view utf8);

// Decodes one UTF-8 character at text[*pos], advancing *pos. Invalid sequences yield U+FFFD and
// advance by one byte, so every byte string can be walked to its end.
char32_t NextUtf8(std::string_view text, size_t* pos);

}  // namespace kzx

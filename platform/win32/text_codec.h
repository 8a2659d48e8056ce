// Character codecs shared by the text helpers and the code-page calls (internal).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kzwin32 {

// Decodes the UTF-8 character at the start of s: its length in bytes (1 to 4) and its code point,
// or 0 when the bytes are not a valid, shortest-form character (or s is empty).
size_t Utf8Decode(std::string_view s, char32_t* codePoint);
void Utf8Append(std::string* out, char32_t codePoint);

// Shift-JIS (code page 932) to UTF-8; invalid bytes become U+FFFD and set *invalid.
std::string SjisToUtf8(std::string_view sjis, bool* invalid);
// UTF-8 to Shift-JIS; unmappable characters and invalid bytes become defaultChar and set
// *usedDefault.
std::string Utf8ToSjis(std::string_view utf8, char defaultChar, bool* usedDefault);

}  // namespace kzwin32

// Text conversion for the engine's readers and writers: the engine's files store Shift-JIS (code
// page 932), the program works in UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Shift-JIS bytes to UTF-8. Bytes that are not valid Shift-JIS become U+FFFD; never fails.
std::string Sjis_ToUtf8(std::string_view sjis);

// UTF-8 to Shift-JIS. Characters without a Shift-JIS form and invalid UTF-8 bytes become '?'.
std::string Utf8_ToSjis(std::string_view utf8);

// The number of Shift-JIS bytes the UTF-8 text takes (as Utf8_ToSjis would write it): the width
// that fixed-pitch layouts measure.
size_t Utf8_SjisLength(std::string_view utf8);

// The longest prefix of text, at most maxBytes long, that ends at a UTF-8 character boundary
// (bytes of an invalid sequence count as characters of their own).
size_t Utf8_FitLength(std::string_view text, size_t maxBytes);
// The same for Shift-JIS text (a lead byte and its trail byte stay together).
size_t Sjis_FitLength(std::string_view text, size_t maxBytes);

// Decodes the UTF-8 character at text[*pos] and advances *pos past it. An invalid sequence (or a
// position at or past the end) yields U+FFFD and advances by one byte, so every byte string can be
// walked to its end.
char32_t Utf8_Next(std::string_view text, size_t* pos);

// Copies src into the fixed field dest of destSize bytes: as many whole characters as fit in
// destSize - 1 bytes, always terminated (nothing is written when destSize is 0). A null src
// copies as the empty text. Returns the number of bytes copied.
size_t Utf8_CopyBounded(char* dest, size_t destSize, const char* src);
size_t Sjis_CopyBounded(char* dest, size_t destSize, const char* src);
